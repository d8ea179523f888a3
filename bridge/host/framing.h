#pragma once
// Native messaging frames: a 4-byte length in native (little-endian) order, then that many bytes
// of UTF-8 JSON. Read and written on the raw standard handles, so no text-mode translation can
// touch a length byte that happens to be 0x0A, 0x0D or 0x1A.
#include <windows.h>

#include <functional>
#include <string>

namespace talvex::bridge {

// What the browser may receive in one message.
constexpr size_t kReplyLimit = 1024 * 1024;
// What the host accepts in one request.
constexpr size_t kRequestLimit = 1024 * 1024;

enum class FrameResult {
  kMessage,    // one whole message
  kEnd,        // the pipe closed between messages
  kTruncated,  // the pipe closed inside a frame
  kTooLarge,   // longer than the limit: its bytes were read and dropped, the stream goes on
};

// The bytes of a message too large to keep, in pieces, as they are read and dropped.
using DroppedBytes = std::function<void(const char* data, size_t size)>;

FrameResult ReadFrame(HANDLE in, size_t limit, std::string& message, const DroppedBytes& dropped = nullptr);

enum class WriteResult {
  kWritten,
  kTooLarge,  // over the reply limit: nothing was written, the stream goes on
  kBroken,    // the pipe is gone
};

WriteResult WriteFrame(HANDLE out, const std::string& message);

}  // namespace talvex::bridge
