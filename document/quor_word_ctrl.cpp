#include "document/quor_word_ctrl.h"

#include "document/completion_signal.h"
#include "framework/control_drawing.h"
#include "framework/event_firing.h"
#include "policy/checks.h"

namespace talvex::document {
namespace {

const char kCaption[] = "ATL 3.0 : QuorWordCtrl";

// Under a site policy the hosting page must be listed, and both servers before the first download,
// so that a refused second server leaves no first file behind.
template <typename Call>
HRESULT UnderSitePolicy(const policy::SitePolicy& site_policy, IOleClientSite* site, BSTR first_url,
                        BSTR second_url, Call call) noexcept {
  if (!policy::PageAllowed(site_policy, site)) return E_UNEXPECTED;
  const policy::ServerGate gate(site_policy);
  if (!gate.AllowsText(first_url) || (second_url && !gate.AllowsText(second_url))) return E_UNEXPECTED;
  return call(gate);
}

}  // namespace

QuorWordCtrl::QuorWordCtrl()
    : fw::Control(CLSID_QuorWordCtrl, DIID__IQuorWordCtrlEvents),
      property_notify_(this, IID_IPropertyNotifySink),
      events_(this, DIID__IQuorWordCtrlEvents) {
  points_.Add(&property_notify_);
  points_.Add(&events_);
}

void* QuorWordCtrl::FindInterface(REFIID iid) noexcept {
  using fw::InterfaceOf;
  static const fw::InterfaceEntry<QuorWordCtrl> kInterfaces[] = {
      {&IID_IQuorWordCtrl, &InterfaceOf<QuorWordCtrl, IQuorWordCtrl>},
      {&IID_IDispatch, &InterfaceOf<QuorWordCtrl, IQuorWordCtrl>},
      {&IID_ISupportErrorInfo, &InterfaceOf<QuorWordCtrl, ISupportErrorInfo>},
      {&IID_IProvideClassInfo2, &InterfaceOf<QuorWordCtrl, IProvideClassInfo2>},
      {&IID_IProvideClassInfo, &InterfaceOf<QuorWordCtrl, IProvideClassInfo2>},
      {&IID_IObjectSafety, &InterfaceOf<QuorWordCtrl, IObjectSafety>},
  };
  if (void* found = fw::FindInTable(this, kInterfaces, iid)) return found;
  return FindControlInterface(iid);
}

HWND QuorWordCtrl::CreateNotificationWindow(HWND parent) noexcept {
  notification_window_ = CreateControlWindow(parent, last_draw_rect_);
  return notification_window_;
}

HRESULT QuorWordCtrl::OnDraw(HDC dc, const RECT& bounds) noexcept {
  fw::DrawCaptionedRectangle(dc, bounds, kCaption);
  last_draw_rect_ = bounds;
  return S_OK;
}

bool QuorWordCtrl::ProcessControlMessage(UINT message, WPARAM, LPARAM, LRESULT& result) noexcept {
  switch (message) {
    case kFinishMessage:
      fw::FireEvent(events_, kExcuteFinish);
      result = 0;
      return true;
    case kCancelMessage:
      fw::FireEvent(events_, kExcuteCancel);
      result = 0;
      return true;
    default:
      return false;
  }
}

STDMETHODIMP QuorWordCtrl::OpenDocument(BSTR DocumentFile, BSTR PropertyFile) {
  return UnderSitePolicy(policy_, client_site(), DocumentFile, PropertyFile,
                         [&](const policy::ServerGate& gate) {
                           return document::OpenDocument(*this, gate, DocumentFile, PropertyFile);
                         });
}

#ifdef TALVEX_SPREADSHEET
STDMETHODIMP QuorWordCtrl::OpenExcel(BSTR DocumentFile, BSTR PropertyFile) {
  return UnderSitePolicy(policy_, client_site(), DocumentFile, PropertyFile,
                         [&](const policy::ServerGate& gate) {
                           return document::OpenExcel(*this, gate, DocumentFile, PropertyFile);
                         });
}
#else
STDMETHODIMP QuorWordCtrl::OpenURLFile(BSTR UrlFile, BSTR FileExtName) {
  return UnderSitePolicy(policy_, client_site(), UrlFile, nullptr,
                         [&](const policy::ServerGate& gate) {
                           return document::OpenURLFile(gate, UrlFile, FileExtName);
                         });
}
#endif

}  // namespace talvex::document
