#pragma once
// The document control.
#include <windows.h>

#include "document/document_opening.h"
#include "framework/control.h"
#include "framework/dual_dispatch.h"
#include "framework/interface_table.h"
#include "framework/object_safety.h"
#include "framework/provide_class_info.h"
#include "framework/support_error_info.h"
#include "policy/site_policy.h"
#include "talvex.h"

namespace talvex::document {

class QuorWordCtrl : public fw::Control,
                     public fw::DualDispatch<IQuorWordCtrl, &IID_IQuorWordCtrl>,
                     public fw::SupportErrorInfo<&IID_IQuorWordCtrl>,
                     public fw::ProvideClassInfo2<&CLSID_QuorWordCtrl, &DIID__IQuorWordCtrlEvents>,
                     public fw::ObjectSafety<QuorWordCtrl>,
                     private OpeningHost {
 public:
  static constexpr DISPID kExcuteFinish = 1;
  static constexpr DISPID kExcuteCancel = 2;

  QuorWordCtrl();
  void* FindInterface(REFIID iid) noexcept;

  STDMETHODIMP OpenDocument(BSTR DocumentFile, BSTR PropertyFile) override;
#ifdef TALVEX_SPREADSHEET
  STDMETHODIMP OpenExcel(BSTR DocumentFile, BSTR PropertyFile) override;
#else
  STDMETHODIMP OpenURLFile(BSTR UrlFile, BSTR FileExtName) override;
#endif

  // For the notification window set-up of the opening methods.
  IOleClientSite* client_site() const noexcept { return fw::Control::client_site(); }
  HWND notification_window() const noexcept { return notification_window_; }
  const RECT& last_draw_rect() const noexcept { return last_draw_rect_; }
  // Creates the control's window as a child of `parent` at the last drawing rectangle and keeps
  // its handle (null when the creation failed) as the notification window handle.
  HWND CreateNotificationWindow(HWND parent) noexcept;

 protected:
  HRESULT OnDraw(HDC dc, const RECT& bounds) noexcept override;
  // Gives the control its notification window once and publishes it as "ActiveXWindow".
  bool SetUpNotificationWindow() noexcept override;
  HWND ControlWindow() const noexcept override { return window(); }
  bool ProcessControlMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) noexcept override;

 private:
  fw::ConnectionPoint property_notify_;
  fw::ConnectionPoint events_;
  // Kept after the framework destroys the window, so that the set-up runs once per object.
  HWND notification_window_ = nullptr;
  RECT last_draw_rect_ = {};
  const policy::SitePolicy policy_ = policy::SitePolicy::Read();
};

}  // namespace talvex::document
