#include "bridge/host/control_host.h"

#include <urlmon.h>

#include <new>

#include "bridge/host/method_table.h"

namespace talvex::bridge {
namespace {

const wchar_t kWindowClass[] = L"TalvexBridgeHost";

HWND CreateHiddenWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  ::RegisterClassW(&wc);  // a second session finds it registered
  return ::CreateWindowExW(0, kWindowClass, L"Talvex bridge", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 300,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

ControlWindow::ControlWindow() : window_(CreateHiddenWindow()) {}

ControlSite::ControlSite(const ClassEntry& entry, std::wstring page_url, HWND window, EventHandler on_event)
    : entry_(entry), page_url_(std::move(page_url)), window_(window), on_event_(std::move(on_event)) {}

HRESULT ControlSite::Embed(IUnknown* control, const ClassEntry& entry, const std::wstring& page_url, HWND window,
                           EventHandler on_event, win::com_ptr<ControlSite>& out) {
  out.reset();
  win::com_ptr<ControlSite> site;
  site.attach(new (std::nothrow) ControlSite(entry, page_url, window, std::move(on_event)));
  if (!site) return E_OUTOFMEMORY;
  HRESULT hr = control->QueryInterface(IID_IOleObject, site->control_.put_void());
  if (FAILED(hr)) return hr;
  hr = site->control_->SetClientSite(site.get());
  if (FAILED(hr)) {
    site->control_.reset();
    return hr;
  }
  if (entry.events) {
    win::com_ptr<IConnectionPointContainer> points;
    hr = control->QueryInterface(IID_IConnectionPointContainer, points.put_void());
    if (SUCCEEDED(hr)) hr = points->FindConnectionPoint(*entry.events, site->events_.put());
    if (SUCCEEDED(hr)) hr = site->events_->Advise(static_cast<IDispatch*>(site.get()), &site->cookie_);
    if (FAILED(hr)) {
      site->events_.reset();
      site->Unembed();
      return hr;
    }
  }
  out = std::move(site);
  return S_OK;
}

void ControlSite::Unembed() {
  if (events_ && cookie_) events_->Unadvise(cookie_);
  cookie_ = 0;
  events_.reset();
  if (control_) {
    control_->Close(OLECLOSE_NOSAVE);
    control_->SetClientSite(nullptr);
    control_.reset();
  }
}

STDMETHODIMP ControlSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IOleClientSite)) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (::IsEqualIID(iid, IID_IOleWindow) || ::IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *out = static_cast<IOleInPlaceSite*>(this);
  } else if (::IsEqualIID(iid, IID_IDispatch) || (entry_.events && ::IsEqualIID(iid, *entry_.events))) {
    *out = static_cast<IDispatch*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ControlSite::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) ControlSite::Release() {
  const LONG left = ::InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP ControlSite::GetMoniker(DWORD, DWORD which, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  if (which != OLEWHICHMK_CONTAINER || page_url_.empty()) return E_NOTIMPL;
  return ::CreateURLMonikerEx(nullptr, page_url_.c_str(), moniker, URL_MK_UNIFORM);
}

STDMETHODIMP ControlSite::GetContainer(IOleContainer** container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ControlSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP ControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position,
                                           LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  if (!frame || !doc || !position || !clip || !info) return E_POINTER;
  *frame = nullptr;
  *doc = nullptr;
  ::SetRect(position, 0, 0, 200, 40);
  *clip = *position;
  info->fMDIApp = FALSE;
  info->hwndFrame = window_;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP ControlSite::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP ControlSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
  if (result) ::VariantInit(result);
  if (const char* name = EventName(entry_, id)) {
    try {
      on_event_(entry_, name);
    } catch (...) {
      // The page misses this event; the control must never see the failure.
    }
  }
  return S_OK;
}

}  // namespace talvex::bridge
