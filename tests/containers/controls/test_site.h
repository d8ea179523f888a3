#pragma once
// The project's own container, as a browser page would be: a client site with an in-place site
// (plain, windowless-capable, or windowless with windowless activation refused), a control site
// and a view advise sink. It records what the control asks of it, in order.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <string>
#include <vector>

#include "win/com_ptr.h"

namespace talvex::test {

enum class SiteKind {
  kInPlace,            // IOleInPlaceSite only: an old-style container
  kWindowless,         // IOleInPlaceSiteWindowless, windowless activation allowed
  kWindowlessRefused,  // IOleInPlaceSiteWindowless, CanWindowlessActivate answers S_FALSE
};

class TestSite final : public IOleClientSite,
                       public IOleInPlaceSiteWindowless,
                       public IOleControlSite,
                       public IAdviseSinkEx {
 public:
  TestSite(SiteKind kind, HWND host, const RECT& position) : kind_(kind), host_(host), position_(position), clip_(position) {}

  void set_clip(const RECT& clip) { clip_ = clip; }
  // The window the site reports as the control's parent.
  void set_host(HWND host) { host_ = host; }
  const std::vector<std::string>& calls() const { return calls_; }
  bool Called(const std::string& call) const;
  void ClearCalls() { calls_.clear(); }
  // The page the container reports through its moniker; none unless given.
  void set_page(IMoniker* page) { page_ = win::com_ptr<IMoniker>(page); }
  ULONG refs() const { return refs_; }

  // IUnknown (the site lives on the test's stack; the count only shows leaks)
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return Record("SaveObject"); }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override { return Record("ShowObject"); }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return Record("CanInPlaceActivate"); }
  STDMETHODIMP OnInPlaceActivate() override { return Record("OnInPlaceActivate"); }
  STDMETHODIMP OnUIActivate() override { return Record("OnUIActivate"); }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return Record("OnUIDeactivate"); }
  STDMETHODIMP OnInPlaceDeactivate() override { return Record("OnInPlaceDeactivate"); }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleInPlaceSiteEx
  STDMETHODIMP OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) override;
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { return Record("OnInPlaceDeactivateEx"); }
  STDMETHODIMP RequestUIActivate() override { return S_OK; }
  // IOleInPlaceSiteWindowless
  STDMETHODIMP CanWindowlessActivate() override { return kind_ == SiteKind::kWindowless ? S_OK : S_FALSE; }
  STDMETHODIMP GetCapture() override { return S_FALSE; }
  STDMETHODIMP SetCapture(BOOL) override { return S_OK; }
  STDMETHODIMP GetFocus() override { return S_FALSE; }
  STDMETHODIMP SetFocus(BOOL focus) override { return Record(focus ? "SetFocus:1" : "SetFocus:0"); }
  STDMETHODIMP GetDC(LPCRECT, DWORD, HDC* dc) override {
    *dc = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
  STDMETHODIMP InvalidateRect(LPCRECT, BOOL) override { return Record("InvalidateRect"); }
  STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return Record("InvalidateRgn"); }
  STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  STDMETHODIMP AdjustRect(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override {
    *result = 0;
    return S_FALSE;
  }

  // IOleControlSite
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL focus) override { return Record(focus ? "OnFocus:1" : "OnFocus:0"); }
  STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

  // IAdviseSinkEx (the view advise sink)
  STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override { Record("OnDataChange"); }
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { Record("OnViewChange"); }
  STDMETHODIMP_(void) OnRename(IMoniker*) override {}
  STDMETHODIMP_(void) OnSave() override {}
  STDMETHODIMP_(void) OnClose() override { Record("OnClose"); }
  STDMETHODIMP_(void) OnViewStatusChange(DWORD) override {}

 private:
  HRESULT Record(const std::string& call) {
    calls_.push_back(call);
    return S_OK;
  }

  SiteKind kind_;
  HWND host_;
  RECT position_;
  RECT clip_;
  ULONG refs_ = 1;
  std::vector<std::string> calls_;
  win::com_ptr<IMoniker> page_;
};

}  // namespace talvex::test
