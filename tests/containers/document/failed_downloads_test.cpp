// Every method that downloads, against a server that closes without answering, one that cuts
// its body short and a URL that is not the web's: each fails the way the method reports a failed
// download, logs the step that met it, and writes nothing (an existing file keeps its bytes). And
// every method under a site policy, sent on by a redirect: a hop to an unlisted server is never
// requested, a hop to a listed one is followed, and without a policy the platform follows them all.
#include <windows.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/containers/document/document_world.h"
#include "tests/support/com_scope.h"
#include "tests/support/dialog_user.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/policy_override.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "win/com_ptr.h"

namespace talvex::test {
namespace {

const RECT kControlRect = {10, 10, 210, 110};

using Method = std::function<HRESULT(const std::string& url, const std::string& target)>;
struct MethodCase {
  const char* name;
  const char* verb;
  HRESULT failed;  // what the method answers for a failed download
  Method call;
};
const char kBefore[] = "the user's own 26 bytes..";
const int kYes = 6;

// The names the opening methods download to: a hexadecimal stem and the type.
std::set<std::string> DownloadedCopies() {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((TempDir() + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    const std::string::size_type dot = name.find('.');
    if (dot != 0 && dot != std::string::npos && name.find_first_not_of("0123456789abcdef") == dot) names.insert(name);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

std::string FileText(const std::string& path) {
  std::string bytes;
  return ReadBytes(path, bytes) ? bytes : "<no file>";
}

class FailedDownloads : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(com_.result()));
    ASSERT_EQ(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, file_control_.put_void()), S_OK);
    // Whatever a regression opened would start the stand-in, never a dialog that waits.
    world_.InstallWordProcessor();
    world_.AssociateDocumentTypes();
    world_.ServeDocument("document", "<property/>");
    word_control_ = CreateControl(kWordCtrl);
    auto ole = Query<IOleObject>(word_control_.get(), IID_IOleObject);
    ASSERT_TRUE(ole);
    ole->SetClientSite(&site_);
    ASSERT_TRUE(WriteBytes(upload_, "upload body"));
  }
  void TearDown() override {
    auto ole = Query<IOleObject>(word_control_.get(), IID_IOleObject);
    if (ole) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
    }
    RemoveFile(upload_);
  }

  HRESULT Call(IUnknown* control, const wchar_t* method, const std::vector<std::string>& texts) {
    return InvokeWithTexts(Query<IDispatch>(control, IID_IDispatch).get(), method, texts);
  }

  // SaveFileDialog with the user choosing `target` and agreeing to replace it.
  HRESULT SaveAs(IDispatch* file_control, const std::string& url, const std::string& target) {
    const HWND owner = ::GetActiveWindow();  // the page's window, when it is active
    DialogUser user([&](DialogUser& u) {
      HWND dialog = WaitForDialog(owner);
      u.Expect(dialog != nullptr, "no dialog appeared");
      if (!dialog) return;
      Press(dialog, IDOK);
      if (HWND prompt = u.Prompt(dialog)) return Press(prompt, kYes);
      Press(dialog, IDCANCEL);
    });
    const HRESULT result = Call(file_control, L"SaveFileDialog", {url, target});
    user.Finish();
    EXPECT_EQ(user.failure(), "");
    return result;
  }

  // Every method that makes a request, on the given controls.
  std::vector<MethodCase> MethodsOf(IDispatch* file_control, IUnknown* word_control) {
    std::vector<MethodCase> methods = {
        {"DownloadFile", "GET", S_OK,
         [this, file_control](const std::string& url, const std::string& target) {
           return Call(file_control, L"DownloadFile", {url, target});
         }},
        {"UploadFile", "POST", S_OK,
         [this, file_control](const std::string& url, const std::string& target) {
           return Call(file_control, L"UploadFile", {url, upload_, target});
         }},
        {"UploadInfo", "POST", S_OK,
         [this, file_control](const std::string& url, const std::string& target) {
           return Call(file_control, L"UploadInfo", {url, "info text", target});
         }},
        {"SaveFileDialog", "GET", E_UNEXPECTED,
         [this, file_control](const std::string& url, const std::string& target) {
           return SaveAs(file_control, url, target);
         }},
        {"OpenDocument", "GET", E_UNEXPECTED,
         [this, word_control](const std::string& url, const std::string&) {
           return Call(word_control, L"OpenDocument", {url, world_.property_url()});
         }},
    };
    if (IsSpreadsheetVariant()) {
      methods.push_back({"OpenExcel", "GET", E_UNEXPECTED, [this, word_control](const std::string& url, const std::string&) {
        return Call(word_control, L"OpenExcel", {url, world_.property_url()});
      }});
    } else {
      methods.push_back({"OpenURLFile", "GET", E_UNEXPECTED, [this, word_control](const std::string& url, const std::string&) {
        return Call(word_control, L"OpenURLFile", {url, ".doc"});
      }});
    }
    return methods;
  }

  ComScope com_{true};
  DocumentWorld world_;
  win::unique_hwnd host_ = CreateHostWindow();
  TestSite site_{SiteKind::kInPlace, host_.get(), kControlRect};
  win::com_ptr<IDispatch> file_control_;
  win::com_ptr<IUnknown> word_control_;
  std::string upload_ = TempDir() + UniqueName("upload") + ".bin";
};

TEST_F(FailedDownloads, NoAnswerACutBodyOrALocalUrlWriteNothing) {
  const std::string local_file = TempDir() + UniqueName("local-secret") + ".txt";
  ASSERT_TRUE(WriteBytes(local_file, "a file of the user's"));
  std::string file_url = "file:///" + local_file;
  for (char& c : file_url) c = c == '\\' ? '/' : c;

  const struct {
    const char* what;
    std::string url;  // the opening methods need a query: they join theirs with "&"
    std::string logged;
  } faults[] = {
      {"no answer", FixtureUrl("/close?" + UniqueName("close")),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(0) != 200 \n Method: %s , Server: "},
      {"body cut short", FixtureUrl("/short/100/10?" + UniqueName("short")),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(100) != nBodyLength(10) \n Method: %s "
       ", Server: "},
      {"file URL", file_url + "?x=1",
       "XMLHttpRequest -- IXMLHTTPRequestPtr->open() failed, HRESULT = 800C000D \n Method: %s , Server: "},
  };

  const std::vector<MethodCase> methods = MethodsOf(file_control_.get(), word_control_.get());
  for (const auto& fault : faults) {
    for (const MethodCase& method : methods) {
      SCOPED_TRACE(std::string(method.name) + ", " + fault.what);
      const std::string target = TempDir() + UniqueName("kept") + ".txt";
      ASSERT_TRUE(WriteBytes(target, kBefore));
      const std::set<std::string> copies = DownloadedCopies();
      ClearLog();
      EXPECT_EQ(method.call(fault.url, target), method.failed);
      EXPECT_EQ(FileText(target), kBefore);
      EXPECT_EQ(DownloadedCopies(), copies);
      // The opening methods send the URL with their time query joined to it.
      const std::vector<std::string> logged = Logged();
      ASSERT_EQ(logged.size(), 1u);
      const std::string expected = Format(fault.logged.c_str(), method.verb) + fault.url;
      EXPECT_EQ(logged[0].substr(0, expected.size()), expected) << logged[0];
      RemoveFile(target);
    }
  }
  EXPECT_EQ(FileText(local_file), "a file of the user's");
  EXPECT_TRUE(world_.StandInRecord().empty());
  RemoveFile(local_file);
}

TEST_F(FailedDownloads, UnderASitePolicyEveryRedirectHopIsCheckedBeforeItsRequest) {
  // The same controls made under a policy that lists only the fixture's origin, the document
  // control hosted by a page of that origin.
  PolicyOverride policy;
  policy.SetMachineSites({Widen(FixtureUrl(""))});
  win::com_ptr<IDispatch> file_control;
  win::com_ptr<IUnknown> word_control;
  policy.WhileRedirected([&] {
    CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, file_control.put_void());
    word_control = CreateControl(kWordCtrl);
  });
  ASSERT_TRUE(file_control && word_control);
  win::com_ptr<IMoniker> page;
  ASSERT_EQ(::CreateURLMonikerEx(nullptr, Widen(FixtureUrl("/page.htm")).c_str(), page.put(), URL_MK_UNIFORM), S_OK);
  TestSite page_site{SiteKind::kInPlace, host_.get(), kControlRect};
  page_site.set_page(page.get());
  auto ole = Query<IOleObject>(word_control.get(), IID_IOleObject);
  ASSERT_TRUE(ole);
  ole->SetClientSite(&page_site);

  const struct {
    const char* what;
    bool under_policy;
    bool listed_hop;
  } runs[] = {
      {"no policy, hop to another origin", false, false},
      {"policy, hop to an unlisted origin", true, false},
      {"policy, hop to the listed origin", true, true},
  };
  const std::vector<MethodCase> plain = MethodsOf(file_control_.get(), word_control_.get());
  const std::vector<MethodCase> checked = MethodsOf(file_control.get(), word_control.get());
  for (const auto& run : runs) {
    for (const MethodCase& method : run.under_policy ? checked : plain) {
      SCOPED_TRACE(std::string(method.name) + ", " + run.what);
      const std::string name = UniqueName("hop");
      ASSERT_TRUE(StoreFixtureFile(name, "served " + name));
      const std::string path = std::string(method.verb) == "POST" ? "/echo?" + name : "/file/" + name + "?x=1";
      const std::string hop = run.listed_hop ? FixtureUrl(path) : OtherOriginUrl(path);
      const std::string url = FixtureUrl(RedirectPath(302, hop) + "&" + name);
      const std::string target = TempDir() + UniqueName("kept") + ".txt";
      ASSERT_TRUE(WriteBytes(target, kBefore));
      const std::set<std::string> copies = DownloadedCopies();
      ClearLog();
      const HRESULT result = method.call(url, target);
      const bool opens = std::string(method.name).compare(0, 4, "Open") == 0;
      const bool wrote = opens ? DownloadedCopies() != copies : FileText(target) != kBefore;
      // Which server saw which request: the redirect at the listed origin, then the hop or nothing.
      const std::vector<FixtureRequest> seen = FixtureRequests(name);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen[0].host, FixtureUrl("").substr(7));
      const std::vector<std::string> logged = Logged();
      if (run.under_policy && !run.listed_hop) {
        EXPECT_EQ(result, method.failed);
        EXPECT_EQ(seen.size(), 1u) << "the unlisted origin was asked";
        EXPECT_FALSE(wrote);
        EXPECT_EQ(FileText(target), kBefore);
        EXPECT_EQ(logged, std::vector<std::string>{"SitePolicy -- server not allowed, Origin: " + OtherOriginUrl("")});
      } else {
        EXPECT_EQ(result, S_OK);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].host, hop.substr(7, hop.find('/', 7) - 7));
        EXPECT_TRUE(wrote);
        for (const std::string& line : logged) EXPECT_EQ(line.find("SitePolicy"), std::string::npos) << line;
      }
      RemoveFile(target);
    }
  }
  ole->Close(OLECLOSE_NOSAVE);
  ole->SetClientSite(nullptr);
}

}  // namespace
}  // namespace talvex::test
