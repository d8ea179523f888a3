#include "bridge/host/framing.h"

#include <algorithm>

namespace talvex::bridge {
namespace {

// Reads exactly `size` bytes; the count read before the pipe closed otherwise.
size_t ReadFully(HANDLE in, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
    if (!::ReadFile(in, data + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

bool WriteFully(HANDLE out, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    if (!::WriteFile(out, data + done, static_cast<DWORD>(size - done), &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

FrameResult ReadFrame(HANDLE in, size_t limit, std::string& message, const DroppedBytes& dropped) {
  unsigned char prefix[4];
  const size_t got = ReadFully(in, reinterpret_cast<char*>(prefix), sizeof(prefix));
  if (got == 0) return FrameResult::kEnd;
  if (got < sizeof(prefix)) return FrameResult::kTruncated;
  const size_t length = size_t(prefix[0]) | size_t(prefix[1]) << 8 | size_t(prefix[2]) << 16 | size_t(prefix[3]) << 24;
  if (length > limit) {
    char sink[65536];
    for (size_t left = length; left > 0;) {
      const size_t chunk = std::min(left, sizeof(sink));
      if (ReadFully(in, sink, chunk) < chunk) return FrameResult::kTruncated;
      if (dropped) dropped(sink, chunk);
      left -= chunk;
    }
    return FrameResult::kTooLarge;
  }
  message.assign(length, '\0');
  if (length && ReadFully(in, &message[0], length) < length) return FrameResult::kTruncated;
  return FrameResult::kMessage;
}

WriteResult WriteFrame(HANDLE out, const std::string& message) {
  if (message.size() > kReplyLimit) return WriteResult::kTooLarge;
  const size_t n = message.size();
  const char prefix[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
  // One write for the whole frame: each write is a trip to the platform.
  std::string frame;
  frame.reserve(sizeof(prefix) + n);
  frame.append(prefix, sizeof(prefix)).append(message);
  return WriteFully(out, frame.data(), frame.size()) ? WriteResult::kWritten : WriteResult::kBroken;
}

}  // namespace talvex::bridge
