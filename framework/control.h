#pragma once
// The control base shared by the library's two ActiveX controls: the standard control state and the
// standard control interfaces (siting, in-place activation, view, persistence of the extent, data
// transfer, quick activation, window and message routing). A control derives from it, names its
// class and default source interface, and supplies its drawing step and its own messages.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleidl.h>

#include "framework/com_object.h"
#include "framework/connection_point_container.h"
#include "framework/control_window.h"
#include "win/com_ptr.h"

namespace talvex::fw {

class Control : public ObjectRoot,
                public ConnectionPointContainer,
                public IOleObject,
                public IOleInPlaceObjectWindowless,
                public IOleInPlaceActiveObject,
                public IOleControl,
                public IViewObjectEx,
                public IPersistStreamInit,
                public IPersistStorage,
                public IDataObject,
                public ISpecifyPropertyPages,
                public IQuickActivate,
                private WindowMessageHandler {
 public:
  // HIMETRIC (0.01 mm) extent of a new control.
  static constexpr LONG kInitialExtent = 5080;
  // The persistent stream: format version, then "_cx" and "_cy".
  static constexpr DWORD kStreamVersion = 0x300;
  static constexpr ULONG kStreamSize = 12;
  static constexpr DWORD kViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;

  // The interfaces of the standard control behaviour, or null.
  void* FindControlInterface(REFIID iid) noexcept;

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  STDMETHODIMP Close(DWORD save_option) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* active_site, LONG index, HWND parent,
                      LPCRECT position) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* user_type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow (shared by the in-place object and the in-place active object)
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  // IOleInPlaceObject
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;
  // IOleInPlaceObjectWindowless
  STDMETHODIMP OnWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  STDMETHODIMP GetDropTarget(IDropTarget** target) override;
  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG* msg) override;
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
  STDMETHODIMP FreezeEvents(BOOL freeze) override;

  // IViewObject, IViewObject2, IViewObjectEx
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device, HDC target_dc, HDC draw_dc,
                    LPCRECTL bounds, LPCRECTL window_bounds, BOOL(STDMETHODCALLTYPE* should_continue)(ULONG_PTR),
                    ULONG_PTR continue_data) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device, HDC target_dc,
                           LOGPALETTE** colors) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
  STDMETHODIMP GetViewStatus(DWORD* status) override;
  STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG close_hint, DWORD* hit) override;
  STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG close_hint, DWORD* hit) override;
  STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC target_dc,
                                DVEXTENTINFO* info, LPSIZEL size) override;

  // IPersist, IPersistStreamInit, IPersistStorage
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL same_as_load) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // IDataObject
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP DUnadvise(DWORD connection) override;
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IQuickActivate
  STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  STDMETHODIMP SetContentExtent(LPSIZEL size) override;
  STDMETHODIMP GetContentExtent(LPSIZEL size) override;

 protected:
  // `clsid` names the class (registry entries, persistence); `source` its default source
  // interface, whose connection point, where the control has one, takes a quick-activated event sink.
  Control(const CLSID& clsid, const IID& source) noexcept;
  ~Control();

  // The control's drawing step: `bounds` in device units of `dc`, one device unit per logical unit.
  virtual HRESULT OnDraw(HDC dc, const RECT& bounds) noexcept = 0;
  // The control's own messages, tried after the framework's control messages.
  virtual bool ProcessControlMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) noexcept {
    return false;
  }

  // For the control's own use (the document control's notification window).
  IOleClientSite* client_site() const noexcept { return client_site_.get(); }
  HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept;
  HWND window() const noexcept { return window_.get(); }
  const RECT& position() const noexcept { return position_; }
  LONG freeze_count() const noexcept { return freeze_events_; }

 private:
  // The message handling of the window and of windowless forwarding.
  bool ProcessWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) noexcept;
  bool HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           LRESULT& result) noexcept override;
  void OnSetFocus() noexcept;
  void OnKillFocus() noexcept;
  void OnMouseActivate() noexcept;
  void OnPaint(HWND window, HDC given) noexcept;

  // Drawing with the device-unit set-up around the drawing step.
  HRESULT DrawInDeviceUnits(HDC draw_dc, HDC target_dc, DVTARGETDEVICE* device, const RECTL& bounds) noexcept;

  HRESULT InPlaceActivate(LONG verb) noexcept;
  HRESULT NegotiateInPlaceSite() noexcept;
  void DropInPlaceSite() noexcept;
  void DestroyControlWindow() noexcept;
  // True when the container's ambient user mode says design mode.
  bool InDesignMode() noexcept;

  void SetDirty(bool dirty) noexcept { requires_save_ = dirty; }
  void FireViewChange() noexcept;
  void SendOnDataChange() noexcept;

  HRESULT ReadState(IStream* stream) noexcept;
  HRESULT WriteState(IStream* stream) noexcept;

  const CLSID& clsid_;
  const IID& source_;

  win::com_ptr<IOleClientSite> client_site_;
  win::com_ptr<IDispatch> ambient_dispatch_;
  win::com_ptr<IOleInPlaceSite> in_place_site_;
  win::com_ptr<IOleInPlaceSiteEx> in_place_site_ex_;
  win::com_ptr<IOleInPlaceSiteWindowless> in_place_site_windowless_;
  win::com_ptr<IOleAdviseHolder> ole_advise_holder_;
  win::com_ptr<IDataAdviseHolder> data_advise_holder_;
  win::com_ptr<IAdviseSink> view_advise_sink_;
  DWORD view_advise_aspects_ = 0;
  DWORD view_advise_flags_ = 0;

  SIZEL natural_extent_ = {kInitialExtent, kInitialExtent};
  SIZEL extent_ = {kInitialExtent, kInitialExtent};
  RECT position_ = {};
  ControlWindow window_;
  LONG freeze_events_ = 0;
  bool in_place_active_ = false;
  bool ui_active_ = false;
  bool windowless_ = false;
  bool requires_save_ = false;
};

}  // namespace talvex::fw
