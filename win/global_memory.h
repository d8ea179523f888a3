#pragma once
// Owner of a global memory block and its lock.
#include <windows.h>

#include "win/unique_any.h"

namespace talvex::win {

namespace traits {
struct Global {
  using type = HGLOBAL;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::GlobalFree(h); }
};
}  // namespace traits

using unique_hglobal = unique_any<traits::Global>;

class GlobalLockScope {
 public:
  explicit GlobalLockScope(HGLOBAL memory) noexcept : memory_(memory), data_(::GlobalLock(memory)) {}
  ~GlobalLockScope() {
    if (data_) ::GlobalUnlock(memory_);
  }
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;
  void* data() const noexcept { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

}  // namespace talvex::win
