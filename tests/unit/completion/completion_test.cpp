// The word-processor side of the completion channel: PostMsg and PostCancelMsg of the file control,
// called by name, post to whatever window "ActiveXWindow" names. A window of the test's own stands
// where the document control's notification window would be, so that every message that arrives,
// and every one that does not, can be seen.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/containers/controls/control_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/com_scope.h"
#include "tests/support/saved_registry_key.h"
#include "tests/support/standin.h"
#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

const char kProductKey[] = "Software\\Brastel\\Corvina";
const char kValue[] = "ActiveXWindow";
constexpr UINT kFinish = 0xA9;
constexpr UINT kCancel = 0x203;
const DWORD kQuietMs = 200;  // how long a queue is watched for a message that must not come
const DWORD kPatienceMs = 20000;

struct Received {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// A message-only window with a procedure of its own that notes the two completion messages.
class ListeningWindow {
  static constexpr const wchar_t* kClassName = L"TalvexCompletionListener";

 public:
  ListeningWindow() {
    static const ATOM registered = Register();
    (void)registered;
    window_.reset(::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), this));
  }
  HWND get() const { return window_.get(); }
  DWORD handle_value() const { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window_.get())); }
  void Destroy() { window_.reset(); }
  const std::vector<Received>& received() const { return received_; }
  std::vector<UINT> messages() const {
    std::vector<UINT> numbers;
    for (const Received& r : received_) numbers.push_back(r.message);
    return numbers;
  }

 private:
  static ATOM Register() {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &Procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    return ::RegisterClassW(&window_class);
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ListeningWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && (message == kFinish || message == kCancel)) {
      self->received_.push_back({message, wparam, lparam});
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  win::unique_hwnd window_;
  std::vector<Received> received_;
};

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(com_.result(), S_OK);
    ASSERT_EQ(product_key_.subkeys(), 0u) << "the product key has subkeys that these tests would not keep";
    ASSERT_EQ(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, file_.put_void()), S_OK);
    Pump(0);  // nothing of earlier tests left in the queue
  }

  HRESULT Call(const wchar_t* method) { return InvokeByName(file_.get(), method, nullptr, 0); }

  static void Publish(DWORD type, const void* data, DWORD size) {
    ASSERT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, kProductKey, kValue, type, data, size));
  }
  static void Publish(const ListeningWindow& window) {
    const DWORD value = window.handle_value();
    Publish(REG_DWORD, &value, sizeof(value));
  }

  ComScope com_;
  SavedRegistryKey product_key_{HKEY_CURRENT_USER, kProductKey};
  win::com_ptr<IDispatch> file_;
};

using CompletionSignal = Completion;
using CompletionValue = Completion;
using CompletionAcrossProcesses = Completion;

TEST_F(CompletionSignal, EachCallPostsItsMessageAndTheyArriveInOrder) {
  const struct {
    std::vector<const wchar_t*> calls;
    std::vector<UINT> arrived;
  } cases[] = {
      {{L"PostMsg"}, {kFinish}},
      {{L"PostCancelMsg"}, {kCancel}},
      {{L"PostMsg", L"PostMsg"}, {kFinish, kFinish}},
      {{L"PostMsg", L"PostCancelMsg"}, {kFinish, kCancel}},
      {{L"PostCancelMsg", L"PostMsg", L"PostCancelMsg"}, {kCancel, kFinish, kCancel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arrived));
    ListeningWindow window;
    ASSERT_TRUE(window.get());
    Publish(window);
    for (const wchar_t* method : c.calls) EXPECT_EQ(Call(method), S_OK);
    // Posted, not sent: nothing has arrived before this thread's loop dispatches.
    EXPECT_TRUE(window.received().empty());
    Pump(kPatienceMs, [&] { return window.received().size() >= c.arrived.size(); });
    Pump(kQuietMs);
    EXPECT_EQ(window.messages(), c.arrived);
    for (const Received& r : window.received()) {
      EXPECT_EQ(r.wparam, 0u);
      EXPECT_EQ(r.lparam, 0);
    }
  }
}

// The value is read at every call: the control that wrote it last hears the next message.
TEST_F(CompletionSignal, TheLastWriterHearsTheNextMessage) {
  ListeningWindow first, second;
  Publish(first);
  EXPECT_EQ(Call(L"PostMsg"), S_OK);
  Publish(second);
  EXPECT_EQ(Call(L"PostCancelMsg"), S_OK);
  Pump(kPatienceMs, [&] { return !first.received().empty() && !second.received().empty(); });
  Pump(kQuietMs);
  EXPECT_EQ(first.messages(), std::vector<UINT>{kFinish});
  EXPECT_EQ(second.messages(), std::vector<UINT>{kCancel});
}

TEST_F(CompletionValue, WithoutAFourByteHandleNothingIsPostedAndBothAnswerOk) {
  ListeningWindow window;
  ASSERT_TRUE(window.get());
  const DWORD handle = window.handle_value();
  // Eight bytes whose first four name the listening window, so that a reader taking the first
  // four bytes of a longer value would be caught.
  const ULONGLONG wide = handle | (0x1ULL << 32);
  const BYTE binary8[8] = {BYTE(handle), BYTE(handle >> 8), BYTE(handle >> 16), BYTE(handle >> 24), 0, 0, 0, 0};
  const DWORD zero = 0;
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"no value", [&] {
         Publish(REG_DWORD, &handle, sizeof(handle));
         DeleteRegistryValue(HKEY_CURRENT_USER, kProductKey, kValue);
       }},
      {"no product key", [] { ::RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey); }},
      {"REG_QWORD", [&] { Publish(REG_QWORD, &wide, sizeof(wide)); }},
      {"REG_BINARY of 8 bytes", [&] { Publish(REG_BINARY, binary8, sizeof(binary8)); }},
      {"REG_DWORD 0", [&] { Publish(REG_DWORD, &zero, sizeof(zero)); }},
      {"a destroyed window", [&] {
         ListeningWindow gone;
         Publish(gone);
         gone.Destroy();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_EQ(Call(L"PostMsg"), S_OK);
    EXPECT_EQ(Call(L"PostCancelMsg"), S_OK);
    Pump(kQuietMs);
    EXPECT_TRUE(window.received().empty()) << window.received().size() << " messages reached the window";
  }
}

TEST_F(CompletionValue, AValueOfAtMostFourBytesOfAnyTypeIsTakenAsTheHandle) {
  const struct {
    DWORD type;
    DWORD size;
  } cases[] = {{REG_DWORD, 4}, {REG_BINARY, 4}, {REG_DWORD_BIG_ENDIAN, 4}, {REG_BINARY, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.size << " bytes");
    ListeningWindow window;
    const DWORD handle = window.handle_value();  // little-endian bytes, whatever the type says
    // Fewer bytes name the window only through a buffer that starts at 0.
    if (c.size < 4 && (handle >> (8 * c.size)) != 0) continue;
    Publish(c.type, &handle, c.size);
    EXPECT_EQ(Call(L"PostMsg"), S_OK);
    EXPECT_EQ(Call(L"PostCancelMsg"), S_OK);
    Pump(kPatienceMs, [&] { return window.received().size() >= 2; });
    EXPECT_EQ(window.messages(), (std::vector<UINT>{kFinish, kCancel}));
  }
}

// The stand-in word processor, another process, signals as a template macro would while this
// thread waits in its message loop.
TEST_F(CompletionAcrossProcesses, TheStandInReachesTheWaitingWindow) {
  const struct {
    const char* signal;
    UINT message;
    const char* recorded;
  } cases[] = {
      {"finish", kFinish, "PostMsg 0x00000000"},
      {"cancel", kCancel, "PostCancelMsg 0x00000000"},
  };
  StandIn standin;
  size_t starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    ListeningWindow window;
    Publish(window);
    standin.Instruct(c.signal);
    std::string command = "\"" + StandIn::Path() + "\" C:\\unused.doc";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    const win::unique_handle process = StartProcess(command, startup, false);
    ASSERT_TRUE(process) << ::GetLastError();
    ++starts;
    Pump(kPatienceMs, [&] { return !window.received().empty() && standin.Finished() >= starts; });
    EXPECT_EQ(::WaitForSingleObject(process.get(), kPatienceMs), WAIT_OBJECT_0);
    Pump(kQuietMs);
    EXPECT_EQ(window.messages(), std::vector<UINT>{c.message});
    const std::vector<std::string> record = standin.Record();
    EXPECT_NE(std::find(record.begin(), record.end(), c.recorded), record.end()) << ::testing::PrintToString(record);
  }
}

}  // namespace
}  // namespace talvex::test
