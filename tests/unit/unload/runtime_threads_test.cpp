// The DLL's answers to the C++ runtime's thread-local calls, seen through a probe DLL built with
// them: what a key's owner and the caller of the runtime see, never by waiting for a hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

class RuntimeThreads : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(__MINGW32__)
    GTEST_SKIP() << "the runtime's thread calls are the DLL's own in MinGW builds only";
#endif
    probe_.reset(::LoadLibraryA((ProgramFolder() + "thread_data_probe.dll").c_str()));
    ASSERT_TRUE(probe_);
  }

  template <typename Function>
  Function Export(const char* name) {
    void* const address = reinterpret_cast<void*>(::GetProcAddress(probe_.get(), name));
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
  }

  win::unique_hmodule probe_;
};

DWORD WINAPI CallOnThread(void* function) { return static_cast<DWORD>(reinterpret_cast<int (*)()>(function)()); }

// A value is taken out of its key before its destructor runs, so the destructor runs once and
// finds the key empty, as posix has it.
TEST_F(RuntimeThreads, AThreadsValueIsEndedOnceAndTakenOutFirst) {
  const auto create = Export<int (*)()>("CreateCountedKey");
  const auto set = Export<void*>("SetCountedValue");
  const auto ends = Export<LONG (*)()>("CountedEnds");
  const auto ends_still_set = Export<LONG (*)()>("CountedEndsWithTheValueStillSet");
  ASSERT_TRUE(create && set && ends && ends_still_set);
  ASSERT_EQ(create(), 1);
  const LONG before = ends();
  const int kThreads = 3;
  for (int i = 0; i < kThreads; ++i) {
    win::unique_handle thread(::CreateThread(nullptr, 0, CallOnThread, set, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(::WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);
    DWORD stored = 0;
    ::GetExitCodeThread(thread.get(), &stored);
    ASSERT_EQ(stored, 1u);
  }
  EXPECT_EQ(ends() - before, kThreads);
  EXPECT_EQ(ends_still_set(), 0);
}

// Reading the runtime's data keeps the caller's last error: a catch handler still sees the failure
// that led to the throw, and so does code after a read of a key.
TEST_F(RuntimeThreads, ReadingTheRuntimesDataKeepsTheLastError) {
  const auto in_catch = Export<DWORD (*)(DWORD)>("LastErrorInACatchAfter");
  const auto after_read = Export<DWORD (*)(DWORD)>("LastErrorAfterAKeyRead");
  const auto create = Export<int (*)()>("CreateCountedKey");
  ASSERT_TRUE(in_catch && after_read && create);
  ASSERT_EQ(create(), 1);
  for (const DWORD error : {static_cast<DWORD>(ERROR_ACCESS_DENIED), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)}) {
    EXPECT_EQ(in_catch(error), error);
    EXPECT_EQ(after_read(error), error);
  }
}

}  // namespace
}  // namespace talvex::test
