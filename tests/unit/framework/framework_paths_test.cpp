// What a class object's creation and a window's hand-over do when memory runs out or a
// constructor throws: a failure result, the lock count back where it was, no window without an
// owner, and never an exception through the COM boundary (which would end the process).
#include <windows.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "document/quor_word_ctrl.h"
#include "framework/class_factory.h"
#include "framework/com_object.h"
#include "framework/control_window.h"
#include "framework/module.h"
#include "setup/quor_setup_ctrl.h"
#include "tests/support/com_scope.h"
#include "tests/unit/framework/failing_allocator.h"
#include "transfer/quor_file_ctrl.h"
#include "win/handles.h"

namespace {

using talvex::fw::ComObject;
using talvex::fw::Module;
using talvex::test::FailingAllocations;

bool g_throw_in_constructor = false;

// A throwing seam: its constructor throws what a failing container or string would.
class ThrowingObject : public talvex::fw::ObjectRoot, public IUnknown {
 public:
  ThrowingObject() {
    if (g_throw_in_constructor) throw std::runtime_error("constructor failed");
  }
  void* FindInterface(REFIID) noexcept { return nullptr; }
};

TEST(CreationPaths, ThrowingConstructorAnswersOutOfMemory) {
  const LONG locks = Module::Get().lock_count();
  g_throw_in_constructor = true;
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(ComObject<ThrowingObject>::CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
            E_OUTOFMEMORY);
  g_throw_in_constructor = false;
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Module::Get().lock_count(), locks) << "the half-built object gave its lock back";
}

// Each class is created with its allocations failing from the first one on, then from the
// second, and so on until creation succeeds: every attempt answers S_OK or E_OUTOFMEMORY.
TEST(CreationPaths, EveryClassSurvivesEachFailingAllocation) {
  talvex::test::ComScope com;
  const struct {
    const char* name;
    talvex::fw::CreatorFunc create;
  } classes[] = {
      {"QuorFileCtrl", &ComObject<talvex::transfer::QuorFileCtrl>::CreateInstance},
      {"QuorWordCtrl", &ComObject<talvex::document::QuorWordCtrl>::CreateInstance},
      {"QuorSetupCtrl", &ComObject<talvex::setup::QuorSetupCtrl>::CreateInstance},
  };
  for (const auto& c : classes) {
    const LONG locks = Module::Get().lock_count();
    bool created = false;
    int refused = 0;
    for (long succeeding = 0; succeeding < 1000 && !created; ++succeeding) {
      IUnknown* object = nullptr;
      HRESULT hr;
      bool any_refused;
      {
        FailingAllocations failing(succeeding);
        hr = c.create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        any_refused = FailingAllocations::refused();
      }
      if (hr == S_OK) {
        created = true;
        object->Release();
      } else {
        ++refused;
        EXPECT_EQ(hr, E_OUTOFMEMORY) << c.name << " with " << succeeding << " allocations";
        EXPECT_TRUE(any_refused) << c.name << " failed without a refused allocation";
        EXPECT_EQ(object, nullptr) << c.name;
      }
      EXPECT_EQ(Module::Get().lock_count(), locks) << c.name << " with " << succeeding << " allocations";
    }
    EXPECT_TRUE(created) << c.name;
    EXPECT_GT(refused, 0) << c.name << " allocates nothing; the sweep showed nothing";
  }
}

class NullHandler final : public talvex::fw::WindowMessageHandler {
 public:
  bool HandleWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) noexcept override { return false; }
};

BOOL CALLBACK CountWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int ChildWindowCount(HWND parent) {
  int count = 0;
  ::EnumChildWindows(parent, &CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST(WindowHandOver, NoWindowWhenTheEntryCannotBeStored) {
  talvex::win::unique_hwnd parent(::CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 100, 100, nullptr,
                                                    nullptr, nullptr, nullptr));
  ASSERT_TRUE(parent);
  ASSERT_NE(talvex::fw::ControlWindow::ClassName(), nullptr);
  NullHandler handler;
  talvex::fw::ControlWindow window(handler);
  HWND created;
  {
    FailingAllocations failing(0);
    created = window.Create(parent.get(), RECT{0, 0, 10, 10});
  }
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(ChildWindowCount(parent.get()), 0) << "a window was created without its owner";
  EXPECT_NE(window.Create(parent.get(), RECT{0, 0, 10, 10}), nullptr) << "and with memory it works";
}

struct OtherThread {
  int entry = 0;
  talvex::win::unique_handle stored{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  talvex::win::unique_handle checked{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  void* taken_back = nullptr;
};

DWORD WINAPI StoreTakeBack(void* argument) {
  auto& self = *static_cast<OtherThread*>(argument);
  Module::Get().AddCreateWndData(&self.entry);
  ::SetEvent(self.stored.get());
  ::WaitForSingleObject(self.checked.get(), 30000);
  self.taken_back = Module::Get().ExtractCreateWndData();
  return 0;
}

TEST(WindowHandOver, NewestEntryOfTheThreadFirst) {
  int a = 0, b = 0;
  Module& module = Module::Get();
  ASSERT_TRUE(module.AddCreateWndData(&a));
  ASSERT_TRUE(module.AddCreateWndData(&b));
  // An entry that another thread stores in between is never taken by this one.
  OtherThread other;
  talvex::win::unique_handle thread(::CreateThread(nullptr, 0, &StoreTakeBack, &other, 0, nullptr));
  ASSERT_TRUE(thread);
  EXPECT_EQ(::WaitForSingleObject(other.stored.get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(module.ExtractCreateWndData(), &b);
  EXPECT_EQ(module.ExtractCreateWndData(), &a);
  EXPECT_EQ(module.ExtractCreateWndData(), nullptr);
  ::SetEvent(other.checked.get());
  ASSERT_EQ(::WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(other.taken_back, &other.entry);
}

}  // namespace
