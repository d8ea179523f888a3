#pragma once
// An exclusive lock on a byte range of an open file, which every process honours, held for the
// owner's lifetime.
#include <windows.h>

namespace talvex::win {

class FileRangeLock {
 public:
  // Tries until `timeout_ms` has passed; held() tells whether the lock was had.
  FileRangeLock(HANDLE file, ULONGLONG offset, DWORD timeout_ms) noexcept;
  ~FileRangeLock();
  FileRangeLock(const FileRangeLock&) = delete;
  FileRangeLock& operator=(const FileRangeLock&) = delete;

  bool held() const noexcept { return held_; }

 private:
  HANDLE file_;
  OVERLAPPED range_ = {};
  bool held_ = false;
};

}  // namespace talvex::win
