#pragma once
// Ownership of a mutex, waited for with a bound and given back when the owner goes. A mutex left
// behind by a thread or process that ended counts as had.
#include <windows.h>

#include "win/unique_any.h"

namespace talvex::win {

class MutexHold {
 public:
  MutexHold(HANDLE mutex, DWORD timeout_ms) noexcept
      : mutex_(mutex), wait_(::WaitForSingleObject(mutex, timeout_ms)) {}
  ~MutexHold() {
    if (!held()) return;
    LastErrorKeeper keep;
    ::ReleaseMutex(mutex_);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

  bool held() const noexcept { return wait_ == WAIT_OBJECT_0 || wait_ == WAIT_ABANDONED; }
  // What the wait answered: WAIT_TIMEOUT or WAIT_FAILED when the mutex was not had.
  DWORD wait_result() const noexcept { return wait_; }

 private:
  HANDLE mutex_;
  DWORD wait_;
};

}  // namespace talvex::win
