// The control window: its class, and the hand-over of each new window to its owner under the
// module's window lock, so that the owner sees the window's messages from the first one on.
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "framework/control_window.h"
#include "win/handles.h"

namespace {

using talvex::fw::ControlWindow;
using talvex::fw::WindowMessageHandler;

class RecordingHandler final : public WindowMessageHandler {
 public:
  bool HandleWindowMessage(HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) noexcept override {
    windows.push_back(window);
    messages.push_back(message);
    if (message == WM_USER + 1) {
      result = 1234;
      return true;
    }
    return false;
  }
  std::vector<HWND> windows;
  std::vector<UINT> messages;
};

class ControlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.reset(::CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr));
    ASSERT_TRUE(parent_);
  }
  talvex::win::unique_hwnd parent_;
};

TEST_F(ControlWindowTest, FirstMessageReachesTheOwner) {
  RecordingHandler handler;
  ControlWindow window(handler);
  const HWND created = window.Create(parent_.get(), RECT{5, 6, 105, 56});
  ASSERT_TRUE(created);
  EXPECT_EQ(window.get(), created);
  ASSERT_FALSE(handler.messages.empty());
  EXPECT_EQ(handler.messages.front(), UINT(WM_NCCREATE)) << "the very first message of the window";
  for (HWND seen : handler.windows) EXPECT_EQ(seen, created);
  EXPECT_EQ(::SendMessageW(created, WM_USER + 1, 0, 0), 1234) << "handled messages answer the handler's result";
  EXPECT_EQ(::SendMessageW(created, WM_USER + 2, 0, 0), 0) << "the rest goes to default processing";

  WNDCLASSEXW wc = {sizeof(wc)};
  ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), ControlWindow::ClassName(), &wc));
  EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
  EXPECT_EQ(wc.hCursor, ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);

  window.Destroy();
  EXPECT_EQ(window.get(), nullptr);
  EXPECT_FALSE(::IsWindow(created));
  EXPECT_EQ(handler.messages.back(), UINT(WM_NCDESTROY));
}

// A creation that fails before the window's first message must not leave its owner behind for the
// next window the thread creates.
TEST_F(ControlWindowTest, FailedCreationLeavesNoHandOverBehind) {
  RecordingHandler failed_handler;
  ControlWindow failed(failed_handler);
  EXPECT_EQ(failed.Create(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF0000)), RECT{0, 0, 10, 10}), nullptr);
  EXPECT_TRUE(failed_handler.messages.empty());

  RecordingHandler handler;
  ControlWindow window(handler);
  const HWND created = window.Create(parent_.get(), RECT{0, 0, 10, 10});
  ASSERT_TRUE(created);
  EXPECT_EQ(failed.get(), nullptr);
  EXPECT_TRUE(failed_handler.messages.empty()) << "the failed owner got the next window's messages";
  ASSERT_FALSE(handler.messages.empty());
  EXPECT_EQ(handler.messages.front(), UINT(WM_NCCREATE));
}

// A window created in between, by a hook that runs before the first window's first message, takes
// its own owner, and the first window still reaches its own.
struct NestedCreation {
  HWND parent = nullptr;
  RecordingHandler handler;
  ControlWindow window{handler};
  bool done = false;
};
NestedCreation* g_nested = nullptr;

LRESULT CALLBACK CreateAnotherOnCreate(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND && g_nested && !g_nested->done) {
    g_nested->done = true;
    g_nested->window.Create(g_nested->parent, RECT{20, 0, 30, 10});
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(ControlWindowTest, WindowCreatedInBetweenTakesItsOwnOwner) {
  NestedCreation nested;
  nested.parent = parent_.get();
  g_nested = &nested;
  HHOOK hook = ::SetWindowsHookExW(WH_CBT, &CreateAnotherOnCreate, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  RecordingHandler handler;
  ControlWindow window(handler);
  const HWND created = window.Create(parent_.get(), RECT{0, 0, 10, 10});
  ::UnhookWindowsHookEx(hook);
  g_nested = nullptr;
  ASSERT_TRUE(nested.done) << "the hook ran";
  ASSERT_TRUE(created);
  ASSERT_TRUE(nested.window.get());
  EXPECT_NE(created, nested.window.get());
  for (HWND seen : handler.windows) EXPECT_EQ(seen, created);
  for (HWND seen : nested.handler.windows) EXPECT_EQ(seen, nested.window.get());
  ASSERT_FALSE(handler.messages.empty());
  EXPECT_EQ(handler.messages.front(), UINT(WM_NCCREATE));
  ASSERT_FALSE(nested.handler.messages.empty());
  EXPECT_EQ(nested.handler.messages.front(), UINT(WM_NCCREATE));
}

TEST_F(ControlWindowTest, DetachedDestructionCallsNoHandler) {
  RecordingHandler handler;
  HWND created = nullptr;
  {
    ControlWindow window(handler);
    created = window.Create(parent_.get(), RECT{0, 0, 10, 10});
    ASSERT_TRUE(created);
    handler.messages.clear();
  }
  EXPECT_FALSE(::IsWindow(created)) << "the owner's end destroys the window";
  EXPECT_TRUE(handler.messages.empty()) << "without calling back into an owner that is going away";
}

}  // namespace
