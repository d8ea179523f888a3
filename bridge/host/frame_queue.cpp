#include "bridge/host/frame_queue.h"

#include <utility>

namespace talvex::bridge {
namespace {

DWORD Processors() {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  return system.dwNumberOfProcessors;
}

}  // namespace

FrameQueue::FrameQueue(size_t max_frames, size_t max_bytes, DWORD spin_us)
    : max_frames_(max_frames), max_bytes_(max_bytes), spin_us_(Processors() > 1 ? spin_us : 0) {}

// One frame is always taken, however large, so that the bound can never hold the stream still.
bool FrameQueue::Full(size_t incoming) const {
  return !frames_.empty() && (frames_.size() >= max_frames_ || bytes_ + incoming > max_bytes_);
}

bool FrameQueue::Idle() const { return frames_.empty() && !ended_ && !stopped_; }

void FrameQueue::Changed() {
  changes_.fetch_add(1, std::memory_order_release);
  changed_.WakeAll();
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
  Changed();
  return true;
}

HWND FrameQueue::EndOfInput() {
  win::ScopedLock hold(lock_);
  ended_ = true;
  Changed();
  return TakeSleeper();
}

void FrameQueue::SpinWhileIdle() {
  const unsigned seen = changes_.load(std::memory_order_acquire);
  {
    win::ScopedLock hold(lock_);
    if (!Idle()) return;
  }
  LARGE_INTEGER frequency, start, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  const LONGLONG budget = frequency.QuadPart * spin_us_ / 1000000;
  for (unsigned turn = 1; changes_.load(std::memory_order_acquire) == seen; ++turn) {
    YieldProcessor();
    if (turn % 64 != 0) continue;
    ::QueryPerformanceCounter(&now);
    if (now.QuadPart - start.QuadPart >= budget) return;
  }
}

FrameQueue::Taken FrameQueue::Wait(InboundFrame& out, DWORD timeout_ms) {
  if (spin_us_ && timeout_ms) SpinWhileIdle();
  win::ScopedLock hold(lock_);
  sleeper_ = nullptr;
  const DWORD start = ::GetTickCount();
  while (Idle()) {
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
  if (!Idle()) return false;
  sleeper_ = window;
  return true;
}

void FrameQueue::Stop() {
  win::ScopedLock hold(lock_);
  stopped_ = true;
  frames_.clear();
  bytes_ = 0;
  Changed();
}

}  // namespace talvex::bridge
