#include "bridge/host/frame_queue.h"

#include <utility>

namespace talvex::bridge {

// One frame is always taken, however large, so that the bound can never hold the stream still.
bool FrameQueue::Full(size_t incoming) const {
  return !frames_.empty() && (frames_.size() >= max_frames_ || bytes_ + incoming > max_bytes_);
}

HWND FrameQueue::TakeSleeper() {
  const HWND window = sleeper_;
  sleeper_ = nullptr;
  return window;
}

bool FrameQueue::Push(InboundFrame frame, HWND& wake) {
  win::ScopedLock hold(lock_);
  wake = nullptr;
  while (!stopped_ && Full(frame.bytes.size())) changed_.Wait(lock_);
  if (stopped_) return false;
  bytes_ += frame.bytes.size();
  frames_.push_back(std::move(frame));
  wake = TakeSleeper();
  changed_.WakeAll();
  return true;
}

HWND FrameQueue::EndOfInput() {
  win::ScopedLock hold(lock_);
  ended_ = true;
  changed_.WakeAll();
  return TakeSleeper();
}

FrameQueue::Taken FrameQueue::Wait(InboundFrame& out, DWORD timeout_ms) {
  win::ScopedLock hold(lock_);
  sleeper_ = nullptr;
  const DWORD start = ::GetTickCount();
  while (frames_.empty() && !ended_ && !stopped_) {
    const DWORD waited = ::GetTickCount() - start;
    if (timeout_ms != INFINITE && waited >= timeout_ms) return Taken::kEmpty;
    changed_.Wait(lock_, timeout_ms == INFINITE ? INFINITE : timeout_ms - waited);
  }
  if (ended_ || stopped_) return Taken::kEnded;
  out = std::move(frames_.front());
  frames_.pop_front();
  bytes_ -= out.bytes.size();
  changed_.WakeAll();
  return Taken::kFrame;
}

bool FrameQueue::SleepUnlessQueued(HWND window) {
  win::ScopedLock hold(lock_);
  if (!frames_.empty() || ended_ || stopped_) return false;
  sleeper_ = window;
  return true;
}

void FrameQueue::Stop() {
  win::ScopedLock hold(lock_);
  stopped_ = true;
  frames_.clear();
  bytes_ = 0;
  changed_.WakeAll();
}

}  // namespace talvex::bridge
