#include "setup/quor_setup_ctrl.h"

#include "framework/control_drawing.h"
#include "policy/checks.h"
#include "setup/setup_quor_client.h"

namespace talvex::setup {
namespace {

const char kCaption[] = "ATL 3.0 : QuorSetupCtrl";

}  // namespace

QuorSetupCtrl::QuorSetupCtrl()
    : fw::Control(CLSID_QuorSetupCtrl, DIID__IQuorSetupCtrlEvents), property_notify_(this, IID_IPropertyNotifySink) {
  points_.Add(&property_notify_);
}

void* QuorSetupCtrl::FindInterface(REFIID iid) noexcept {
  using fw::InterfaceOf;
  static const fw::InterfaceEntry<QuorSetupCtrl> kInterfaces[] = {
      {&IID_IQuorSetupCtrl, &InterfaceOf<QuorSetupCtrl, IQuorSetupCtrl>},
      {&IID_IDispatch, &InterfaceOf<QuorSetupCtrl, IQuorSetupCtrl>},
      {&IID_ISupportErrorInfo, &InterfaceOf<QuorSetupCtrl, ISupportErrorInfo>},
      {&IID_IProvideClassInfo2, &InterfaceOf<QuorSetupCtrl, IProvideClassInfo2>},
      {&IID_IProvideClassInfo, &InterfaceOf<QuorSetupCtrl, IProvideClassInfo2>},
      {&IID_IObjectSafety, &InterfaceOf<QuorSetupCtrl, IObjectSafety>},
  };
  if (void* found = fw::FindInTable(this, kInterfaces, iid)) return found;
  return FindControlInterface(iid);
}

HRESULT QuorSetupCtrl::OnDraw(HDC dc, const RECT& bounds) noexcept {
  fw::DrawCaptionedRectangle(dc, bounds, kCaption);
  return S_OK;
}

STDMETHODIMP QuorSetupCtrl::SetupQuorClient(BSTR SetupList) {
  if (!policy::PageAllowed(policy_, client_site())) return E_UNEXPECTED;
  return setup::SetupQuorClient(SetupList);
}

}  // namespace talvex::setup
