#include "win/file_range_lock.h"

#include "win/unique_any.h"

namespace talvex::win {

FileRangeLock::FileRangeLock(HANDLE file, ULONGLONG offset, DWORD timeout_ms) noexcept : file_(file) {
  range_.Offset = static_cast<DWORD>(offset);
  range_.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // A waiting LockFileEx has no time bound, so the lock is asked for again until the bound.
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  for (;;) {
    if (::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range_)) {
      held_ = true;
      return;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION || ::GetTickCount64() >= deadline) return;
    ::Sleep(1);
  }
}

FileRangeLock::~FileRangeLock() {
  if (!held_) return;
  LastErrorKeeper keep;
  ::UnlockFileEx(file_, 0, 1, 0, &range_);
}

}  // namespace talvex::win
