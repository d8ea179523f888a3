// IOleObject: siting, verbs, extent, advise sinks, and what the class's registry entries say.
#include "framework/control.h"

namespace talvex::fw {

STDMETHODIMP Control::SetClientSite(IOleClientSite* site) {
  // Active in place means active in the old container, which is told before it is left.
  if (site != client_site_.get()) InPlaceDeactivate();
  client_site_ = win::com_ptr<IOleClientSite>(site);
  ambient_dispatch_.reset();
  if (client_site_) client_site_.query(IID_IDispatch, ambient_dispatch_);
  return S_OK;
}

STDMETHODIMP Control::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = client_site_.get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

STDMETHODIMP Control::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP Control::Close(DWORD save_option) {
  win::com_ptr<IUnknown> keep(controlling_unknown());
  InPlaceDeactivate();
  DestroyControlWindow();
  if (requires_save_ && client_site_ &&
      (save_option == OLECLOSE_SAVEIFDIRTY || save_option == OLECLOSE_PROMPTSAVE)) {
    client_site_->SaveObject();
    requires_save_ = false;
  }
  if (ole_advise_holder_) ole_advise_holder_->SendOnClose();
  DropInPlaceSite();
  view_advise_sink_.reset();
  return S_OK;
}

STDMETHODIMP Control::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

STDMETHODIMP Control::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Control::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

STDMETHODIMP Control::GetClipboardData(DWORD, IDataObject** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

// The position comes from the in-place site's window context, not from the verb's arguments.
STDMETHODIMP Control::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
      if (InDesignMode()) return E_NOTIMPL;  // the properties verb: there are no property pages
      return InPlaceActivate(OLEIVERB_PRIMARY);
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      return InPlaceActivate(verb);
    case OLEIVERB_HIDE:
      UIDeactivate();
      if (window_.get()) ::ShowWindow(window_.get(), SW_HIDE);
      return S_OK;
    case OLEIVERB_OPEN:
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
    case OLEIVERB_PROPERTIES:
      return E_NOTIMPL;
    default:
      if (verb < 0) return E_NOTIMPL;
      // An unknown positive verb acts as the primary verb.
      {
        const HRESULT hr = DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, nullptr, nullptr);
        return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
      }
  }
}

STDMETHODIMP Control::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  return ::OleRegEnumVerbs(clsid_, verbs);
}

STDMETHODIMP Control::Update() { return S_OK; }

STDMETHODIMP Control::IsUpToDate() { return S_OK; }

STDMETHODIMP Control::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

STDMETHODIMP Control::GetUserType(DWORD form, LPOLESTR* user_type) {
  if (!user_type) return E_POINTER;
  *user_type = nullptr;
  return ::OleRegGetUserType(clsid_, form, user_type);
}

// The extent is persistent: a change makes the control dirty, and the control recomposes on resize.
STDMETHODIMP Control::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  if (size->cx == extent_.cx && size->cy == extent_.cy) return S_OK;
  extent_ = *size;
  SetDirty(true);
  SendOnDataChange();
  FireViewChange();
  return S_OK;
}

STDMETHODIMP Control::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}

STDMETHODIMP Control::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  // Refused here: the platform's holder would keep a null sink to call later.
  if (!sink) return E_INVALIDARG;
  if (!ole_advise_holder_) {
    const HRESULT hr = ::CreateOleAdviseHolder(ole_advise_holder_.put());
    if (FAILED(hr)) return hr;
  }
  return ole_advise_holder_->Advise(sink, connection);
}

STDMETHODIMP Control::Unadvise(DWORD connection) {
  if (!ole_advise_holder_) return OLE_E_NOCONNECTION;
  return ole_advise_holder_->Unadvise(connection);
}

STDMETHODIMP Control::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise) return E_POINTER;
  *advise = nullptr;
  if (!ole_advise_holder_) return E_FAIL;
  return ole_advise_holder_->EnumAdvise(advise);
}

STDMETHODIMP Control::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = 0;
  return ::OleRegGetMiscStatus(clsid_, aspect, status);
}

STDMETHODIMP Control::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

}  // namespace talvex::fw
