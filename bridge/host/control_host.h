#pragma once
// The bridge as the controls' container, as a page is: a client site that names the page through
// its moniker, an in-place site whose window is a hidden window of the bridge, and an event sink
// that hands each event of the document control to the session.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <functional>
#include <string>

#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::bridge {

class ControlHost final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
 public:
  using EventHandler = std::function<void(const char* event)>;

  ControlHost(std::wstring page_url, EventHandler on_event);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  bool has_window() const { return window_.is_valid(); }
  // Sites `control` here and, for the document control, connects the event sink.
  HRESULT Embed(IUnknown* control, bool sink_events);
  // Undoes Embed for every control embedded.
  void Unembed(IUnknown* control);

  // IUnknown: the host lives as long as the session that owns it.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow / IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IDispatch: the document control's events
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

 private:
  std::wstring page_url_;
  EventHandler on_event_;
  win::unique_hwnd window_;
  DWORD cookie_ = 0;
  win::com_ptr<IConnectionPoint> events_;
};

}  // namespace talvex::bridge
