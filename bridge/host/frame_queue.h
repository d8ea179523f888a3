#pragma once
// The frames the reader has taken from the pipe and the STA has not yet run, bounded by count and
// by bytes: once full, the reader stops reading and the browser holds the rest in its pipe, so a
// flood of requests costs the host at most the bound.
//
// Handing a frame over costs no trip to the platform's server while the STA waits here for its
// next frame; only once it has gone to sleep in its message loop does the reader wake it through
// its window. Right after a call the STA first spins a little: a caller's next frame often comes
// within microseconds of the last reply, and taking it on a running thread saves waking one.
#include <windows.h>

#include <atomic>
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
  // `spin_us`: how long the STA spins for a frame before it sleeps (none on one processor, where
  // spinning would only hold off the reader).
  FrameQueue(size_t max_frames, size_t max_bytes, DWORD spin_us);
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // The reader's side: waits while the queue is full; false once the STA takes no more. `wake` is
  // the window to post to when the STA sleeps in its message loop, else null.
  bool Push(InboundFrame frame, HWND& wake);
  // The pipe has ended: the STA stops once the running call returns; what is queued is not run.
  HWND EndOfInput();

  enum class Taken { kFrame, kEmpty, kEnded };
  // The STA's side: waits up to `timeout_ms` for a frame.
  Taken Wait(InboundFrame& out, DWORD timeout_ms);
  // The STA is about to wait for its messages: false when a frame came meanwhile (take it
  // first); otherwise the next frame wakes it through `window`.
  bool SleepUnlessQueued(HWND window);
  // The STA takes nothing more: a reader waiting for room gives up.
  void Stop();

 private:
  bool Full(size_t incoming) const;
  HWND TakeSleeper();
  bool Idle() const;  // with the lock held
  void Changed();     // with the lock held
  void SpinWhileIdle();

  const size_t max_frames_;
  const size_t max_bytes_;
  const DWORD spin_us_;
  win::CriticalSection lock_;
  win::ConditionVariable changed_;
  std::deque<InboundFrame> frames_;
  size_t bytes_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
  HWND sleeper_ = nullptr;
  std::atomic<unsigned> changes_{0};  // counts what ends a wait, for the spin to watch without the lock
};

}  // namespace talvex::bridge
