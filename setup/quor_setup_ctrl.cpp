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

HRESULT QuorSetupCtrl::Create(IUnknown* outer, REFIID iid, void** out) noexcept {
  return fw::ComObject<QuorSetupCtrl>::CreateInstance(outer, iid, out);
}

void* QuorSetupCtrl::FindInterface(REFIID iid) noexcept {
  if (::IsEqualIID(iid, IID_IQuorSetupCtrl) || ::IsEqualIID(iid, IID_IDispatch))
    return static_cast<IQuorSetupCtrl*>(this);
  if (::IsEqualIID(iid, IID_ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  if (::IsEqualIID(iid, IID_IProvideClassInfo2) || ::IsEqualIID(iid, IID_IProvideClassInfo))
    return static_cast<IProvideClassInfo2*>(this);
  if (::IsEqualIID(iid, IID_IObjectSafety)) return static_cast<IObjectSafety*>(this);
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
