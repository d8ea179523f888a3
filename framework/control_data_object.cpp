// IDataObject: the control's picture as a metafile, and data advise sinks.
#include "framework/control.h"

#include "win/drawing.h"
#include "win/global_memory.h"
#include "win/handles.h"

namespace talvex::fw {
namespace {

// HIMETRIC times dots per inch over 2540 gives pixels: the initial extent of 5080 is two inches,
// so 192 pixels at 96 dpi.
constexpr int kHimetricPerInch = 2540;

// GetData and QueryGetData share this test, so they agree on what is offered. `tymed` is a bit
// mask: a caller that accepts several media passes as long as TYMED_MFPICT is among them.
bool IsPictureFormat(const FORMATETC* format) {
  return format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT) != 0 &&
         format->dwAspect == DVASPECT_CONTENT;
}

}  // namespace

// The picture is drawn at the current extent in screen pixels; its header gives the HIMETRIC size.
STDMETHODIMP Control::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  *medium = STGMEDIUM();
  if (!IsPictureFormat(format)) return DV_E_FORMATETC;

  LONG width = 0;
  LONG height = 0;
  {
    win::WindowDc screen(nullptr);
    width = ::MulDiv(extent_.cx, screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 96, kHimetricPerInch);
    height = ::MulDiv(extent_.cy, screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96, kHimetricPerInch);
  }
  win::unique_metafile_hdc recording(::CreateMetaFileW(nullptr));
  if (!recording) return E_OUTOFMEMORY;
  ::SetWindowOrgEx(recording.get(), 0, 0, nullptr);
  ::SetWindowExtEx(recording.get(), width, height, nullptr);
  const RECTL bounds = {0, 0, width, height};
  DrawInDeviceUnits(recording.get(), nullptr, nullptr, bounds);
  // Closing the metafile ends the life of its recording DC, so the owner gives the DC up in the
  // same step and is left with nothing to delete.
  win::unique_hmetafile picture(::CloseMetaFile(recording.release()));
  if (!picture) return E_UNEXPECTED;

  win::unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT)));
  if (!memory) return STG_E_MEDIUMFULL;
  {
    win::GlobalLockScope lock(memory.get());
    METAFILEPICT* header = static_cast<METAFILEPICT*>(lock.data());
    if (!header) return STG_E_MEDIUMFULL;
    header->mm = MM_ANISOTROPIC;
    header->xExt = extent_.cx;
    header->yExt = extent_.cy;
    // The header block takes over the metafile only here, after the last failure exit; until then
    // an early return still frees it through `picture`.
    header->hMF = picture.release();
  }
  medium->tymed = TYMED_MFPICT;
  medium->hMetaFilePict = memory.release();
  // With no release object, the receiver frees the medium itself: ReleaseStgMedium deletes both
  // the metafile and the block that holds its header.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

STDMETHODIMP Control::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

STDMETHODIMP Control::QueryGetData(FORMATETC* format) {
  if (!format) return E_POINTER;
  return IsPictureFormat(format) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP Control::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Control::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

STDMETHODIMP Control::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (!formats) return E_POINTER;
  *formats = nullptr;
  // The list comes from the registry entries of the class, not from IsPictureFormat, so it is the
  // registration that has to match what GetData can deliver.
  return ::OleRegEnumFormatEtc(clsid_, direction, formats);
}

STDMETHODIMP Control::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  // The platform's holder takes the format and the sink without checking either.
  if (!format || !sink) return E_INVALIDARG;
  // The holder is made on the first advise. Until then the other advise methods and
  // SendOnDataChange take the null pointer to mean that there are no connections.
  if (!data_advise_holder_) {
    const HRESULT hr = ::CreateDataAdviseHolder(data_advise_holder_.put());
    if (FAILED(hr)) return hr;
  }
  return data_advise_holder_->Advise(static_cast<IDataObject*>(this), format, flags, sink, connection);
}

STDMETHODIMP Control::DUnadvise(DWORD connection) {
  if (!data_advise_holder_) return OLE_E_NOCONNECTION;
  return data_advise_holder_->Unadvise(connection);
}

STDMETHODIMP Control::EnumDAdvise(IEnumSTATDATA** advise) {
  if (!advise) return E_POINTER;
  *advise = nullptr;
  if (!data_advise_holder_) return E_FAIL;
  return data_advise_holder_->EnumAdvise(advise);
}

}  // namespace talvex::fw
