#pragma once
// Every StringToImage of a user writes the one seal file: the picture and its trailer are written
// under a named mutex, so that no other thread or process comes between them.
#include <windows.h>

#include <optional>

#include "win/handles.h"
#include "win/mutex_hold.h"

namespace talvex::seal {

class SealFileLock {
 public:
  // Waits for the other writers of the file at `sealFilePath`; logs when the lock cannot be had.
  explicit SealFileLock(const char* sealFilePath) noexcept;

  bool held() const noexcept { return hold_ && hold_->held(); }

 private:
  win::unique_handle mutex_;
  // Given back before the mutex's handle is closed.
  std::optional<win::MutexHold> hold_;
};

}  // namespace talvex::seal
