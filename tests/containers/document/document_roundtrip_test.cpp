// The document round trip in the project's test container: the page's control opens a server
// document with its property file, the stand-in word processor edits, uploads and signals, and
// the page's event sink hears ExcuteFinish or ExcuteCancel from the other process.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/containers/document/document_world.h"
#include "tests/support/com_scope.h"
#include "tests/support/dialog_user.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/test_env.h"
#include "tests/support/time_stem.h"
#include "win/automation.h"

namespace talvex::test {
namespace {

constexpr DISPID kExcuteFinish = 1;
constexpr DISPID kExcuteCancel = 2;
const RECT kControlRect = {10, 10, 210, 110};

HRESULT CallOpen(IUnknown* control, const wchar_t* method, const std::string& first, const std::string& second) {
  return InvokeWithTexts(Query<IDispatch>(control, IID_IDispatch).get(), method, {first, second});
}

HRESULT PostFromThisProcess(const wchar_t* method) {
  win::com_ptr<IDispatch> file;
  HRESULT hr = CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, file.put_void());
  return SUCCEEDED(hr) ? InvokeByName(file.get(), method, nullptr, 0) : hr;
}

// A page: a host window, the control sited in it, and an event sink connected.
struct Page {
  explicit Page(const char* name)
      : host(CreateHostWindow()), site(SiteKind::kInPlace, host.get(), kControlRect), sink(name, journal) {
    control = CreateControl(kWordCtrl);
    auto ole = Query<IOleObject>(control.get(), IID_IOleObject);
    if (ole) ole->SetClientSite(&site);
    cookie = Connect(control.get(), DIID__IQuorWordCtrlEvents, &sink);
  }
  ~Page() {
    Disconnect(control.get(), DIID__IQuorWordCtrlEvents, cookie);
    auto ole = Query<IOleObject>(control.get(), IID_IOleObject);
    if (ole) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
    }
  }
  HWND ControlWindow() {
    HWND window = nullptr;
    auto ole_window = Query<IOleWindow>(control.get(), IID_IOleWindow);
    if (ole_window) ole_window->GetWindow(&window);
    return window;
  }

  win::unique_hwnd host;
  TestSite site;
  std::vector<EventCall> journal;
  EventSink sink;
  win::com_ptr<IUnknown> control;
  DWORD cookie = 0;
};

// For a failed wait: how far the stand-in got, if it was started at all.
std::string RecordText(const DocumentWorld& world) {
  return "the stand-in's record: " + ::testing::PrintToString(world.StandInRecord());
}

class DocumentRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.result()));
    DeleteActiveXWindow();
    if (IsSpreadsheetVariant()) {
      world_.AssociateDocumentTypes();
    } else {
      world_.InstallWordProcessor();
    }
    world_.ServeDocument(std::string("doc\0body\xFF", 9), "<property id=\"7\"/>");
  }

  ComScope com_{true};
  DocumentWorld world_;
};

TEST_F(DocumentRoundTrip, FinishAndCancelReachThePageFromTheWordProcessor) {
  Page page("page");
  const std::string upload = UniqueName("upload");
  world_.Instruct("finish", FixtureUrl("/echo?" + upload));

  ASSERT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);

  // Both files were fetched once, with the same time stem appended to the page's query.
  const auto document_requests = FixtureRequests(world_.document_name());
  const auto property_requests = FixtureRequests(world_.property_name());
  ASSERT_EQ(document_requests.size(), 1u);
  ASSERT_EQ(property_requests.size(), 1u);
  const std::string stem = StemOf(document_requests[0].path);
  ASSERT_FALSE(stem.empty()) << document_requests[0].path;
  EXPECT_EQ(stem.find_first_not_of("0123456789abcdef"), std::string::npos) << stem;
  EXPECT_EQ(document_requests[0].path, "/file/" + world_.document_name() + "?id=7&time=" + stem);
  EXPECT_EQ(property_requests[0].path, "/file/" + world_.property_name() + "?id=7&time=" + stem);
  const std::string document_path = TempDir() + stem + ".doc";
  std::string bytes;
  ASSERT_TRUE(ReadBytes(document_path, bytes));
  EXPECT_EQ(bytes, world_.document_bytes());
  ASSERT_TRUE(ReadBytes(TempDir() + stem + ".xml", bytes));
  EXPECT_EQ(bytes, "<property id=\"7\"/>");

  // "ActiveXWindow" names the control's notification window, a child of the page's window.
  const HWND notification = page.ControlWindow();
  ASSERT_NE(notification, nullptr);
  EXPECT_EQ(ReadActiveXWindow(), static_cast<long long>(reinterpret_cast<UINT_PTR>(notification)));
  EXPECT_EQ(::GetParent(notification), page.host.get());
  RECT rect;
  ::GetWindowRect(notification, &rect);
  EXPECT_EQ(rect.right - rect.left, 0) << "not drawn yet: zero size";

  ASSERT_TRUE(world_.WaitForStandIn(1, 30000)) << RecordText(world_);
  Pump(5000, [&] { return !page.journal.empty(); });
  EXPECT_EQ(Fired(page.journal), std::vector<DISPID>({kExcuteFinish}));

  // The word processor got the document path as one quoted argument, sent it back and signalled.
  const std::vector<std::string> record = world_.StandInRecord();
  ASSERT_GE(record.size(), 4u);
  const std::string quoted = "\"" + document_path + "\"";
  EXPECT_EQ(record[0], "\"" + world_.standin_path() + "\" " + quoted);
  EXPECT_EQ(record[1], "UploadFile 0x00000000");
  EXPECT_EQ(record[2], "PostMsg 0x00000000");
  EXPECT_EQ(world_.StandInShowCommands(), std::vector<int>{SW_SHOWMAXIMIZED}) << "started maximised";
  const auto uploads = FixtureRequests(upload);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].method, "POST");
  EXPECT_EQ(uploads[0].sha256, Sha256Hex(world_.document_bytes()));

  // A second document on the same page: no second window, and the cancel comes through too.
  world_.Instruct("cancel");
  ASSERT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  EXPECT_EQ(page.ControlWindow(), notification);
  ASSERT_TRUE(world_.WaitForStandIn(2, 30000)) << RecordText(world_);
  Pump(5000, [&] { return page.journal.size() >= 2; });
  EXPECT_EQ(Fired(page.journal), std::vector<DISPID>({kExcuteFinish, kExcuteCancel}));
}

TEST_F(DocumentRoundTrip, AControlPublishesItsWindowOnceAndTheLastWriterHears) {
  Page first("first");
  Page second("second");
  ASSERT_EQ(CallOpen(first.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  const long long first_window = ReadActiveXWindow();
  ASSERT_GT(first_window, 0);
  ASSERT_EQ(CallOpen(second.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  const long long second_window = ReadActiveXWindow();
  EXPECT_NE(second_window, first_window);

  // The first control opens again: it does not take the value back.
  ASSERT_EQ(CallOpen(first.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  EXPECT_EQ(ReadActiveXWindow(), second_window);

  ASSERT_EQ(PostFromThisProcess(L"PostMsg"), S_OK);
  ASSERT_EQ(PostFromThisProcess(L"PostCancelMsg"), S_OK);
  Pump(3000, [&] { return second.journal.size() >= 2; });
  EXPECT_EQ(Fired(second.journal), std::vector<DISPID>({kExcuteFinish, kExcuteCancel}));
  EXPECT_TRUE(first.journal.empty());
  world_.WaitForStandIn(3, 30000);
}

TEST_F(DocumentRoundTrip, AControlWithoutClientSiteFetchesNothing) {
  win::com_ptr<IUnknown> control = CreateControl(kWordCtrl);
  EXPECT_EQ(CallOpen(control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), E_UNEXPECTED);
  EXPECT_TRUE(FixtureRequests(world_.document_name()).empty());
  EXPECT_EQ(ReadActiveXWindow(), -1);
}

TEST_F(DocumentRoundTrip, TooLongAUrlIsRefusedBeforeAnythingIsFetched) {
  Page page("page");
  // With "&time=" and the stem the document URL passes 259 characters.
  const std::string long_url = world_.document_url() + "&pad=" + std::string(240, 'x');
  EXPECT_EQ(CallOpen(page.control.get(), L"OpenDocument", long_url, world_.property_url()), E_UNEXPECTED);
  EXPECT_TRUE(FixtureRequests(world_.document_name()).empty());
  EXPECT_TRUE(FixtureRequests(world_.property_name()).empty());
}

// At the exact limit, with the stem's length held steady: a document or property URL whose
// download URL (with "&time=" and the stem) is 259 characters, 260 bytes with the terminating zero,
// or 1023 for OpenExcel, is fetched; one more is refused before anything is fetched.
TEST_F(DocumentRoundTrip, UrlsAtTheirExactLimitAreFetchedAndOneByteMoreIsRefused) {
  const struct {
    const wchar_t* method;
    bool spreadsheet_only;
    bool document;  // else the property file's URL
    size_t characters;
    bool fetched;
  } cases[] = {
      {L"OpenDocument", false, true, 259, true},
      {L"OpenDocument", false, true, 260, false},
      {L"OpenDocument", false, false, 259, true},
      {L"OpenDocument", false, false, 260, false},
      {L"OpenExcel", true, true, 1023, true},
      {L"OpenExcel", true, true, 1024, false},
  };
  Page page("page");
  const size_t server = FixtureUrl("").size();
  size_t starts = 0;
  for (const auto& c : cases) {
    if (c.spreadsheet_only && !IsSpreadsheetVariant()) continue;
    SCOPED_TRACE(::testing::Message() << (c.document ? "document" : "property") << " URL of " << c.characters);
    const auto padded = [&](const std::string& url, size_t stem) {
      const size_t length = c.characters - 6 - stem;
      return url + "&pad=" + std::string(length - url.size() - 5, 'x');
    };
    HRESULT hr = E_FAIL;
    std::vector<FixtureRequest> requests;
    ASSERT_TRUE(WithSteadyStemLength([&](size_t stem) {
      world_.ServeDocument("document at the limit", "<property/>");
      const std::string document = c.document ? padded(world_.document_url(), stem) : world_.document_url();
      const std::string property = c.document ? world_.property_url() : padded(world_.property_url(), stem);
      hr = CallOpen(page.control.get(), c.method, document, property);
      if (hr == S_OK) ++starts;
      requests = FixtureRequests(c.document ? world_.document_name() : world_.property_name());
    })) << "the stem's length kept changing";
    if (c.fetched) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(server + requests[0].path.size(), c.characters);
    } else {
      EXPECT_EQ(hr, E_UNEXPECTED);
      EXPECT_TRUE(requests.empty());
      EXPECT_TRUE(FixtureRequests(world_.document_name()).empty()) << "nothing is fetched";
      EXPECT_TRUE(FixtureRequests(world_.property_name()).empty()) << "nothing is fetched";
    }
  }
  EXPECT_TRUE(world_.WaitForStandIn(starts, 30000)) << RecordText(world_);
}

// A folder below `base` whose path, with its trailing backslash, is `length` characters long.
std::string FolderOfLength(const std::string& base, size_t length) {
  std::string folder = base;
  while (length - folder.size() > 101) {
    folder += std::string(99, 'd') + "\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
  }
  folder += std::string(length - folder.size() - 1, 'e') + "\\";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// The local paths (temporary folder, stem, ".doc" or ".xml") at the exact limit: 259 characters,
// 260 bytes with the terminating zero, are fetched; one more is refused before any request.
TEST_F(DocumentRoundTrip, LocalPathsAtTheirExactLimitAreFetchedAndOneByteMoreIsRefused) {
  const std::string base = TempDir();
  Page page("page");
  for (size_t characters : {size_t(259), size_t(260)}) {
    SCOPED_TRACE(::testing::Message() << "local paths of " << characters);
    HRESULT hr = E_FAIL;
    std::vector<FixtureRequest> requests;
    ASSERT_TRUE(WithSteadyStemLength([&](size_t stem) {
      const std::string folder = FolderOfLength(base, characters - stem - 4);
      ::SetEnvironmentVariableA("TMP", folder.c_str());
      ::SetEnvironmentVariableA("TEMP", folder.c_str());
      world_.ServeDocument("document at the limit", "<property/>");
      hr = CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url());
      requests = FixtureRequests(world_.document_name());
      ::SetEnvironmentVariableA("TMP", base.c_str());
      ::SetEnvironmentVariableA("TEMP", base.c_str());
    })) << "the stem's length kept changing";
    if (characters == 259) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(FixtureRequests(world_.property_name()).size(), 1u);
      // The URL-file build starts the word processor with it; this platform's shell cannot open a
      // document of that length through an association.
      if (!IsSpreadsheetVariant()) {
        EXPECT_TRUE(world_.WaitForStandIn(1, 30000)) << RecordText(world_);
      }
    } else {
      EXPECT_EQ(hr, E_UNEXPECTED);
      EXPECT_TRUE(requests.empty());
      EXPECT_TRUE(FixtureRequests(world_.property_name()).empty());
    }
  }
}

TEST_F(DocumentRoundTrip, AFailedPropertyDownloadLeavesTheDocumentUnopened) {
  Page page("page");
  EXPECT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), FixtureUrl("/status/404?id=7")),
            E_UNEXPECTED);
  const auto requests = FixtureRequests(world_.document_name());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(FileExists(TempDir() + StemOf(requests[0].path) + ".doc"));
  EXPECT_FALSE(world_.WaitForStandIn(1, 1500)) << "the word processor was started";
}

TEST_F(DocumentRoundTrip, ATemporaryFolderWithABlankReachesTheWordProcessorAsOneArgument) {
  const std::string folder = TempDir() + "sp ace " + UniqueName("t") + "\\";
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  ::SetEnvironmentVariableA("TMP", folder.c_str());
  ::SetEnvironmentVariableA("TEMP", folder.c_str());
  Page page("page");
  const std::string upload = UniqueName("upload");
  world_.Instruct("finish", FixtureUrl("/echo?" + upload));
  ASSERT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  ASSERT_TRUE(world_.WaitForStandIn(1, 30000)) << RecordText(world_);
  const std::vector<std::string> record = world_.StandInRecord();
  ASSERT_GE(record.size(), 2u);
  EXPECT_NE(record[0].find("\"" + folder), std::string::npos) << record[0];
  EXPECT_EQ(record[1], "UploadFile 0x00000000");
  const auto uploads = FixtureRequests(upload);
  ASSERT_EQ(uploads.size(), 1u) << "the stand-in found the document by its one argument";
  EXPECT_EQ(uploads[0].sha256, Sha256Hex(world_.document_bytes()));
  Pump(3000, [&] { return !page.journal.empty(); });
}

// The missing-word-processor box, watched for from a second thread and closed: its text, its
// owner, and how many of the world's files had been fetched when it came.
class MissingWordBox {
 public:
  explicit MissingWordBox(const DocumentWorld& world)
      : thread_([this, &world] {
          for (int i = 0; i < 300; ++i) {
            HWND box = ::FindWindowW(L"#32770", L"\u6253\u5F00\u516C\u6587");
            if (box) {
              wchar_t buffer[256] = {};
              ::GetDlgItemTextW(box, 0xFFFF, buffer, 256);
              text = buffer;
              owner = ::GetWindow(box, GW_OWNER);
              fetched_before_box =
                  FixtureRequests(world.document_name()).size() + FixtureRequests(world.property_name()).size();
              ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
              return;
            }
            ::Sleep(50);
          }
        }) {}
  ~MissingWordBox() { Finish(); }
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

  std::wstring text;
  HWND owner = nullptr;
  size_t fetched_before_box = 0;

 private:
  std::thread thread_;
};

const wchar_t kMissingWordText[] =
    L"\u672C\u7CFB\u7EDF\u4E2D\u516C\u6587\u53EA\u80FD\u7528Microsoft Word \u6253\u5F00"
    L"\uFF0C\u8BF7\u5B89\u88C5Microsoft Word\u540E\u91CD\u8BD5\uFF01";

// URL-file build only: a missing word processor is reported after both downloads.
TEST_F(DocumentRoundTrip, AMissingWordProcessorIsReportedAndTheCallSucceeds) {
  if (IsSpreadsheetVariant()) GTEST_SKIP() << "the spreadsheet build opens through the association";
  world_.RemoveWordProcessor();
  Page page("page");
  MissingWordBox box(world_);
  DialogGuard guard;  // a box the closer does not find must not hold the call
  const HRESULT hr = CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url());
  box.Finish();
  guard.Stop();
  EXPECT_FALSE(guard.fired()) << "the message box stayed open until the bound";
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(box.text, kMissingWordText);
  EXPECT_EQ(box.fetched_before_box, 2u);
  EXPECT_EQ(box.owner, page.host.get()) << "owned by the control's window (its top-level window)";
}

// The page's current folder and search path, put back as found.
class SavedProcessFolders {
 public:
  SavedProcessFolders() {
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    folder_ = folder;
    std::vector<char> path(32768, '\0');
    ::GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size()));
    path_ = path.data();
  }
  ~SavedProcessFolders() {
    ::SetCurrentDirectoryA(folder_.c_str());
    ::SetEnvironmentVariableA("PATH", path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// URL-file build only: a "winword.exe" in the page's current folder never runs. The registered
// word processor is started by its full path, and a registration that is not absolute (drive-relative
// "C:winword.exe" names the drive's current folder) is not taken; the search path is searched without
// its empty and relative entries, which name the current folder too; without either the box reports
// the word processor missing.
TEST_F(DocumentRoundTrip, AWordProcessorPlantedInThePagesCurrentFolderNeverRuns) {
  if (IsSpreadsheetVariant()) GTEST_SKIP() << "the spreadsheet build opens through the association";
  const std::string planted_folder = MakeTempFolder("planted");
  const std::string planted = planted_folder + "\\winword.exe";
  ASSERT_TRUE(::CopyFileA(world_.standin_path().c_str(), planted.c_str(), FALSE));
  SavedProcessFolders saved;
  ASSERT_TRUE(::SetCurrentDirectoryA(planted_folder.c_str()));
  const std::string registered = "\"" + world_.standin_path() + "\" ";
  std::string standin_folder = world_.standin_path();
  standin_folder.erase(standin_folder.rfind('\\'));
  const std::string drive_relative = planted_folder.substr(0, 2) + "winword.exe";  // "C:winword.exe"

  const struct {
    const char* name;
    std::string app_path;  // empty: none registered
    std::string search_path;
  } rounds[] = {
      {"App Paths", world_.standin_path(), saved.path()},
      {"search path", "", saved.path() + ";" + standin_folder},
      {"search path after an empty and relative entries", "", ";.;.\\;" + saved.path() + ";" + standin_folder},
      {"drive-relative App Paths", drive_relative, saved.path() + ";" + standin_folder},
  };
  Page page("page");
  size_t starts = 0;
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.name);
    world_.RemoveWordProcessor();
    if (!round.app_path.empty()) world_.RegisterWordProcessorAs(round.app_path);
    ::SetEnvironmentVariableA("PATH", round.search_path.c_str());
    ASSERT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
    ASSERT_TRUE(world_.WaitForStandIn(++starts, 30000)) << RecordText(world_);
    const std::vector<std::string> record = world_.StandInRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), "done");
    // Told to do nothing, each start records its command line, its show command and "done".
    ASSERT_EQ(record.size(), 3 * starts);
    EXPECT_EQ(record[record.size() - 3].compare(0, registered.size(), registered), 0)
        << "started: " << record[record.size() - 3];
  }

  world_.RemoveWordProcessor();
  ::SetEnvironmentVariableA("PATH", saved.path().c_str());
  MissingWordBox box(world_);
  EXPECT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  box.Finish();
  EXPECT_EQ(box.text, kMissingWordText);
  EXPECT_EQ(world_.StandInRecord().size(), 3u * starts) << "only the stand-in's starts recorded, the planted one never";
  RemoveFile(planted);
  ::RemoveDirectoryA(planted_folder.c_str());
}

// Spreadsheet build only: documents and spreadsheets open through their associations.
TEST_F(DocumentRoundTrip, TheSpreadsheetBuildOpensThroughTheAssociation) {
  if (!IsSpreadsheetVariant()) GTEST_SKIP() << "the URL-file build starts the word processor";
  Page page("page");
  ASSERT_EQ(CallOpen(page.control.get(), L"OpenDocument", world_.document_url(), world_.property_url()), S_OK);
  // Up to 1024 bytes of URL are accepted for spreadsheets.
  const std::string long_url = world_.document_url() + "&pad=" + std::string(600, 'x');
  ASSERT_EQ(CallOpen(page.control.get(), L"OpenExcel", long_url, world_.property_url()), S_OK);
  ASSERT_TRUE(world_.WaitForStandIn(2, 30000)) << RecordText(world_);
  const auto requests = FixtureRequests(world_.document_name());
  ASSERT_EQ(requests.size(), 2u);
  const std::vector<std::string> record = world_.StandInRecord();
  std::vector<std::string> starts;
  for (const std::string& line : record) {
    if (line.find(world_.standin_path()) != std::string::npos) starts.push_back(line);
  }
  ASSERT_EQ(starts.size(), 2u);
  const std::string doc = "\"" + TempDir() + StemOf(requests[0].path) + ".doc\"";
  const std::string xls = "\"" + TempDir() + StemOf(requests[1].path) + ".xls\"";
  EXPECT_TRUE(starts[0].find(doc) != std::string::npos || starts[1].find(doc) != std::string::npos) << doc;
  EXPECT_TRUE(starts[0].find(xls) != std::string::npos || starts[1].find(xls) != std::string::npos) << xls;
  EXPECT_TRUE(FileExists(TempDir() + StemOf(requests[1].path) + ".xml"));
  EXPECT_EQ(world_.StandInShowCommands(), (std::vector<int>{SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED}))
      << "both started maximised";
}

}  // namespace
}  // namespace talvex::test
