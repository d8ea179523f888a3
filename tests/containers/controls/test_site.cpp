#include "tests/containers/controls/test_site.h"

#include <algorithm>

namespace talvex::test {

bool TestSite::Called(const std::string& call) const {
  return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

STDMETHODIMP TestSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const bool windowless = kind_ != SiteKind::kInPlace;
  if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IOleClientSite)) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (::IsEqualIID(iid, IID_IOleInPlaceSite) || ::IsEqualIID(iid, IID_IOleWindow)) {
    *out = static_cast<IOleInPlaceSite*>(static_cast<IOleInPlaceSiteWindowless*>(this));
  } else if (windowless && (::IsEqualIID(iid, IID_IOleInPlaceSiteEx) || ::IsEqualIID(iid, IID_IOleInPlaceSiteWindowless))) {
    *out = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (::IsEqualIID(iid, IID_IOleControlSite)) {
    *out = static_cast<IOleControlSite*>(this);
  } else if (::IsEqualIID(iid, IID_IAdviseSink) || ::IsEqualIID(iid, IID_IAdviseSinkEx)) {
    *out = static_cast<IAdviseSinkEx*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP TestSite::GetMoniker(DWORD, DWORD which, IMoniker** moniker) {
  *moniker = nullptr;
  if (!page_ || which != OLEWHICHMK_CONTAINER) return E_NOTIMPL;
  *moniker = page_.get();
  page_->AddRef();
  return S_OK;
}

STDMETHODIMP TestSite::GetContainer(IOleContainer** container) {
  *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP TestSite::GetWindow(HWND* window) {
  *window = host_;
  return S_OK;
}

STDMETHODIMP TestSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position,
                                        LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  *frame = nullptr;
  *doc = nullptr;
  *position = position_;
  *clip = clip_;
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = host_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP TestSite::OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) {
  if (no_redraw) *no_redraw = FALSE;
  return Record(flags & ACTIVATE_WINDOWLESS ? "OnInPlaceActivateEx:windowless" : "OnInPlaceActivateEx:windowed");
}

}  // namespace talvex::test
