#include "document/completion_signal.h"

#include "server/product_key.h"
#include "win/handles.h"

namespace talvex::document {
namespace {

void PostToNotificationWindow(UINT message) noexcept {
  win::unique_hkey key;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return;
  // Any value of at most four bytes is taken as the handle, whatever its registry type.
  DWORD handle = 0;
  DWORD size = sizeof(handle);
  const LONG read = ::RegQueryValueExA(key.get(), "ActiveXWindow", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&handle), &size);
  key.reset();
  if (read != ERROR_SUCCESS) return;
  ::PostMessageA(reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle)), message, 0, 0);
}

}  // namespace

HRESULT PostMsg() noexcept {
  PostToNotificationWindow(kFinishMessage);
  return S_OK;
}

HRESULT PostCancelMsg() noexcept {
  PostToNotificationWindow(kCancelMessage);
  return S_OK;
}

}  // namespace talvex::document
