// The registered library under a site policy that only this process sees: the document and setup
// controls hosted by a page whose URL the container reports, and the file control's transfers.
#include <gtest/gtest.h>
#include <urlmon.h>

#include <string>
#include <vector>

#include "fake_browser.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/policy_override.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace talvex::test {
namespace {

const IID kIID_IWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

enum class Tells { kMoniker, kBrowser, kNothing };

// A page's client site: it reports the page URL through the container's moniker or through the
// web browser object it offers as a service.
class PageSite final : public IOleClientSite, public IServiceProvider {
 public:
  PageSite(Tells tells, std::wstring url) : tells_(tells), url_(std::move(url)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IOleClientSite)) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (::IsEqualIID(iid, IID_IServiceProvider)) {
      *out = static_cast<IServiceProvider*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD which, IMoniker** moniker) override {
    *moniker = nullptr;
    if (tells_ != Tells::kMoniker || which != OLEWHICHMK_CONTAINER) return E_NOTIMPL;
    return ::CreateURLMonikerEx(nullptr, url_.c_str(), moniker, URL_MK_UNIFORM);
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    if (tells_ != Tells::kBrowser || !::IsEqualGUID(service, kIID_IWebBrowserApp)) return E_NOINTERFACE;
    IWebBrowser2* browser = CreateLocationOnlyBrowser(url_.c_str());
    if (!browser) return E_OUTOFMEMORY;
    const HRESULT hr = browser->QueryInterface(iid, out);
    browser->Release();
    return hr;
  }

  ULONG refs() const { return refs_; }

 private:
  Tells tells_;
  std::wstring url_;
  ULONG refs_ = 1;
};

class SitePolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    policy_.SetMachineSites({L"https://oa.example.com", Widen(FixtureUrl(""))});
    ClearLog();
  }

  // Made while the policy is visible, as a page would make it.
  win::com_ptr<IDispatch> Create(const wchar_t* progid) {
    win::com_ptr<IDispatch> object;
    policy_.WhileRedirected([&] { CreateByProgId(progid, IID_IDispatch, object.put_void()); });
    return object;
  }

  static void Site(IDispatch* control, IOleClientSite* site) {
    win::com_ptr<IOleObject> ole;
    ASSERT_HRESULT_SUCCEEDED(control->QueryInterface(IID_IOleObject, ole.put_void()));
    ASSERT_HRESULT_SUCCEEDED(ole->SetClientSite(site));
  }

  // The local fixture server under a host name that is not listed: the same server, another origin.
  static std::string UnlistedUrl(const std::string& path) { return OtherOriginUrl(path); }

  static std::string Origin(const std::string& url) { return url.substr(0, url.find('/', 8)); }

  ComScope com_{true};
  PolicyOverride policy_;
};

struct PageCase {
  const char* name;
  Tells tells;
  const wchar_t* page;
  const char* refused_origin;  // null: allowed
};

TEST_F(SitePolicyTest, TheDocumentControlServesOnlyListedPages) {
  const PageCase cases[] = {
      {"moniker, listed", Tells::kMoniker, L"https://oa.example.com/app/page.htm", nullptr},
      {"moniker, unlisted", Tells::kMoniker, L"https://evil.example/page.htm", "https://evil.example:443"},
      {"browser, listed", Tells::kBrowser, L"https://oa.example.com/app/page.htm", nullptr},
      {"browser, unlisted port", Tells::kBrowser, L"https://oa.example.com:8443/page.htm",
       "https://oa.example.com:8443"},
      {"file page", Tells::kMoniker, L"file:///C:/pages/page.htm", "file:"},
      {"no page URL", Tells::kNothing, L"", "(none)"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    const std::string name = UniqueName("policy-page");
    ASSERT_TRUE(StoreFixtureFile(name, "MZ not to be opened"));
    win::com_ptr<IDispatch> control = Create(L"Talvex.QuorWordCtrl");
    ASSERT_TRUE(control);
    PageSite site(c.tells, c.page);
    Site(control.get(), &site);
    // A type that runs code is downloaded and never opened, so an allowed call fetches and stops.
    const HRESULT hr = InvokeWithTexts(control.get(), L"OpenURLFile", {FixtureUrl("/file/" + name), ".exe"});
    Site(control.get(), nullptr);
    control.reset();
    std::printf("%-24s hr=%08lX requests=%zu\n", c.name, static_cast<unsigned long>(hr), FixtureRequests(name).size());
    EXPECT_EQ(E_UNEXPECTED, hr);
    const std::vector<std::string> log = LogMessages();
    if (c.refused_origin) {
      EXPECT_TRUE(FixtureRequests(name).empty());
      ASSERT_EQ(1u, log.size());
      EXPECT_EQ(std::string("SitePolicy -- page not allowed, Origin: ") + c.refused_origin, log[0]);
    } else {
      EXPECT_EQ(1u, FixtureRequests(name).size());
      for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("SitePolicy"));
    }
    EXPECT_EQ(1u, site.refs());
  }
}

TEST_F(SitePolicyTest, BothDocumentServersAreCheckedBeforeTheFirstDownload) {
  const std::string name = UniqueName("policy-pair");
  win::com_ptr<IDispatch> control = Create(L"Talvex.QuorWordCtrl");
  ASSERT_TRUE(control);
  PageSite site(Tells::kMoniker, L"https://oa.example.com/app/page.htm");
  Site(control.get(), &site);
  const std::string property = UnlistedUrl("/file/" + name + ".xml?id=1");
  const HRESULT hr =
      InvokeWithTexts(control.get(), L"OpenDocument", {FixtureUrl("/file/" + name + ".doc?id=1"), property});
  Site(control.get(), nullptr);
  EXPECT_EQ(E_UNEXPECTED, hr);
  EXPECT_TRUE(FixtureRequests(name).empty());
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("SitePolicy -- server not allowed, Origin: " + Origin(property), log[0]);
}

TEST_F(SitePolicyTest, TheSetupControlServesOnlyListedPages) {
  for (const bool listed : {false, true}) {
    ClearLog();
    win::com_ptr<IDispatch> control = Create(L"Talvex.QuorSetupCtrl");
    ASSERT_TRUE(control);
    PageSite site(Tells::kBrowser, listed ? L"https://oa.example.com/setup.htm" : L"http://evil.example/setup.htm");
    Site(control.get(), &site);
    const HRESULT hr = InvokeWithTexts(control.get(), L"SetupQuorClient", {""});
    Site(control.get(), nullptr);
    bool policy_line = false;
    for (const std::string& line : LogMessages()) policy_line |= line.find("SitePolicy") != std::string::npos;
    if (listed) {
      EXPECT_FALSE(policy_line);
    } else {
      EXPECT_EQ(E_UNEXPECTED, hr);
      const std::vector<std::string> log = LogMessages();
      ASSERT_EQ(1u, log.size());
      EXPECT_EQ("SitePolicy -- page not allowed, Origin: http://evil.example:80", log[0]);
    }
  }
}

struct TransferCase {
  const wchar_t* method;
  bool listed;
};

TEST_F(SitePolicyTest, FileControlTransfersReachOnlyListedServers) {
  const TransferCase cases[] = {
      {L"DownloadFile", true}, {L"DownloadFile", false}, {L"UploadFile", true},
      {L"UploadFile", false},  {L"UploadInfo", true},    {L"UploadInfo", false},
  };
  const std::string folder = MakeTempFolder("policy-transfer");
  const std::string local = folder + "local.bin", response = folder + "response.bin";
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.method)) + (c.listed ? " listed" : " unlisted"));
    ClearLog();
    const std::string name = UniqueName("policy-transfer");
    ASSERT_TRUE(StoreFixtureFile(name, "served bytes"));
    ASSERT_TRUE(WriteBytes(local, "local bytes"));
    ASSERT_TRUE(WriteBytes(response, "earlier response"));
    const std::string path = std::wstring(c.method) == L"DownloadFile" ? "/file/" + name : "/echo?" + name;
    const std::string url = c.listed ? FixtureUrl(path) : UnlistedUrl(path);
    win::com_ptr<IDispatch> control = Create(L"Talvex.QuorFileCtrl");
    ASSERT_TRUE(control);
    std::vector<std::string> args = {url, std::wstring(c.method) == L"UploadInfo" ? "info text" : local};
    if (std::wstring(c.method) != L"DownloadFile") args.push_back(response);
    EXPECT_EQ(S_OK, InvokeWithTexts(control.get(), c.method, args));
    std::string local_now, response_now;
    ReadBytes(local, local_now);
    ReadBytes(response, response_now);
    const std::vector<std::string> log = LogMessages();
    if (c.listed) {
      EXPECT_EQ(1u, FixtureRequests(name).size());
      EXPECT_TRUE(log.empty());
    } else {
      EXPECT_TRUE(FixtureRequests(name).empty());
      EXPECT_EQ("local bytes", local_now);
      EXPECT_EQ("earlier response", response_now);
      ASSERT_EQ(1u, log.size());
      EXPECT_EQ("SitePolicy -- server not allowed, Origin: " + Origin(url), log[0]);
    }
  }
  // Refused before the dialog: the call returns at once, with no window to answer.
  ClearLog();
  win::com_ptr<IDispatch> control = Create(L"Talvex.QuorFileCtrl");
  const std::string name = UniqueName("policy-save");
  EXPECT_EQ(E_UNEXPECTED, InvokeWithTexts(control.get(), L"SaveFileDialog", {UnlistedUrl("/file/" + name), "x.bin"}));
  EXPECT_TRUE(FixtureRequests(name).empty());
  EXPECT_EQ(1u, LogMessages().size());
}

// The origin is taken from the text the request carries: up to the first zero character.
TEST_F(SitePolicyTest, TheServerCheckReadsTheUrlAsSent) {
  const std::string folder = MakeTempFolder("policy-sent");
  for (const bool listed_first : {true, false}) {
    ClearLog();
    const std::string name = UniqueName("policy-sent");
    ASSERT_TRUE(StoreFixtureFile(name, "served bytes"));
    const std::string path = "/file/" + name;
    const std::wstring first = Widen(listed_first ? FixtureUrl(path) : UnlistedUrl(path));
    const std::wstring second = Widen(listed_first ? UnlistedUrl(path) : FixtureUrl(path));
    const std::wstring text = first + L'\0' + second;
    const std::string local = folder + name;
    win::com_ptr<IDispatch> control = Create(L"Talvex.QuorFileCtrl");
    VARIANT args[2];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    args[1].vt = VT_BSTR;
    args[1].bstrVal = ::SysAllocString(Widen(local).c_str());
    EXPECT_EQ(S_OK, InvokeByName(control.get(), L"DownloadFile", args, 2));
    ::VariantClear(&args[0]);
    ::VariantClear(&args[1]);
    EXPECT_EQ(listed_first ? 1u : 0u, FixtureRequests(name).size());
    EXPECT_EQ(listed_first, FileExists(local));
  }
}

}  // namespace
}  // namespace talvex::test
