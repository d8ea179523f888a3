// The owners of platform resources: each closes what it holds exactly once, on every path, and
// leaves the caller's last error as it found it.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_objects.h"
#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/handles.h"
#include "win/internet_handle.h"
#include "win/last_error.h"
#include "win/mutex_hold.h"
#include "win/unique_any.h"

namespace {

using talvex::test::PropertyNotifySink;
using talvex::win::com_ptr;
using talvex::win::unique_any;

// A handle kind whose "close" records the value and, as real clean-up calls do, overwrites the
// thread's last error.
struct CountingTraits {
  using type = int;
  static type invalid() noexcept { return 0; }
  static void close(type value) noexcept {
    closed().push_back(value);
    ::SetLastError(ERROR_INVALID_HANDLE);
  }
  static std::vector<int>& closed() {
    static std::vector<int> values;
    return values;
  }
};
using counted = unique_any<CountingTraits>;

TEST(UniqueAny, ClosesOnceOnEveryPathAndKeepsTheLastError) {
  struct Case {
    const char* what;
    std::function<int()> run;  // answers the value held at the end (-1: the owner was wrong)
    std::vector<int> closed;
    int held;
  };
  const Case cases[] = {
      {"destruction closes", [] { counted a(7); return 0; }, {7}, 0},
      {"reset closes the old value and keeps the new",
       [] {
         counted a(7);
         a.reset(8);
         return a.release();
       },
       {7},
       8},
      {"reset with its own value is a no-op",
       [] {
         counted a(7);
         a.reset(a.get());
         return a.release();
       },
       {},
       7},
      {"put() closes first",
       [] {
         counted a(7);
         int* slot = a.put();
         const bool emptied = *slot == 0;
         *slot = 9;
         return emptied ? a.release() : -1;
       },
       {7},
       9},
      {"release gives up without closing",
       [] {
         counted a(7);
         const int value = a.release();
         return a ? -1 : value;
       },
       {},
       7},
      {"move construction hands over",
       [] {
         counted a(7);
         counted b(std::move(a));
         return a ? -1 : b.release();
       },
       {},
       7},
      {"move assignment closes the target's old value",
       [] {
         counted a(7);
         counted b(8);
         b = std::move(a);
         return a ? -1 : b.release();
       },
       {8},
       7},
      {"self move assignment keeps the value",
       [] {
         counted a(7);
         counted& same = a;
         a = std::move(same);
         return a.release();
       },
       {},
       7},
      {"an empty owner closes nothing", [] { counted a; a.reset(); return a.get(); }, {}, 0},
  };
  for (const Case& c : cases) {
    CountingTraits::closed().clear();
    ::SetLastError(1234);
    const int held = c.run();
    EXPECT_EQ(::GetLastError(), 1234u) << "last error kept: " << c.what;
    EXPECT_EQ(CountingTraits::closed(), c.closed) << c.what;
    EXPECT_EQ(held, c.held) << c.what;
  }
}

TEST(UniqueAny, FileOwnerTakesNullAndInvalidHandleAsEmpty) {
  for (HANDLE empty : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    talvex::win::unique_hfile file(empty);
    EXPECT_FALSE(file) << empty;
    ::SetLastError(1234);
    file.reset();
    EXPECT_EQ(::GetLastError(), 1234u) << "nothing was closed for " << empty;
  }
  talvex::win::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  const HANDLE raw = event.get();
  event.reset(raw);
  DWORD flags = 0;
  EXPECT_TRUE(::GetHandleInformation(raw, &flags)) << "resetting to its own handle closed it";
}

// A closed WinHTTP handle no longer answers a query; one taken back by release() still does.
TEST(UniqueAny, InternetOwnerClosesItsSession) {
  const auto open = [] {
    return ::WinHttpOpen(L"owner test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  };
  const auto answers = [](HINTERNET handle) {
    DWORD timeout = 0;
    DWORD size = sizeof(timeout);
    return ::WinHttpQueryOption(handle, WINHTTP_OPTION_CONNECT_TIMEOUT, &timeout, &size) != FALSE;
  };
  HINTERNET closed = nullptr;
  {
    talvex::win::unique_hinternet session(open());
    ASSERT_TRUE(session);
    closed = session.get();
    EXPECT_TRUE(answers(closed));
  }
  EXPECT_FALSE(answers(closed)) << "the session outlived its owner";
  talvex::win::unique_hinternet kept(open());
  ASSERT_TRUE(kept);
  const HINTERNET raw = kept.release();
  EXPECT_TRUE(answers(raw));
  ::WinHttpCloseHandle(raw);
}

TEST(ComPtr, CountsStayBalanced) {
  PropertyNotifySink sink;  // starts at 1, the test's own reference
  {
    com_ptr<IPropertyNotifySink> a(&sink);
    EXPECT_EQ(sink.refs, 2u);
    com_ptr<IPropertyNotifySink> copy(a);
    EXPECT_EQ(sink.refs, 3u);
    com_ptr<IPropertyNotifySink> moved(std::move(copy));
    EXPECT_FALSE(copy);
    EXPECT_EQ(sink.refs, 3u);
    *moved.put() = nullptr;
    EXPECT_EQ(sink.refs, 2u) << "put() releases first";
    sink.AddRef();
    a.attach(&sink);
    EXPECT_EQ(sink.refs, 2u) << "attaching what is held keeps one reference";
    a = a;
    EXPECT_EQ(sink.refs, 2u) << "self-assignment";
    com_ptr<IUnknown> unknown;
    EXPECT_EQ(a.query(unknown), S_OK) << "query<U>() asks for U's own IID";
    EXPECT_EQ(sink.refs, 3u);
    com_ptr<IDispatch> dispatch;
    EXPECT_EQ(a.query(dispatch), E_NOINTERFACE);
    EXPECT_FALSE(dispatch);
    IPropertyNotifySink* raw = a.release();
    EXPECT_FALSE(a);
    raw->Release();
  }
  EXPECT_EQ(sink.refs, 1u);
}

TEST(ScopedVariant, TypedSettersReleaseWhatWasHeld) {
  PropertyNotifySink sink;
  talvex::win::ScopedVariant value;
  value.get()->vt = VT_UNKNOWN;
  value.get()->punkVal = &sink;
  sink.AddRef();
  value.SetShort(5);
  EXPECT_EQ(sink.refs, 1u) << "the held object was released";
  EXPECT_EQ(value.type(), VT_I2);
  EXPECT_EQ(value.get()->iVal, 5);

  ASSERT_TRUE(value.SetText(L"text"));
  EXPECT_EQ(value.type(), VT_BSTR);
  EXPECT_STREQ(value.get()->bstrVal, L"text");
  EXPECT_FALSE(value.SetBstr(talvex::win::unique_bstr())) << "an empty string owner";
  EXPECT_EQ(value.type(), VT_EMPTY);

  value.SetError(DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(value.type(), VT_ERROR);
  EXPECT_EQ(value.get()->scode, DISP_E_PARAMNOTFOUND);

  ASSERT_TRUE(value.SetArray(VT_UI1, talvex::win::unique_safearray(::SafeArrayCreateVector(VT_UI1, 0, 3))));
  EXPECT_EQ(value.type(), VT_ARRAY | VT_UI1);
  VARIANT taken = value.release();
  EXPECT_EQ(value.type(), VT_EMPTY) << "release() leaves the owner empty";
  EXPECT_EQ(taken.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(::VariantClear(&taken), S_OK);
}

TEST(LastError, ZeroBecomesAFailure) {
  const struct {
    DWORD error;
    HRESULT expected;
  } cases[] = {{ERROR_SUCCESS, E_FAIL},
               {ERROR_ACCESS_DENIED, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
               {ERROR_INSUFFICIENT_BUFFER, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)}};
  for (const auto& c : cases) {
    ::SetLastError(c.error);
    EXPECT_EQ(talvex::win::HResultFromLastError(), c.expected) << c.error;
  }
}

// A mutex whose owner thread ended without giving it back is had by the next waiter, which must
// count it as held and give it back in turn.
TEST(MutexHold, AMutexLeftByAnEndedThreadIsHeldAndGivenBack) {
  talvex::win::unique_handle mutex(::CreateMutexW(nullptr, FALSE, nullptr));
  ASSERT_TRUE(mutex);
  DWORD taken = WAIT_FAILED;
  std::thread([&] { taken = ::WaitForSingleObject(mutex.get(), 0); }).join();
  ASSERT_EQ(taken, WAIT_OBJECT_0);
  {
    talvex::win::MutexHold hold(mutex.get(), 1000);
    EXPECT_EQ(hold.wait_result(), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_TRUE(hold.held());
  }
  DWORD next = WAIT_FAILED;
  std::thread([&] {
    next = ::WaitForSingleObject(mutex.get(), 0);
    if (next == WAIT_OBJECT_0) ::ReleaseMutex(mutex.get());
  }).join();
  EXPECT_EQ(next, WAIT_OBJECT_0) << "the hold did not give the mutex back";
}

}  // namespace
