// OpenURLFile of the URL-file build through the document control created by its ProgID and called
// by name, as a page script would: the time query the fixture server receives, the refusals made
// before anything is fetched, downloaded code that is never opened, the association, and the save
// dialog when no application is associated. The control has no client site throughout.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/com_scope.h"
#include "tests/support/dialog_user.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/saved_registry_key.h"
#include "tests/support/standin.h"
#include "tests/support/test_env.h"
#include "tests/support/time_stem.h"
#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

const char kProductKey[] = "Software\\Brastel\\Corvina";
// Types this prefix associates with nothing, and one the test associates with the stand-in.
const char kUnassociated[] = ".tvxnone";
const char kAssociated[] = ".zzqq";
const char kAssociatedClass[] = "talvex.zzqq";
// A type that runs code, associated with the stand-in only to show that it is never started.
const char kDangerous[] = ".wsf";
const char kDangerousClass[] = "talvex.wsf";
const DWORD kPatienceMs = 20000;

// Save dialog items (Explorer style).
const int kNameField = 0x47C;
const int kTypeList = 0x470;
const int kYes = 6;
// "保存" and "所有文件(*.*)"
const wchar_t kSaveTitle[] = L"\u4FDD\u5B58";
const wchar_t kAllFiles[] = L"\u6240\u6709\u6587\u4EF6(*.*)";

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%lx", static_cast<unsigned long>(value));
  return text;
}

ULONGLONG Ticks(const FILETIME& time) { return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Whether `stem` is the system time between `before` and `after` written as "%0x%0x".
bool IsTimeStem(const std::string& stem, const FILETIME& before, const FILETIME& after) {
  if (stem.empty() || stem.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  for (const FILETIME* bound : {&before, &after}) {
    const std::string high = Hex(bound->dwHighDateTime);
    if (stem.compare(0, high.size(), high) != 0 || stem.size() == high.size() || stem.size() > high.size() + 8) continue;
    const ULONGLONG low = std::stoull(stem.substr(high.size()), nullptr, 16);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(bound->dwHighDateTime) << 32) | low;
    if (Ticks(before) <= ticks && ticks <= Ticks(after)) return true;
  }
  return false;
}

std::string StemAfterTimeQuery(const std::string& path) {
  const std::string::size_type at = path.rfind("time=");
  return at == std::string::npos ? std::string() : path.substr(at + 5);
}

std::string FileText(const std::string& path) {
  std::string bytes;
  return ReadBytes(path, bytes) ? bytes : "<no file>";
}

bool KeyExists(HKEY root, const std::string& key) {
  win::unique_hkey k;
  return ::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
}

void SetDefaultValue(HKEY root, const std::string& key, const std::string& value) {
  SetRegistryValue(root, key, "", REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// An association made where this platform's shell looks (HKCR only) and removed at the end. It
// refuses to replace one that exists.
class TemporaryAssociation {
 public:
  TemporaryAssociation(std::string extension, std::string file_class, const std::string& command)
      : extension_(std::move(extension)), class_(std::move(file_class)) {
    ok_ = !KeyExists(HKEY_CLASSES_ROOT, extension_) && !KeyExists(HKEY_CLASSES_ROOT, class_);
    if (!ok_) return;
    SetDefaultValue(HKEY_CLASSES_ROOT, extension_, class_);
    SetDefaultValue(HKEY_CLASSES_ROOT, class_ + "\\shell\\open\\command", command);
  }
  ~TemporaryAssociation() {
    if (!ok_) return;
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, extension_.c_str());
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, class_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string extension_;
  std::string class_;
  bool ok_ = false;
};

std::string StandInCommand() { return "\"" + StandIn::Path() + "\" \"%1\""; }

class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(com_.result(), S_OK);
    ASSERT_EQ(CreateByProgId(L"Talvex.QuorWordCtrl", IID_IDispatch, control_.put_void()), S_OK);
    ASSERT_TRUE(association_.ok()) << kAssociated << " is associated already in this prefix";
    ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kUnassociated)) << kUnassociated << " is associated in this prefix";
  }

  void TearDown() override {
    for (const std::string& path : downloads_) RemoveFile(path);
  }

  HRESULT Call(const wchar_t* method, const std::string& first, const std::string& second) {
    return InvokeWithTexts(control_.get(), method, {first, second});
  }

  // What one OpenURLFile call did, as seen from outside the library.
  struct Outcome {
    HRESULT result = E_FAIL;
    std::vector<FixtureRequest> requests;  // for the served name
    std::string stem;                      // from the time query of the first request
    bool stem_is_time = false;
    std::string local_path;  // <temp><stem><extension>
  };

  // Serves `bytes` under a fresh name, then calls OpenURLFile with the URL that `url_of` makes
  // from that name's path; `user` plays the save dialog when given.
  Outcome Open(const std::string& bytes, const std::function<std::string(const std::string&)>& url_of,
               const std::string& extension, std::function<void(DialogUser&)> user = nullptr) {
    const std::string name = UniqueName("openurl");
    EXPECT_TRUE(StoreFixtureFile(name, bytes));
    Outcome outcome;
    FILETIME before, after;
    ::GetSystemTimeAsFileTime(&before);
    if (user) {
      DialogUser dialog_user(user);
      outcome.result = Call(L"OpenURLFile", url_of("/file/" + name), extension);
      dialog_user.Finish();
      user_failure_ = dialog_user.failure();
    } else {
      // Nothing is shown without a user: a dialog that still stands after a few seconds is a fault.
      DialogGuard guard(5000);
      outcome.result = Call(L"OpenURLFile", url_of("/file/" + name), extension);
      guard.Stop();
      if (guard.fired()) ADD_FAILURE() << "a dialog came up unasked and was cancelled at the bound";
    }
    ::GetSystemTimeAsFileTime(&after);
    outcome.requests = FixtureRequests("/file/" + name);
    if (!outcome.requests.empty()) {
      outcome.stem = StemAfterTimeQuery(outcome.requests[0].path);
      outcome.stem_is_time = IsTimeStem(outcome.stem, before, after);
      outcome.local_path = TempDir() + outcome.stem + extension;
      downloads_.push_back(outcome.local_path);
    }
    return outcome;
  }

  Outcome Open(const std::string& bytes, const std::string& extension,
               std::function<void(DialogUser&)> user = nullptr) {
    return Open(bytes, [](const std::string& path) { return FixtureUrl(path); }, extension, user);
  }

  // Whether the stand-in was started with `path` as its one quoted argument.
  bool StartedWith(const std::string& path) const {
    for (const std::string& line : standin_.Record()) {
      if (line.find("\"" + path + "\"") != std::string::npos) return true;
    }
    return false;
  }

  // Waits until the stand-in has finished `starts` times in all.
  bool WaitForStandIn(size_t starts) {
    const DWORD start = ::GetTickCount();
    while (standin_.Finished() < starts) {
      if (::GetTickCount() - start > kPatienceMs) return false;
      ::Sleep(20);
    }
    return true;
  }

  ComScope com_;
  StandIn standin_;
  TemporaryAssociation association_{kAssociated, kAssociatedClass, StandInCommand()};
  win::com_ptr<IDispatch> control_;
  std::vector<std::string> downloads_;
  std::string user_failure_ = "not run";
};

using OpenUrlQuery = OpenUrl;
using OpenUrlRefusal = OpenUrl;
using OpenUrlWithoutSite = OpenUrl;

// The platform's dialog remembers the last folder per program; that memory is put back too.
class OpenUrlSaveDialog : public OpenUrl {
 protected:
  SavedRegistryKey dialog_memory_{HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32"};
  SavedRegistryKey last_visited_{HKEY_CURRENT_USER,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\LastVisitedMRU"};
};

TEST_F(OpenUrlQuery, TheTimeQueryIsJoinedAndTheFileOpensThroughItsAssociation) {
  const struct {
    const char* query;  // what the page's URL carries after the path
    const char* sent;   // what the server must see after the path, up to the stem
  } cases[] = {
      {"", "?time="},
      {"?f=a.pdf", "?f=a.pdf&time="},
      {"?", "?&time="},
      {"?a=1&b=2", "?a=1&b=2&time="},
  };
  size_t starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("query '") + c.query + "'");
    const std::string bytes = std::string("document body\0\xff", 15) + c.query;
    std::string path;
    const Outcome out = Open(bytes, [&](const std::string& p) { return FixtureUrl((path = p) + c.query); }, kAssociated);
    EXPECT_EQ(out.result, S_OK);
    ASSERT_EQ(out.requests.size(), 1u);
    EXPECT_EQ(out.requests[0].method, "GET");
    EXPECT_EQ(out.requests[0].path, path + c.sent + out.stem);
    EXPECT_TRUE(out.stem_is_time) << "stem '" << out.stem << "' is not the call's system time as %0x%0x";
    EXPECT_EQ(FileText(out.local_path), bytes);
    ASSERT_TRUE(WaitForStandIn(++starts)) << "the associated application was not started";
    EXPECT_TRUE(StartedWith(out.local_path)) << out.local_path;
  }
  EXPECT_EQ(standin_.ShowCommands(), std::vector<int>(starts, SW_SHOWMAXIMIZED)) << "started maximised";
}

TEST_F(OpenUrlRefusal, PathCharactersInTheExtensionAreRefusedBeforeAnyRequest) {
  for (const char* extension : {"\\x.pdf", ".pdf\\", "/x.pdf", ".pdf/", ":x", ".pdf:stream", "..\\..\\evil.zzqq",
                                "C:.zzqq", "../x.zzqq"}) {
    const Outcome out = Open("must not be fetched", extension);
    EXPECT_EQ(out.result, E_UNEXPECTED) << extension;
    EXPECT_TRUE(out.requests.empty()) << extension << ": the server was asked " << out.requests.size() << " times";
  }
  EXPECT_EQ(standin_.Finished(), 0u);
}

// A page's URL for a served path, padded with a query to `length` characters in all.
std::function<std::string(const std::string&)> PaddedUrl(size_t length) {
  return [length](const std::string& path) {
    std::string url = FixtureUrl(path) + "?pad=";
    return url + std::string(length > url.size() ? length - url.size() : 0, 'p');
  };
}

// ".<a...>.zzqq", `length` characters in all: of the associated type, so that no save dialog comes.
std::string AssociatedExtension(size_t length) { return "." + std::string(length - 6, 'a') + kAssociated; }

// A URL with its time query, and the local path, must fit in 260 bytes with the terminating
// zero; a stem is 8 to 15 hexadecimal digits for any time of this century.
TEST_F(OpenUrlRefusal, TextsBeyondTheirLimitsAreRefusedBeforeAnyRequestAndNeverCut) {
  const size_t folder = TempDir().size();
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> url;
    std::string extension;
    bool fits;
    bool opens;  // this platform's shell answers 2 for a local path of 259 characters
  } cases[] = {
      {"URL that fits with any stem", PaddedUrl(260 - 1 - 6 - 15), kAssociated, true, true},
      {"URL too long with any stem", PaddedUrl(260 - 6 - 8), kAssociated, false, false},
      {"URL far too long", PaddedUrl(1000), kAssociated, false, false},
      {"local path that fits with any stem", PaddedUrl(0), AssociatedExtension(260 - 1 - folder - 15), true, false},
      {"local path too long with any stem", PaddedUrl(0), AssociatedExtension(260 - folder - 8), false, false},
  };
  size_t starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = Open("long names", c.url, c.extension);
    if (c.fits) {
      EXPECT_EQ(out.result, S_OK);
      ASSERT_EQ(out.requests.size(), 1u);
      EXPECT_EQ(FileText(out.local_path), "long names");
      if (c.opens) {
        EXPECT_TRUE(WaitForStandIn(++starts));
      }
    } else {
      EXPECT_EQ(out.result, E_UNEXPECTED);
      EXPECT_TRUE(out.requests.empty()) << "the server was asked " << out.requests[0].path;
    }
  }
}

// At the exact limit, with the stem's length held steady: a URL with its time query, or a local
// path, of 259 characters (260 bytes with the terminating zero) is fetched; one more is refused
// before any request.
TEST_F(OpenUrlRefusal, TextsAtTheirExactLimitAreFetchedAndOneByteMoreIsRefused) {
  const size_t folder = TempDir().size();
  const size_t server = FixtureUrl("").size();
  const struct {
    const char* what;
    bool url;  // else the local path
    size_t characters;
    bool fetched;
  } cases[] = {
      {"URL of 259 characters", true, 259, true},
      {"URL of 260 characters", true, 260, false},
      {"local path of 259 characters", false, 259, true},
      {"local path of 260 characters", false, 260, false},
  };
  size_t opened = 0;  // the stand-in starts for a short local path of the associated type
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out;
    ASSERT_TRUE(WithSteadyStemLength([&](size_t stem) {
      if (c.url) {
        out = Open("at the limit", PaddedUrl(c.characters - 6 - stem), kAssociated);
        if (out.result == S_OK) ++opened;
      } else {
        out = Open("at the limit", PaddedUrl(0), AssociatedExtension(c.characters - folder - stem));
      }
    })) << "the stem's length kept changing";
    if (c.fetched) {
      EXPECT_EQ(out.result, S_OK);
      ASSERT_EQ(out.requests.size(), 1u);
      EXPECT_EQ(c.url ? server + out.requests[0].path.size() : out.local_path.size(), c.characters);
      EXPECT_EQ(FileText(out.local_path), "at the limit");
    } else {
      EXPECT_EQ(out.result, E_UNEXPECTED);
      EXPECT_TRUE(out.requests.empty()) << "the server was asked " << out.requests[0].path;
    }
  }
  EXPECT_TRUE(WaitForStandIn(opened));
}

TEST_F(OpenUrlRefusal, DownloadedCodeIsLeftInTheFolderAndNeverOpened) {
  TemporaryAssociation dangerous(kDangerous, kDangerousClass, StandInCommand());
  ASSERT_TRUE(dangerous.ok()) << kDangerous << " is associated already in this prefix";
  for (const char* extension : {".exe", ".JS", ".vbs. ", ".Bat", ".cmd..", ".hta", ".pdf.exe", kDangerous, ".WSF "}) {
    const std::string bytes = std::string("MZ code ") + extension;
    const Outcome out = Open(bytes, extension);
    EXPECT_EQ(out.result, E_UNEXPECTED) << extension;
    ASSERT_EQ(out.requests.size(), 1u) << extension << ": downloaded first";
    EXPECT_TRUE(out.stem_is_time) << extension;
    EXPECT_EQ(FileText(out.local_path), bytes) << extension << ": the file stays in the temporary folder";
  }
  ::Sleep(500);
  EXPECT_EQ(standin_.Finished(), 0u) << "a program associated with " << kDangerous << " was started";
  EXPECT_TRUE(standin_.Record().empty());

  // The association itself works: the shell starts the stand-in for such a file when asked.
  const std::string probe = TempDir() + UniqueName("probe") + kDangerous;
  ASSERT_TRUE(WriteBytes(probe, "probe"));
  downloads_.push_back(probe);
  EXPECT_GT(reinterpret_cast<INT_PTR>(::ShellExecuteA(nullptr, "Open", probe.c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
            32);
  EXPECT_TRUE(WaitForStandIn(1));
}

TEST_F(OpenUrlRefusal, AFailedDownloadAnswersUnexpectedAndWritesNothing) {
  const std::string missing = UniqueName("missing");
  const std::string failing = UniqueName("failing");
  const struct {
    const char* what;
    std::string url;
    std::string recorded;  // a part of the path that the server records
  } cases[] = {
      {"404", FixtureUrl("/file/" + missing), "/file/" + missing},
      {"500", FixtureUrl("/status/500?" + failing), failing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILETIME before, after;
    ::GetSystemTimeAsFileTime(&before);
    EXPECT_EQ(Call(L"OpenURLFile", c.url, kAssociated), E_UNEXPECTED);
    ::GetSystemTimeAsFileTime(&after);
    const std::vector<FixtureRequest> requests = FixtureRequests(c.recorded);
    ASSERT_EQ(requests.size(), 1u);
    const std::string stem = StemAfterTimeQuery(requests[0].path);
    EXPECT_TRUE(IsTimeStem(stem, before, after)) << requests[0].path;
    EXPECT_FALSE(FileExists(TempDir() + stem + kAssociated));
  }
  ::Sleep(300);
  EXPECT_EQ(standin_.Finished(), 0u);
}

// The save dialog's target: "%s%s" with the extension only when the chosen name has no "."
// anywhere, a folder's dot included.
TEST_F(OpenUrlSaveDialog, NoAssociationOffersTheDialogAndCopiesToTheChosenName) {
  const std::string folder = MakeTempFolder("openurl-save");
  ASSERT_EQ(folder.find('.'), std::string::npos) << folder;
  const std::string dotted = folder + "\\my.docs";
  ASSERT_TRUE(::CreateDirectoryA(dotted.c_str(), nullptr));
  const struct {
    std::string extension;
    std::string chosen;
    std::string target;
  } cases[] = {
      {kUnassociated, folder + "\\kept.txt", folder + "\\kept.txt"},
      {kUnassociated, folder + "\\kept", folder + "\\kept" + kUnassociated},
      {kUnassociated, dotted + "\\report", dotted + "\\report"},
      {"", folder + "\\bare", folder + "\\bare"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen + " for '" + c.extension + "'");
    std::wstring shown_name = L"<not read>";
    std::wstring filter = L"<not read>";
    auto user = [&](DialogUser& u) {
      HWND dialog = u.Dialog(kSaveTitle);
      if (!dialog) return;
      wchar_t text[1024] = {};
      ::SendMessageW(::GetDlgItem(dialog, kNameField), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
      shown_name = text;
      text[0] = L'\0';
      ::SendMessageW(::GetDlgItem(dialog, kTypeList), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
      filter = text;
      ::SendMessageW(::GetDlgItem(dialog, kNameField), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(Widen(c.chosen).c_str()));
      Press(dialog, IDOK);
      u.Expect(WaitUntilGone(dialog), "the dialog stayed after Save");
    };
    const std::string bytes = "unassociated " + c.chosen;
    const Outcome out = Open(bytes, c.extension, user);
    EXPECT_EQ(out.result, S_OK);
    EXPECT_EQ(user_failure_, "");
    ASSERT_EQ(out.requests.size(), 1u);
    // The name field starts with the downloaded file.
    const std::wstring local_name = Widen(out.stem + c.extension);
    EXPECT_NE(shown_name.find(local_name), std::wstring::npos);
    EXPECT_EQ(filter, kAllFiles);
    EXPECT_EQ(FileText(c.target), bytes);
    EXPECT_EQ(FileText(out.local_path), bytes) << "the download stays where it was";
    if (c.target != c.chosen) {
      EXPECT_FALSE(FileExists(c.chosen));
    } else if (!c.extension.empty()) {
      EXPECT_FALSE(FileExists(c.chosen + c.extension));
    }
    RemoveFile(c.target);
  }
  EXPECT_EQ(standin_.Finished(), 0u);
  ::RemoveDirectoryA(dotted.c_str());
  ::RemoveDirectoryA(folder.c_str());
}

TEST_F(OpenUrlSaveDialog, CancellingCopiesNothingAndStillSucceeds) {
  const std::string folder = MakeTempFolder("openurl-cancel");
  const std::string chosen = folder + "\\never";
  auto user = [&](DialogUser& u) {
    HWND dialog = u.Dialog(kSaveTitle);
    if (!dialog) return;
    ::SendMessageW(::GetDlgItem(dialog, kNameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(chosen).c_str()));
    Press(dialog, IDCANCEL);
  };
  const Outcome out = Open("cancelled", kUnassociated, user);
  EXPECT_EQ(out.result, S_OK);
  EXPECT_EQ(user_failure_, "");
  EXPECT_EQ(FileText(out.local_path), "cancelled");
  EXPECT_FALSE(FileExists(chosen));
  EXPECT_FALSE(FileExists(chosen + kUnassociated));
  ::RemoveDirectoryA(folder.c_str());
}

TEST_F(OpenUrlSaveDialog, AnExistingFileIsReplacedOnceTheUserAgrees) {
  const std::string folder = MakeTempFolder("openurl-replace");
  const std::string chosen = folder + "\\existing.txt";
  ASSERT_TRUE(WriteBytes(chosen, "before"));
  auto user = [&](DialogUser& u) {
    HWND dialog = u.Dialog(kSaveTitle);
    if (!dialog) return;
    ::SendMessageW(::GetDlgItem(dialog, kNameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(chosen).c_str()));
    Press(dialog, IDOK);
    HWND prompt = u.Prompt(dialog);
    if (!prompt) return Press(dialog, IDCANCEL);
    Press(prompt, kYes);
  };
  const Outcome out = Open("the new body", kUnassociated, user);
  EXPECT_EQ(out.result, S_OK);
  EXPECT_EQ(user_failure_, "");
  EXPECT_EQ(FileText(chosen), "the new body");
  RemoveFile(chosen);
  ::RemoveDirectoryA(folder.c_str());
}

// The chosen name with the extension appended must fit in 260 bytes with the terminating zero;
// a longer target is refused, never cut and never written.
TEST_F(OpenUrlSaveDialog, AChosenNameBeyondTheLimitWithItsExtensionIsRefused) {
  // A folder of 247 characters, the longest that can be created; names go below it.
  // Every level adds a backslash and at least one character, so no level ever has an empty name,
  // whatever the length of the unique temporary folder.
  std::string folder = MakeTempFolder("openurl-long");
  const std::string top = folder;
  ASSERT_LT(top.size(), 246u);
  std::vector<std::string> made = {folder};
  while (folder.size() < 247) {
    const size_t left = 247 - folder.size();
    size_t name = std::min<size_t>(100, left - 1);
    if (left - 1 - name == 1) --name;  // one character left over would make an empty last level
    folder += "\\" + std::string(name, 'd');
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr)) << folder.size();
    made.push_back(folder);
  }
  ASSERT_EQ(folder.size(), 247u);
  const size_t extension = std::string(kUnassociated).size();
  const struct {
    std::string chosen;
    bool fits;
  } cases[] = {
      {folder + "\\" + std::string(259 - extension - 248, 'f'), true},  // 259 characters with the extension
      {folder + "\\" + std::string(260 - extension - 248, 'g'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.size());
    auto user = [&](DialogUser& u) {
      HWND dialog = u.Dialog(kSaveTitle);
      if (!dialog) return;
      ::SendMessageW(::GetDlgItem(dialog, kNameField), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(Widen(c.chosen).c_str()));
      Press(dialog, IDOK);
      if (!WaitUntilGone(dialog)) {
        u.Expect(false, "the dialog did not take the name");
        Press(dialog, IDCANCEL);
      }
    };
    const Outcome out = Open("long target", kUnassociated, user);
    EXPECT_EQ(user_failure_, "");
    ASSERT_EQ(out.requests.size(), 1u);
    if (c.fits) {
      EXPECT_EQ(out.result, S_OK);
      EXPECT_EQ(FileText(c.chosen + kUnassociated), "long target");
    } else {
      EXPECT_EQ(out.result, E_UNEXPECTED);
      EXPECT_FALSE(FileExists(c.chosen + kUnassociated));
      EXPECT_FALSE(FileExists(c.chosen));
    }
    RemoveFile(c.chosen + kUnassociated);
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::RemoveDirectoryA(it->c_str());
  EXPECT_FALSE(FileExists(top));
}

// A script creates the control without embedding it: OpenURLFile serves it, OpenDocument refuses
// it before fetching anything, and neither touches "ActiveXWindow".
TEST_F(OpenUrlWithoutSite, OpenUrlFileServesAControlThatNoPageEmbeds) {
  SavedRegistryKey product_key(HKEY_CURRENT_USER, kProductKey);
  const DWORD sentinel = 0x0BADF00D;
  ASSERT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, kProductKey, "ActiveXWindow", REG_DWORD, &sentinel, 4));

  const std::string document = UniqueName("sitelessdoc");
  const std::string property = UniqueName("sitelessxml");
  ASSERT_TRUE(StoreFixtureFile(document, "doc"));
  ASSERT_TRUE(StoreFixtureFile(property, "xml"));
  EXPECT_EQ(Call(L"OpenDocument", FixtureUrl("/file/" + document + "?id=7"), FixtureUrl("/file/" + property + "?id=7")),
            E_UNEXPECTED);
  EXPECT_TRUE(FixtureRequests(document).empty());
  EXPECT_TRUE(FixtureRequests(property).empty());

  const Outcome out = Open("served without a site", kAssociated);
  EXPECT_EQ(out.result, S_OK);
  EXPECT_EQ(FileText(out.local_path), "served without a site");
  EXPECT_TRUE(WaitForStandIn(1));

  win::unique_hkey key;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_QUERY_VALUE, key.put()), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof(value), type = 0;
  ASSERT_EQ(::RegQueryValueExA(key.get(), "ActiveXWindow", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, sentinel);
}

}  // namespace
}  // namespace talvex::test
