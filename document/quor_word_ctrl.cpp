#include "document/quor_word_ctrl.h"

namespace talvex::document {

QuorWordCtrl::QuorWordCtrl()
    : property_notify_(this, IID_IPropertyNotifySink), events_(this, DIID__IQuorWordCtrlEvents) {
  points_.Add(&property_notify_);
  points_.Add(&events_);
}

HRESULT QuorWordCtrl::Create(IUnknown* outer, REFIID iid, void** out) noexcept {
  return fw::ComObject<QuorWordCtrl>::CreateInstance(outer, iid, out);
}

void* QuorWordCtrl::FindInterface(REFIID iid) noexcept {
  if (::IsEqualIID(iid, IID_IQuorWordCtrl) || ::IsEqualIID(iid, IID_IDispatch))
    return static_cast<IQuorWordCtrl*>(this);
  if (::IsEqualIID(iid, IID_ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  if (::IsEqualIID(iid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  if (::IsEqualIID(iid, IID_IProvideClassInfo2) || ::IsEqualIID(iid, IID_IProvideClassInfo))
    return static_cast<IProvideClassInfo2*>(this);
  if (::IsEqualIID(iid, IID_IObjectSafety)) return static_cast<IObjectSafety*>(this);
  return nullptr;
}

STDMETHODIMP QuorWordCtrl::OpenDocument(BSTR, BSTR) { return E_NOTIMPL; }

#ifdef TALVEX_SPREADSHEET
STDMETHODIMP QuorWordCtrl::OpenExcel(BSTR, BSTR) { return E_NOTIMPL; }
#else
STDMETHODIMP QuorWordCtrl::OpenURLFile(BSTR, BSTR) { return E_NOTIMPL; }
#endif

}  // namespace talvex::document
