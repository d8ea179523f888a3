// The save-as download through the registered file control, with the platform's real save dialog
// under Xvfb, driven from a second thread as a user would: read and fill the name, confirm,
// answer the overwrite prompt, cancel.
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "talvex.h"
#include "tests/support/child_process.h"
#include "tests/support/com_scope.h"
#include "tests/support/dialog_user.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/saved_registry_key.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/save_file_dialog.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace talvex::test {
namespace {

const int kNameField = 0x47C;
const int kYes = 6;
const int kNo = 7;

std::string NameField(HWND dialog) {
  char text[1024] = {};
  ::SendMessageA(::GetDlgItem(dialog, kNameField), WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  return text;
}

void SetNameField(HWND dialog, const std::string& text) {
  ::SendMessageA(::GetDlgItem(dialog, kNameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

class SaveFileDialog : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_EQ(com_.result(), S_OK);
    ASSERT_EQ(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control_.put_void()), S_OK);
  }

  HRESULT Call(const std::string& url, const std::string& suggested) {
    win::unique_bstr server_file = win::MakeBstr(Widen(url).c_str());
    win::unique_bstr local_file = win::MakeBstr(Widen(suggested).c_str());
    return control_->SaveFileDialog(server_file.get(), local_file.get());
  }

  std::string StoredUrl(const std::string& bytes) {
    const std::string name = UniqueName("dialog");
    EXPECT_TRUE(StoreFixtureFile(name, bytes));
    return FixtureUrl("/file/" + name);
  }

  // Calls SaveFileDialog while `actions` play the user on a second thread; what they found wrong
  // is left in user_failure_.
  HRESULT CallAsUser(const std::string& url, const std::string& suggested,
                     std::function<void(DialogUser&)> actions) {
    DialogUser user(actions);
    const HRESULT result = Call(url, suggested);
    user.Finish();
    user_failure_ = user.failure();
    return result;
  }

  static std::string FileText(const std::string& path) {
    std::string bytes;
    return ReadBytes(path, bytes) ? bytes : "<no file>";
  }

  ComScope com_;
  win::com_ptr<IQuorFileCtrl> control_;
  std::string user_failure_ = "not run";
};

TEST_F(SaveFileDialog, ConfirmingDownloadsIntoTheChosenPath) {
  const std::string url = StoredUrl(BinarySample());
  const std::string suggested = UniqueName("suggested") + ".bin";
  const std::string chosen = TempDir() + UniqueName("chosen") + ".bin";
  auto user = [&](DialogUser& u) {
    HWND dialog = u.Dialog();
    if (!dialog) return;
    u.Expect(NameField(dialog) == suggested, "the name field showed [" + NameField(dialog) + "]");
    SetNameField(dialog, chosen);
    Press(dialog, IDOK);
  };
  EXPECT_EQ(CallAsUser(url, suggested, user), S_OK);
  EXPECT_EQ(user_failure_, "");
  EXPECT_EQ(FileText(chosen), BinarySample());
  EXPECT_TRUE(Logged().empty());
  RemoveFile(chosen);
}

TEST_F(SaveFileDialog, AnExistingFileIsReplacedOnlyAfterTheUserAgrees) {
  const std::string url = StoredUrl("the new body");
  const std::string existing = TempDir() + UniqueName("existing") + ".txt";
  ASSERT_TRUE(WriteBytes(existing, "before"));
  auto user = [&](DialogUser& u) {
    HWND dialog = u.Dialog();
    if (!dialog) return;
    Press(dialog, IDOK);
    HWND prompt = u.Prompt(dialog);
    if (!prompt) return Press(dialog, IDCANCEL);
    Press(prompt, kNo);
    u.Expect(WaitUntilGone(prompt), "the prompt stayed after No");
    u.Expect(::IsWindowVisible(dialog) != FALSE, "No returns to the dialog");
    u.Expect(FileText(existing) == "before", "nothing written before the answer");
    Press(dialog, IDOK);
    prompt = u.Prompt(dialog);
    if (!prompt) return Press(dialog, IDCANCEL);
    Press(prompt, kYes);
  };
  EXPECT_EQ(CallAsUser(url, existing, user), S_OK);
  EXPECT_EQ(user_failure_, "");
  EXPECT_EQ(FileText(existing), "the new body");
  EXPECT_TRUE(Logged().empty());
  RemoveFile(existing);
}

TEST_F(SaveFileDialog, CancellingWritesAndLogsNothing) {
  const std::string name = UniqueName("cancelled");
  const std::string suggested = TempDir() + name + ".txt";
  auto user = [&](DialogUser& u) {
    if (HWND dialog = u.Dialog()) Press(dialog, IDCANCEL);
  };
  EXPECT_EQ(CallAsUser(FixtureUrl("/file/" + name), suggested, user), S_OK);
  EXPECT_EQ(user_failure_, "");
  EXPECT_FALSE(FileExists(suggested));
  EXPECT_TRUE(FixtureRequests(name).empty());
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SaveFileDialog, A404AfterChoosingLeavesTheExistingFile) {
  const std::string url = FixtureUrl("/file/" + UniqueName("missing"));
  const std::string existing = TempDir() + UniqueName("kept") + ".txt";
  ASSERT_TRUE(WriteBytes(existing, "before"));
  auto user = [&](DialogUser& u) {
    HWND dialog = u.Dialog();
    if (!dialog) return;
    Press(dialog, IDOK);
    if (HWND prompt = u.Prompt(dialog)) return Press(prompt, kYes);
    Press(dialog, IDCANCEL);
  };
  EXPECT_EQ(CallAsUser(url, existing, user), E_UNEXPECTED);
  EXPECT_EQ(user_failure_, "");
  EXPECT_EQ(FileText(existing), "before");
  EXPECT_EQ(Logged(), std::vector<std::string>{Format(
                          "XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(404) != 200 \n Method: GET , "
                          "Server: %s",
                          url.c_str())});
  RemoveFile(existing);
}

TEST_F(SaveFileDialog, TheNameFieldShowsTheSuggestion) {
  struct Case {
    std::string suggested;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"report 2009.doc", "report 2009.doc"},
      {std::string(transfer::kLongestSuggestion - 4, 'n') + ".txt", std::string(transfer::kLongestSuggestion - 4, 'n') + ".txt"},
  };
  for (const Case& c : cases) {
    std::string shown = "<not read>";
    auto user = [&](DialogUser& u) {
      HWND dialog = u.Dialog();
      if (!dialog) return;
      shown = NameField(dialog);
      Press(dialog, IDCANCEL);
    };
    EXPECT_EQ(CallAsUser(FixtureUrl("/file/x"), c.suggested, user), S_OK);
    EXPECT_EQ(user_failure_, "");
    EXPECT_EQ(shown, c.shown) << c.suggested.size() << " characters suggested";
  }
  EXPECT_TRUE(Logged().empty());
}

// The platform's dialog cannot hold a folder and a long name together (under Wine 8 it writes
// past its own buffer and the process dies after Save): the longest name allowed is shown and
// saved, one byte more is refused before any dialog, like a failed one.
TEST_F(SaveFileDialog, TheLongestSuggestionSavesAndOneByteMoreIsRefusedUnshown) {
  const std::string url = StoredUrl("long name body");
  const std::string folder = TempDir();
  const std::string longest = folder + std::string(transfer::kLongestSuggestion - folder.size() - 4, 'n') + ".txt";
  ASSERT_EQ(longest.size(), transfer::kLongestSuggestion);
  auto save = [&](DialogUser& u) {
    HWND dialog = u.Dialog();
    if (!dialog) return;
    Press(dialog, IDOK);
  };
  EXPECT_EQ(CallAsUser(url, longest, save), S_OK);
  EXPECT_EQ(user_failure_, "");
  EXPECT_EQ(FileText(longest), "long name body");
  EXPECT_TRUE(Logged().empty());
  RemoveFile(longest);

  const std::string refused = longest.substr(0, longest.size() - 4) + "n.txt";
  std::atomic<bool> returned(false);
  std::string shown;
  std::thread watcher([&] {
    while (!returned) {
      HWND dialog = ::FindWindowA("#32770", nullptr);
      DWORD process = 0;
      if (dialog) ::GetWindowThreadProcessId(dialog, &process);
      if (dialog && process == ::GetCurrentProcessId() && ::IsWindowVisible(dialog)) {
        shown = "a dialog was shown; ";
        Press(dialog, IDCANCEL);
      }
      ::Sleep(20);
    }
  });
  const HRESULT result = Call(url, refused);
  returned = true;
  watcher.join();
  EXPECT_EQ(result, E_UNEXPECTED);
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(FileExists(refused));
  EXPECT_EQ(Logged(), std::vector<std::string>{"SaveFileDialog -- GetSaveFileName failed Error = 0x3003"});
}

// Where the dialog's library cannot be loaded (a caller that Wine's per-program settings tell not
// to load comdlg32), no dialog can be shown: that is a failure, logged with the dialog error the
// platform gives for a dialog that could not start, never taken for the user's cancel.
TEST_F(SaveFileDialog, ADialogLibraryThatCannotBeLoadedIsAFailureNotACancel) {
  const std::string url = StoredUrl("never fetched");
  const std::string program_settings = "Software\\Wine\\AppDefaults\\save_dialog_caller.exe";
  const char disabled[] = "disabled";
  ASSERT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, program_settings + "\\DllOverrides", "comdlg32", REG_SZ, disabled,
                               sizeof(disabled)));
  ChildProcess caller("\"" + ProgramFolder() + "save_dialog_caller.exe\" \"" + url + "\" x.txt");
  const DWORD result = caller.Wait(60000);
  ::RegDeleteTreeA(HKEY_CURRENT_USER, program_settings.c_str());
  EXPECT_EQ(result, static_cast<DWORD>(E_UNEXPECTED));
  EXPECT_TRUE(FixtureRequests(url.substr(url.rfind('/') + 1)).empty());
  EXPECT_EQ(Logged(), std::vector<std::string>{"SaveFileDialog -- GetSaveFileName failed Error = 0x2"});
}

}  // namespace
}  // namespace talvex::test
