// Written in C so that the one method a control asks for is filled in by name and every other slot
// of the large interface stays empty.
#define COBJMACROS
#include "fake_browser.h"

typedef struct {
  IWebBrowser2 iface;
  LONG refs;
  BSTR url;
} LocationOnlyBrowser;

static const IID kIID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
static const IID kIID_IWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID kIID_IWebBrowser = {0xEAB22AC1, 0x30C1, 0x11CF, {0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B}};

static HRESULT STDMETHODCALLTYPE Query(IWebBrowser2* self, REFIID iid, void** out) {
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &kIID_IWebBrowser2) ||
      IsEqualIID(iid, &kIID_IWebBrowserApp) || IsEqualIID(iid, &kIID_IWebBrowser)) {
    *out = self;
    IWebBrowser2_AddRef(self);
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE AddRefBrowser(IWebBrowser2* self) {
  return (ULONG)InterlockedIncrement(&((LocationOnlyBrowser*)self)->refs);
}

static ULONG STDMETHODCALLTYPE ReleaseBrowser(IWebBrowser2* self) {
  LocationOnlyBrowser* browser = (LocationOnlyBrowser*)self;
  const LONG refs = InterlockedDecrement(&browser->refs);
  if (refs == 0) {
    SysFreeString(browser->url);
    HeapFree(GetProcessHeap(), 0, browser);
  }
  return (ULONG)refs;
}

static HRESULT STDMETHODCALLTYPE LocationUrl(IWebBrowser2* self, BSTR* url) {
  *url = SysAllocString(((LocationOnlyBrowser*)self)->url);
  return *url ? S_OK : E_OUTOFMEMORY;
}

static IWebBrowser2Vtbl kVtbl = {
    .QueryInterface = Query,
    .AddRef = AddRefBrowser,
    .Release = ReleaseBrowser,
    .get_LocationURL = LocationUrl,
};

IWebBrowser2* CreateLocationOnlyBrowser(const wchar_t* url) {
  LocationOnlyBrowser* browser = (LocationOnlyBrowser*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(*browser));
  if (!browser) return NULL;
  browser->iface.lpVtbl = &kVtbl;
  browser->refs = 1;
  browser->url = SysAllocString(url);
  return &browser->iface;
}
