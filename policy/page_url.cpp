#include "policy/page_url.h"

#include <exdisp.h>
#include <servprov.h>

#include "win/com_ptr.h"

namespace talvex::policy {
namespace {

// Declared by the platform headers; defined here so that no import library needs to carry them.
const IID kIID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
const IID kIID_IWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID& kSID_SWebBrowserApp = kIID_IWebBrowserApp;

win::unique_bstr FromMoniker(IOleClientSite& site) {
  win::unique_bstr url;
  win::com_ptr<IMoniker> moniker;
  if (FAILED(site.GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_CONTAINER, moniker.put())) || !moniker)
    return url;
  win::com_ptr<IBindCtx> context;
  if (FAILED(::CreateBindCtx(0, context.put()))) return url;
  LPOLESTR name = nullptr;
  if (SUCCEEDED(moniker->GetDisplayName(context.get(), nullptr, &name)) && name) {
    url = win::MakeBstr(name);
    ::CoTaskMemFree(name);
  }
  return url;
}

win::unique_bstr FromBrowser(IOleClientSite& site) {
  win::unique_bstr url;
  win::com_ptr<IServiceProvider> services;
  if (FAILED(site.QueryInterface(IID_IServiceProvider, services.put_void())) || !services) return url;
  win::com_ptr<IWebBrowser2> browser;
  if (FAILED(services->QueryService(kSID_SWebBrowserApp, kIID_IWebBrowser2, browser.put_void())) || !browser)
    return url;
  if (FAILED(browser->get_LocationURL(url.put()))) url.reset();
  return url;
}

}  // namespace

win::unique_bstr PageUrlOf(IOleClientSite* site) noexcept {
  if (!site) return win::unique_bstr();
  win::unique_bstr url = FromMoniker(*site);
  if (url && *url.get()) return url;
  return FromBrowser(*site);
}

}  // namespace talvex::policy
