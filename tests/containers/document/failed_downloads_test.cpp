// Every method that downloads, against a server that closes without answering, one that cuts
// its body short and a URL that is not the web's: each fails the way the method reports a failed
// download, logs the step that met it, and writes nothing (an existing file keeps its bytes).
#include <windows.h>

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
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "win/com_ptr.h"

namespace talvex::test {
namespace {

const RECT kControlRect = {10, 10, 210, 110};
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
  HRESULT SaveAs(const std::string& url, const std::string& target) {
    const HWND owner = ::GetActiveWindow();  // the page's window, when it is active
    DialogUser user([&](DialogUser& u) {
      HWND dialog = WaitForDialog(owner);
      u.Expect(dialog != nullptr, "no dialog appeared");
      if (!dialog) return;
      Press(dialog, IDOK);
      if (HWND prompt = u.Prompt(dialog)) return Press(prompt, kYes);
      Press(dialog, IDCANCEL);
    });
    const HRESULT result = Call(file_control_.get(), L"SaveFileDialog", {url, target});
    user.Finish();
    EXPECT_EQ(user.failure(), "");
    return result;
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

  using Method = std::function<HRESULT(const std::string& url, const std::string& target)>;
  struct MethodCase {
    const char* name;
    const char* verb;
    HRESULT failed;  // what the method answers for a failed download
    Method call;
  };
  std::vector<MethodCase> methods = {
      {"DownloadFile", "GET", S_OK,
       [&](const std::string& url, const std::string& target) {
         return Call(file_control_.get(), L"DownloadFile", {url, target});
       }},
      {"UploadFile", "POST", S_OK,
       [&](const std::string& url, const std::string& target) {
         return Call(file_control_.get(), L"UploadFile", {url, upload_, target});
       }},
      {"UploadInfo", "POST", S_OK,
       [&](const std::string& url, const std::string& target) {
         return Call(file_control_.get(), L"UploadInfo", {url, "info text", target});
       }},
      {"SaveFileDialog", "GET", E_UNEXPECTED,
       [&](const std::string& url, const std::string& target) { return SaveAs(url, target); }},
      {"OpenDocument", "GET", E_UNEXPECTED,
       [&](const std::string& url, const std::string&) {
         return Call(word_control_.get(), L"OpenDocument", {url, world_.property_url()});
       }},
  };
  if (IsSpreadsheetVariant()) {
    methods.push_back({"OpenExcel", "GET", E_UNEXPECTED, [&](const std::string& url, const std::string&) {
                         return Call(word_control_.get(), L"OpenExcel", {url, world_.property_url()});
                       }});
  } else {
    methods.push_back({"OpenURLFile", "GET", E_UNEXPECTED, [&](const std::string& url, const std::string&) {
                         return Call(word_control_.get(), L"OpenURLFile", {url, ".doc"});
                       }});
  }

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

}  // namespace
}  // namespace talvex::test
