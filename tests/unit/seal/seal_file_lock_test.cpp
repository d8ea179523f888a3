// The lock of the one seal file: every writer of a user, whatever case its path is written in,
// waits for the writer ahead.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>

#include "seal/seal_file_lock.h"
#include "tests/support/files.h"
#include "win/handles.h"

namespace {

using talvex::win::unique_handle;

TEST(SealFileLock, OnePathInAnyCaseIsOneLock) {
  const std::string path = talvex::test::TempDir() + "SealSign.bmp";
  std::string other_case = path;
  for (size_t i = 0; i < other_case.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(other_case[i]);
    other_case[i] = static_cast<char>(i % 2 ? std::tolower(c) : std::toupper(c));
  }
  ASSERT_NE(other_case, path);
  unique_handle first_held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  unique_handle second_held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(first_held && release && second_held);
  std::atomic<bool> first_ok{false}, second_ok{false};
  std::thread first([&] {
    talvex::seal::SealFileLock lock(path.c_str());
    first_ok = lock.held();
    ::SetEvent(first_held.get());
    ::WaitForSingleObject(release.get(), 60000);
  });
  ASSERT_EQ(::WaitForSingleObject(first_held.get(), 60000), WAIT_OBJECT_0);
  std::thread second([&] {
    talvex::seal::SealFileLock lock(other_case.c_str());
    second_ok = lock.held();
    ::SetEvent(second_held.get());
  });
  // The second writer cannot have the lock while the first holds it; a while suffices to see one
  // that does not wait at all.
  EXPECT_EQ(::WaitForSingleObject(second_held.get(), 2000), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the writer of " << other_case << " did not wait for the writer of " << path;
  ::SetEvent(release.get());
  first.join();
  second.join();
  EXPECT_TRUE(first_ok);
  EXPECT_TRUE(second_ok) << "the second writer had the lock once the first gave it back";
}

}  // namespace
