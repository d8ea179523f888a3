#include "bridge/host/frame_queue.h"

#include <utility>

namespace talvex::bridge {

// One frame is always taken, however large, so that the bound can never hold the stream still.
bool FrameQueue::Full(size_t incoming) const {
  return !frames_.empty() && (frames_.size() >= max_frames_ || bytes_ + incoming > max_bytes_);
}

FrameQueue::Pushed FrameQueue::Push(InboundFrame frame) {
  win::ScopedLock hold(lock_);
  while (!stopped_ && Full(frame.bytes.size())) room_.Wait(lock_);
  if (stopped_) return Pushed::kStopped;
  const bool was_empty = frames_.empty();
  bytes_ += frame.bytes.size();
  frames_.push_back(std::move(frame));
  return was_empty ? Pushed::kToEmpty : Pushed::kBehindOthers;
}

void FrameQueue::EndOfInput() {
  win::ScopedLock hold(lock_);
  ended_ = true;
}

FrameQueue::Taken FrameQueue::TryPop(InboundFrame& out) {
  win::ScopedLock hold(lock_);
  if (ended_ || stopped_) return Taken::kEnded;
  if (frames_.empty()) return Taken::kEmpty;
  out = std::move(frames_.front());
  frames_.pop_front();
  bytes_ -= out.bytes.size();
  room_.WakeAll();
  return Taken::kFrame;
}

void FrameQueue::Stop() {
  win::ScopedLock hold(lock_);
  stopped_ = true;
  frames_.clear();
  bytes_ = 0;
  room_.WakeAll();
}

}  // namespace talvex::bridge
