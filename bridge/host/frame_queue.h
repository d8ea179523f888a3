#pragma once
// The frames the reader has taken from the pipe and the STA has not yet run, bounded by count and
// by bytes: once full, the reader stops reading and the browser holds the rest in its pipe, so a
// flood of requests costs the host at most the bound.
#include <cstddef>
#include <deque>
#include <string>

#include "bridge/host/json.h"
#include "win/sync.h"

namespace talvex::bridge {

struct InboundFrame {
  bool too_large = false;  // dropped unread but for its id
  std::string bytes;
  Json id;                 // of a frame too large
};

class FrameQueue {
 public:
  FrameQueue(size_t max_frames, size_t max_bytes) : max_frames_(max_frames), max_bytes_(max_bytes) {}
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  enum class Pushed { kToEmpty, kBehindOthers, kStopped };
  // The reader's side: waits while the queue is full. kToEmpty tells the reader to wake the STA.
  Pushed Push(InboundFrame frame);
  // The pipe has ended: the STA stops once the running call returns; what is queued is not run.
  void EndOfInput();

  enum class Taken { kFrame, kEmpty, kEnded };
  // The STA's side; never waits.
  Taken TryPop(InboundFrame& out);
  // The STA takes nothing more: a reader waiting for room gives up.
  void Stop();

 private:
  bool Full(size_t incoming) const;

  const size_t max_frames_;
  const size_t max_bytes_;
  win::CriticalSection lock_;
  win::ConditionVariable room_;
  std::deque<InboundFrame> frames_;
  size_t bytes_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
};

}  // namespace talvex::bridge
