#pragma once
// The calling thread's last-error value: kept across clean-up, and turned into a result.
#include <windows.h>

namespace talvex::win {

// Failure messages report GetLastError() after the fact, so clean-up on the way out must not
// overwrite it.
class LastErrorKeeper {
 public:
  LastErrorKeeper() noexcept : error_(::GetLastError()) {}
  ~LastErrorKeeper() { ::SetLastError(error_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD error_;
};

// The result of a call that failed: some calls fail without setting a last error, and 0 would
// turn into S_OK.
inline HRESULT HResultFromLastError() noexcept {
  const DWORD error = ::GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace talvex::win
