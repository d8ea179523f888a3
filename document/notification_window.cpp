// The notification window set-up of the opening methods: the window that the completion channel
// posts to, published under the product key.
#include "document/quor_word_ctrl.h"
#include "server/product_key.h"
#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::document {

bool QuorWordCtrl::SetUpNotificationWindow() noexcept {
  if (notification_window_) return true;
  IOleClientSite* site = client_site();
  if (!site) return false;
  win::com_ptr<IOleInPlaceSite> in_place_site;
  if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, in_place_site.put_void()))) return true;
  HWND parent = nullptr;
  if (FAILED(in_place_site->GetWindow(&parent))) parent = nullptr;
  in_place_site.reset();

  const HWND window = CreateNotificationWindow(parent);
  win::unique_hkey key;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
    return true;
  const DWORD handle = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
  ::RegSetValueExA(key.get(), "ActiveXWindow", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&handle), sizeof(handle));
  return true;
}

}  // namespace talvex::document
