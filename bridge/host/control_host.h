#pragma once
// The bridge as the controls' container, as a page is: one hidden window of the bridge for all the
// page's controls, and for each embedded control a site of its own (a client site that names the
// page through its moniker, an in-place site on that window, and the sink of that control's
// events, when its class has events).
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <functional>
#include <string>

#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::bridge {

struct ClassEntry;

class ControlSite final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
 public:
  using EventHandler = std::function<void(const ClassEntry& entry, const char* event)>;

  // Sites `control` and connects its events as its class's entry names them.
  static HRESULT Embed(IUnknown* control, const ClassEntry& entry, const std::wstring& page_url, HWND window,
                       EventHandler on_event, win::com_ptr<ControlSite>& out);
  // Undoes Embed: this control's connection only, then the control is closed and let go.
  void Unembed();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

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

  // IDispatch: the control's events
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

 private:
  ControlSite(const ClassEntry& entry, std::wstring page_url, HWND window, EventHandler on_event);
  ~ControlSite() = default;

  volatile LONG references_ = 1;
  const ClassEntry& entry_;
  std::wstring page_url_;
  HWND window_;  // the container's, which outlives every site it holds
  EventHandler on_event_;
  win::com_ptr<IOleObject> control_;
  win::com_ptr<IConnectionPoint> events_;
  DWORD cookie_ = 0;
};

// The page's hidden window, which every control of the page is sited on.
class ControlWindow {
 public:
  ControlWindow();
  HWND get() const { return window_.get(); }

 private:
  win::unique_hwnd window_;
};

}  // namespace talvex::bridge
