// The save-as download with its two dialog calls replaced, for what the platform's dialog never
// shows under Wine: a failing dialog, and the exact description it is given.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/architecture.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/save_file_dialog.h"
#include "transfer/transfer_methods.h"
#include "win/automation.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

// What the replaced dialog saw, and what it answers.
struct DialogScript {
  BOOL answer = FALSE;
  DWORD extended_error = 0;
  int calls = 0;
  OPENFILENAMEA seen = {};
  std::string file;
  std::string name;
  std::string filter;
};
DialogScript* g_script = nullptr;

BOOL WINAPI FakeGetSaveFileName(LPOPENFILENAMEA dialog) {
  ++g_script->calls;
  g_script->seen = *dialog;
  g_script->file = dialog->lpstrFile ? dialog->lpstrFile : "<null>";
  g_script->name = dialog->lpstrFileTitle ? dialog->lpstrFileTitle : "<null>";
  // The filter runs up to its empty pair.
  const char* end = dialog->lpstrFilter;
  while (end && (*end || end[1])) ++end;
  if (end) g_script->filter.assign(dialog->lpstrFilter, static_cast<size_t>(end - dialog->lpstrFilter) + 2);
  return g_script->answer;
}

DWORD WINAPI FakeExtendedError() { return g_script->extended_error; }

// Puts the fake dialog in place for the test's duration.
class SaveDialogSeam : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    saved_ = transfer::SaveDialogPlatform();
    g_script = &script_;
    transfer::SaveDialogPlatform() = {&FakeGetSaveFileName, &FakeExtendedError};
  }
  void TearDown() override {
    transfer::SaveDialogPlatform() = saved_;
    g_script = nullptr;
  }

  HRESULT SaveFileDialog(const std::string& url, const std::string& suggested) {
    win::unique_bstr server_file = win::MakeBstr(Widen(url).c_str());
    win::unique_bstr local_file = win::MakeBstr(Widen(suggested).c_str());
    return transfer::SaveFileDialog(NoPolicy(), server_file.get(), local_file.get());
  }

  DialogScript script_;
  transfer::SaveDialogCalls saved_ = {};
};

TEST_F(SaveDialogSeam, ADialogFailureIsLoggedAndDownloadsNothing) {
  const std::string name = UniqueName("dialog-failed");
  script_.extended_error = FNERR_BUFFERTOOSMALL;
  EXPECT_EQ(SaveFileDialog(FixtureUrl("/file/" + name), "x.txt"), E_UNEXPECTED);
  EXPECT_EQ(script_.calls, 1);
  EXPECT_TRUE(FixtureRequests(name).empty());
  EXPECT_EQ(Logged(), std::vector<std::string>{"SaveFileDialog -- GetSaveFileName failed Error = 0x3003"});
}

TEST_F(SaveDialogSeam, TheDialogGetsTheOldStyleDescription) {
  // The calling thread has an active window, which is to own the dialog.
  win::unique_hwnd page(::CreateWindowExW(0, L"STATIC", L"page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                          nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(page);
  ::SetActiveWindow(page.get());
  ASSERT_EQ(::GetActiveWindow(), page.get());
  const std::string name = UniqueName("dialog-described");
  EXPECT_EQ(SaveFileDialog(FixtureUrl("/file/" + name), "suggested name.doc"), S_OK) << "a cancel";
  ASSERT_EQ(script_.calls, 1);
  const OPENFILENAMEA& d = script_.seen;
  EXPECT_EQ(d.lStructSize, talvex::test::kSaveDialogDescriptionSize);
  EXPECT_EQ(d.hwndOwner, page.get());
  EXPECT_EQ(d.hInstance, nullptr);
  EXPECT_EQ(script_.filter, std::string("All\0*.*\0\0", 9));
  EXPECT_EQ(d.lpstrCustomFilter, nullptr);
  EXPECT_EQ(d.nMaxCustFilter, 0u);
  EXPECT_EQ(d.nFilterIndex, 0u);
  EXPECT_EQ(script_.file, "suggested name.doc");
  EXPECT_EQ(d.nMaxFile, 260u);
  EXPECT_EQ(script_.name, "suggested name.doc");
  EXPECT_EQ(d.nMaxFileTitle, 260u);
  EXPECT_EQ(d.lpstrInitialDir, nullptr);
  EXPECT_EQ(d.lpstrTitle, nullptr);
  EXPECT_EQ(d.Flags, 0x802u);
  EXPECT_EQ(d.nFileOffset, 0);
  EXPECT_EQ(d.nFileExtension, 0);
  EXPECT_EQ(d.lpstrDefExt, nullptr);
  EXPECT_EQ(d.lCustData, 0);
  EXPECT_EQ(d.lpfnHook, nullptr);
  EXPECT_EQ(d.lpTemplateName, nullptr);
  EXPECT_TRUE(FixtureRequests(name).empty()) << "a cancel downloads nothing";
  EXPECT_TRUE(Logged().empty()) << "a cancel logs nothing";
}

TEST_F(SaveDialogSeam, ASuggestionBeyondTheBoundIsRefusedBeforeTheDialog) {
  const std::string name = UniqueName("dialog-long");
  const std::string longest = "C:\\" + std::string(transfer::kLongestSuggestion - 7, 'n') + ".txt";
  ASSERT_EQ(longest.size(), transfer::kLongestSuggestion);
  EXPECT_EQ(SaveFileDialog(FixtureUrl("/file/" + name), longest), S_OK) << "a cancel";
  ASSERT_EQ(script_.calls, 1);
  EXPECT_EQ(script_.file, longest);
  EXPECT_EQ(script_.name, longest);
  EXPECT_TRUE(Logged().empty());
  // The bound counts the bytes of the ANSI text.
  for (const std::string& refused : {longest + "t", "C:\\" + std::string(300, 'n'), longest.substr(1) + "\x82\xA0"}) {
    ClearLog();
    EXPECT_EQ(SaveFileDialog(FixtureUrl("/file/" + name), refused), E_UNEXPECTED) << refused.size();
    EXPECT_EQ(script_.calls, 1) << "the dialog was shown for " << refused.size() << " bytes";
    EXPECT_EQ(Logged(), std::vector<std::string>{"SaveFileDialog -- GetSaveFileName failed Error = 0x3003"});
  }
  EXPECT_TRUE(FixtureRequests(name).empty());
}

}  // namespace
}  // namespace talvex::test
