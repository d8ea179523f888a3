#include "bridge/host/control_host.h"

#include <urlmon.h>

#include "talvex.h"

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

ControlHost::ControlHost(std::wstring page_url, EventHandler on_event)
    : page_url_(std::move(page_url)), on_event_(std::move(on_event)), window_(CreateHiddenWindow()) {}

ControlHost::~ControlHost() = default;

STDMETHODIMP ControlHost::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IOleClientSite)) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (::IsEqualIID(iid, IID_IOleWindow) || ::IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *out = static_cast<IOleInPlaceSite*>(this);
  } else if (::IsEqualIID(iid, IID_IDispatch) || ::IsEqualIID(iid, DIID__IQuorWordCtrlEvents)) {
    *out = static_cast<IDispatch*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

STDMETHODIMP ControlHost::GetMoniker(DWORD, DWORD which, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  if (which != OLEWHICHMK_CONTAINER || page_url_.empty()) return E_NOTIMPL;
  return ::CreateURLMonikerEx(nullptr, page_url_.c_str(), moniker, URL_MK_UNIFORM);
}

STDMETHODIMP ControlHost::GetContainer(IOleContainer** container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ControlHost::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_.get();
  return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP ControlHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position,
                                           LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  if (!frame || !doc || !position || !clip || !info) return E_POINTER;
  *frame = nullptr;
  *doc = nullptr;
  ::SetRect(position, 0, 0, 200, 40);
  *clip = *position;
  info->fMDIApp = FALSE;
  info->hwndFrame = window_.get();
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP ControlHost::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP ControlHost::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
  if (result) ::VariantInit(result);
  if (id == 1) on_event_("ExcuteFinish");
  if (id == 2) on_event_("ExcuteCancel");
  return S_OK;
}

HRESULT ControlHost::Embed(IUnknown* control, bool sink_events) {
  win::com_ptr<IOleObject> ole;
  HRESULT hr = control->QueryInterface(IID_IOleObject, ole.put_void());
  if (FAILED(hr)) return hr;
  hr = ole->SetClientSite(this);
  if (FAILED(hr) || !sink_events) return hr;
  win::com_ptr<IConnectionPointContainer> points;
  hr = control->QueryInterface(IID_IConnectionPointContainer, points.put_void());
  if (FAILED(hr)) return hr;
  hr = points->FindConnectionPoint(DIID__IQuorWordCtrlEvents, events_.put());
  if (FAILED(hr)) return hr;
  return events_->Advise(static_cast<IDispatch*>(this), &cookie_);
}

void ControlHost::Unembed(IUnknown* control) {
  if (events_ && cookie_) {
    events_->Unadvise(cookie_);
    cookie_ = 0;
    events_.reset();
  }
  win::com_ptr<IOleObject> ole;
  if (SUCCEEDED(control->QueryInterface(IID_IOleObject, ole.put_void()))) {
    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
  }
}

}  // namespace talvex::bridge
