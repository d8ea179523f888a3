// IViewObjectEx: rendering through the drawing step, view advise, extent, hit tests.
#include "framework/control.h"

#include "win/drawing.h"
#include "win/handles.h"

namespace talvex::fw {
namespace {

// The information context for a target device: a DC made for it, or none to use the drawing DC.
HDC CreateTargetDc(DVTARGETDEVICE* device) noexcept {
  if (!device) return nullptr;
  const BYTE* base = reinterpret_cast<const BYTE*>(device);
  // Offsets count bytes from the start of the structure, and 0 means the name is absent. It has to
  // become null, as base + 0 would point at the structure itself.
  auto text = [base](WORD offset) {
    return offset ? reinterpret_cast<const wchar_t*>(base + offset) : static_cast<const wchar_t*>(nullptr);
  };
  const DEVMODEW* mode =
      device->tdExtDevmodeOffset ? reinterpret_cast<const DEVMODEW*>(base + device->tdExtDevmodeOffset) : nullptr;
  // An information context can be queried for metrics but not drawn on. Null on failure makes the
  // caller fall back to the drawing DC.
  return ::CreateICW(text(device->tdDriverNameOffset), text(device->tdDeviceNameOffset),
                     text(device->tdPortNameOffset), mode);
}

}  // namespace

// The drawing step gets its bounds in device units and a DC with one device unit per logical
// unit and zero origins; a metafile is drawn in its own coordinates.
HRESULT Control::DrawInDeviceUnits(HDC draw_dc, HDC target_dc, DVTARGETDEVICE* device, const RECTL& bounds) noexcept {
  // Owns only a DC made here, and keeps it until drawing is over; a target DC passed in by the
  // container stays the container's.
  win::unique_mem_hdc made_target;
  if (!target_dc) {
    made_target.reset(CreateTargetDc(device));
    target_dc = made_target ? made_target.get() : draw_dc;
  }
  // The conversion to device units treats this RECT as two corner points. With MM_TEXT and a
  // viewport origin of (10, 20), bounds of (0, 0, 100, 50) become (10, 20, 110, 70), which are the
  // same pixels once the origins are zero.
  RECT device_bounds = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  // Must come before the conversion and the mapping calls, which would be recorded into the
  // metafile and upset the scaling its player applies.
  if (::GetDeviceCaps(draw_dc, TECHNOLOGY) == DT_METAFILE) return OnDraw(draw_dc, device_bounds);
  ::LPtoDP(target_dc, reinterpret_cast<POINT*>(&device_bounds), 2);
  // The mapping may change only after the conversion: target_dc can be draw_dc itself, and under
  // MM_TEXT with zero origins the bounds would come out unconverted.
  win::SavedDcState saved(draw_dc);
  ::SetMapMode(draw_dc, MM_TEXT);
  ::SetWindowOrgEx(draw_dc, 0, 0, nullptr);
  ::SetViewportOrgEx(draw_dc, 0, 0, nullptr);
  return OnDraw(draw_dc, device_bounds);
}

// The aspect and the continue callback are ignored, so a drawing once begun runs to its end.
STDMETHODIMP Control::Draw(DWORD, LONG, void*, DVTARGETDEVICE* device, HDC target_dc, HDC draw_dc, LPCRECTL bounds,
                           LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (!draw_dc || !bounds) return E_INVALIDARG;
  return DrawInDeviceUnits(draw_dc, target_dc, device, *bounds);
}

STDMETHODIMP Control::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors) *colors = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Control::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }

STDMETHODIMP Control::Unfreeze(DWORD) { return E_NOTIMPL; }

// There is room for one view sink: a new one replaces the last, and null ends the connection.
// QuickActivate registers its sink through here too.
STDMETHODIMP Control::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  view_advise_sink_ = win::com_ptr<IAdviseSink>(sink);
  view_advise_aspects_ = aspects;
  view_advise_flags_ = flags;
  return S_OK;
}

// Each out pointer is optional. A returned sink carries a reference that the caller must release.
STDMETHODIMP Control::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = view_advise_aspects_;
  if (flags) *flags = view_advise_flags_;
  if (sink) {
    *sink = view_advise_sink_.get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

// Unlike the IOleObject overload, this one answers with the same extent whatever the aspect.
STDMETHODIMP Control::GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}

STDMETHODIMP Control::GetRect(DWORD, LPRECTL rect) { return rect ? E_NOTIMPL : E_POINTER; }

STDMETHODIMP Control::GetViewStatus(DWORD* status) {
  if (!status) return E_POINTER;
  *status = kViewStatus;
  return S_OK;
}

// PtInRect leaves out the right and bottom edges: in bounds (0, 0, 100, 50) the point (99, 10) is
// a hit and (100, 10) is outside. The close-distance hint is ignored, so a near miss is simply
// outside.
STDMETHODIMP Control::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD* hit) {
  if (!bounds || !hit) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *hit = ::PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

STDMETHODIMP Control::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) {
  if (!bounds || !location || !hit) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  // Needed only because IntersectRect demands a destination. Rectangles that merely share an edge
  // have an empty intersection and count as outside.
  RECT common = {};
  *hit = ::IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

STDMETHODIMP Control::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* info, LPSIZEL size) {
  if (!info || !size) return E_POINTER;
  // Only the content mode is answered, and the size proposed in `info` is not read. SetExtent
  // leaves natural_extent_ alone, so resizing does not alter this answer.
  if (aspect == DVASPECT_CONTENT && info->dwExtentMode == DVEXTENT_CONTENT) {
    *size = natural_extent_;
    return S_OK;
  }
  return E_NOTIMPL;
}

}  // namespace talvex::fw
