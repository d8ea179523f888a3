// The log's entry layout, read back from "C:\Talvex.txt".
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/log.h"
#include "tests/support/child_process.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "tests/unit/log/log_entry_text.h"

namespace {

using talvex::WriteLog;
using talvex::test::ClearLog;
using talvex::test::LogEntryText;
using talvex::test::LogMessages;
using talvex::test::ReadLogText;

class WriteLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override {
    ::RemoveDirectoryA("C:\\Talvex.txt");
    ClearLog();
  }
};

bool IsDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

TEST_F(WriteLogTest, EntriesAreAnEmptyLineATimeStampAndTheMessage) {
  WriteLog("SetDataInfo -- SafeArrayCreate() failed");
  WriteLog("XMLHttpRequest -- IXMLHTTPRequestPtr->send() failed, HRESULT = %X \n Method: %s , Server: %s",
           0x800C0008u, "GET", "http://127.0.0.1:1/x");
  const std::string text = ReadLogText();

  // Byte for byte apart from the time stamps: CR LF everywhere, no bare LF, ends in its line break.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  ASSERT_EQ(text.substr(0, 3), "\r\n ");
  // " YYYY-MM-DD HH:MM:SS.mmm": every field zero-padded to its width.
  const std::string stamp = text.substr(3, 23);
  EXPECT_TRUE(IsDigits(stamp.substr(0, 4)) && stamp[4] == '-' && IsDigits(stamp.substr(5, 2)) && stamp[7] == '-' &&
              IsDigits(stamp.substr(8, 2)) && stamp[10] == ' ' && IsDigits(stamp.substr(11, 2)) && stamp[13] == ':' &&
              IsDigits(stamp.substr(14, 2)) && stamp[16] == ':' && IsDigits(stamp.substr(17, 2)) &&
              stamp[19] == '.' && IsDigits(stamp.substr(20, 3)))
      << stamp;
  EXPECT_EQ(text.substr(26, 2), "\r\n");
  EXPECT_EQ(text.substr(28, 41), "SetDataInfo -- SafeArrayCreate() failed\r\n");

  const std::vector<std::string> messages = LogMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "SetDataInfo -- SafeArrayCreate() failed");
  // A line feed inside a message starts a second line, which begins with the blank after it.
  EXPECT_EQ(messages[1],
            "XMLHttpRequest -- IXMLHTTPRequestPtr->send() failed, HRESULT = 800C0008 \n"
            " Method: GET , Server: http://127.0.0.1:1/x");
}

TEST_F(WriteLogTest, FormatsAsPrintfDoes) {
  WriteLog("a %X b %x c %d d %s e %s", 0xABCDu, 0xABCDu, -5, "text", static_cast<const char*>(nullptr));
  const std::vector<std::string> messages = LogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "a ABCD b abcd c -5 d text e (null)");
}

TEST_F(WriteLogTest, AnUnwritableLogChangesNothingForTheCaller) {
  // As root a read-only attribute does not stop writes; a folder of that name does.
  ASSERT_TRUE(::CreateDirectoryA("C:\\Talvex.txt", nullptr));
  ::SetLastError(0x1234);
  WriteLog("SaveDataFile -- catch()");
  EXPECT_EQ(::GetLastError(), 0x1234u) << "the caller's last error survives";
  EXPECT_EQ(::GetFileAttributesA("C:\\Talvex.txt") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(WriteLogTest, OthersMayHoldTheLogOpen) {
  WriteLog("first");
  HANDLE reader = ::CreateFileA("C:\\Talvex.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  WriteLog("second");
  ::CloseHandle(reader);
  const std::vector<std::string> messages = LogMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "second");
}

// Every writer's entries, each exactly once and whole, whatever the order between writers.
void ExpectEveryEntryOnceAndWhole(int writers, int entries, size_t bytes) {
  std::map<std::string, int> expected;
  for (int w = 0; w < writers; ++w)
    for (int i = 0; i < entries; ++i) expected[LogEntryText(w, i, bytes)] = 0;
  const std::vector<std::string> messages = LogMessages();
  EXPECT_EQ(messages.size(), expected.size());
  int foreign = 0;
  std::string first_foreign;
  for (const std::string& message : messages) {
    auto found = expected.find(message);
    if (found == expected.end()) {
      if (foreign++ == 0) first_foreign = message.substr(0, 60);
    } else {
      ++found->second;
    }
  }
  EXPECT_EQ(foreign, 0) << "torn, merged or malformed entries, the first: " << first_foreign;
  int missing = 0, repeated = 0;
  for (const auto& entry : expected) {
    if (entry.second == 0) ++missing;
    if (entry.second > 1) ++repeated;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(repeated, 0);
}

TEST_F(WriteLogTest, TwoProcessesWritingAtOnceLoseAndTearNothing) {
  const int kEntries = 150;
  const size_t kBytes = 5 * 1024;
  const std::string event_name = talvex::test::UniqueName("talvex-log-start");
  talvex::win::unique_handle start(::CreateEventA(nullptr, TRUE, FALSE, event_name.c_str()));
  ASSERT_TRUE(start);
  const std::string writer = talvex::test::ProgramFolder() + "log_writer.exe " + event_name + " ";
  talvex::test::ChildProcess first(writer + "0 " + std::to_string(kEntries) + " " + std::to_string(kBytes));
  talvex::test::ChildProcess second(writer + "1 " + std::to_string(kEntries) + " " + std::to_string(kBytes));
  ASSERT_TRUE(first.started() && second.started());
  ::SetEvent(start.get());
  EXPECT_EQ(first.Wait(120000), 0u);
  EXPECT_EQ(second.Wait(120000), 0u);
  ExpectEveryEntryOnceAndWhole(2, kEntries, kBytes);
}

TEST_F(WriteLogTest, ThreadsWritingAtOnceLoseAndTearNothing) {
  const int kThreads = 8, kEntries = 200;
  const size_t kBytes = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) WriteLog("%s", LogEntryText(t, i, kBytes).c_str());
    });
  for (std::thread& thread : threads) thread.join();
  ExpectEveryEntryOnceAndWhole(kThreads, kEntries, kBytes);
}

}  // namespace
