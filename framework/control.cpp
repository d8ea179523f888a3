#include "framework/control.h"

#include "win/automation.h"

namespace talvex::fw {

Control::Control(const CLSID& clsid, const IID& source) noexcept
    : clsid_(clsid), source_(source), window_(*this) {}

// The window goes first and without calling back: the derived control is already gone.
Control::~Control() { window_.DestroyDetached(); }

void* Control::FindControlInterface(REFIID iid) noexcept {
  if (::IsEqualIID(iid, IID_IViewObjectEx) || ::IsEqualIID(iid, IID_IViewObject2) ||
      ::IsEqualIID(iid, IID_IViewObject))
    return static_cast<IViewObjectEx*>(this);
  if (::IsEqualIID(iid, IID_IOleInPlaceObjectWindowless) || ::IsEqualIID(iid, IID_IOleInPlaceObject) ||
      ::IsEqualIID(iid, IID_IOleWindow))
    return static_cast<IOleInPlaceObjectWindowless*>(this);
  if (::IsEqualIID(iid, IID_IOleInPlaceActiveObject)) return static_cast<IOleInPlaceActiveObject*>(this);
  if (::IsEqualIID(iid, IID_IOleControl)) return static_cast<IOleControl*>(this);
  if (::IsEqualIID(iid, IID_IOleObject)) return static_cast<IOleObject*>(this);
  if (::IsEqualIID(iid, IID_IPersistStreamInit) || ::IsEqualIID(iid, IID_IPersist))
    return static_cast<IPersistStreamInit*>(this);
  if (::IsEqualIID(iid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  if (::IsEqualIID(iid, IID_ISpecifyPropertyPages)) return static_cast<ISpecifyPropertyPages*>(this);
  if (::IsEqualIID(iid, IID_IQuickActivate)) return static_cast<IQuickActivate*>(this);
  if (::IsEqualIID(iid, IID_IPersistStorage)) return static_cast<IPersistStorage*>(this);
  if (::IsEqualIID(iid, IID_IDataObject)) return static_cast<IDataObject*>(this);
  return nullptr;
}

// A change of what the control shows: repaint the window, or ask a windowless container to, or
// tell the view advise sink while the control is not active.
void Control::FireViewChange() noexcept {
  if (in_place_active_) {
    // A windowless control is drawn by its container, even when it has a window of its own.
    if (windowless_) {
      if (in_place_site_windowless_) in_place_site_windowless_->InvalidateRect(nullptr, TRUE);
    } else if (window_.get()) {
      ::InvalidateRect(window_.get(), nullptr, TRUE);
    }
  } else if (view_advise_sink_) {
    view_advise_sink_->OnViewChange(DVASPECT_CONTENT, -1);
  }
}

void Control::SendOnDataChange() noexcept {
  if (data_advise_holder_) data_advise_holder_->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
}

bool Control::InDesignMode() noexcept {
  if (!ambient_dispatch_) return false;
  win::ScopedVariant mode;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  const HRESULT hr = ambient_dispatch_->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT,
                                               DISPATCH_PROPERTYGET, &none, mode.put(), nullptr, nullptr);
  return SUCCEEDED(hr) && mode.type() == VT_BOOL && mode.get()->boolVal == VARIANT_FALSE;
}

// IOleControl

STDMETHODIMP Control::GetControlInfo(CONTROLINFO* info) { return info ? E_NOTIMPL : E_POINTER; }

STDMETHODIMP Control::OnMnemonic(MSG*) { return E_NOTIMPL; }

STDMETHODIMP Control::OnAmbientPropertyChange(DISPID) { return S_OK; }

// Counted only: the controls fire their events whether frozen or not.
STDMETHODIMP Control::FreezeEvents(BOOL freeze) {
  if (freeze) {
    ++freeze_events_;
  } else {
    --freeze_events_;
  }
  return S_OK;
}

// ISpecifyPropertyPages: the controls have none.
STDMETHODIMP Control::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

}  // namespace talvex::fw
