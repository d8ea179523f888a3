// Eight single-threaded apartments at once, each with its own file control, transferring files and
// texts against the fixture server and converting seals for a few seconds: every result byte-exact,
// and every failure's log entry present once and whole, in the one log all threads share.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "talvex.h"
#include "tests/fixtures/seal/seal_expectation.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace talvex::test {
namespace {

const int kThreads = 8;
const DWORD kRunMs = 4000;

win::unique_bstr Bstr(const std::string& text) { return win::MakeBstr(Widen(text).c_str()); }

std::string Body(int thread, size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 31 + thread * 101 + i / 251) & 0xFF);
  return body;
}

// One apartment's work and what it saw.
struct Worker {
  int index;
  std::string folder;
  std::string url;
  std::string body;
  int cycles = 0;
  std::vector<std::string> wrong;            // what was not byte-exact
  std::vector<std::string> expected_paths;   // the files of the failures it made, in order

  std::string Path(const char* name) const { return folder + "\\" + name; }
  void Check(bool ok, const std::string& what) {
    if (!ok && wrong.size() < 5) wrong.push_back(what + " in cycle " + std::to_string(cycles));
  }
  int PictureWidth() const { return 30 + index * 7; }
  int PictureHeight() const { return 10 + index; }
  LONG Colour() const { return 0x000010 * index; }
  std::string Picture() const { return seal::fixture::Picture(PictureWidth(), PictureHeight()); }
  std::string Seal(LONG width, LONG height) const {
    return seal::fixture::ExpectedSealFile(PictureWidth(), PictureHeight(), static_cast<uint32_t>(Colour()), width,
                                           height);
  }

  void Run(DWORD deadline) {
    ComScope com;
    win::com_ptr<IQuorFileCtrl> control;
    if (FAILED(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control.put_void()))) {
      wrong.push_back("no file control");
      return;
    }
    const std::string local = Path("download.bin"), reply = Path("reply.bin"), picture = Path("picture.bmp");
    const win::unique_bstr echo = Bstr(FixtureUrl("/echo")), bstr_url = Bstr(url), bstr_local = Bstr(local),
                           bstr_reply = Bstr(reply), bstr_picture = Bstr(picture);
    const win::unique_bstr seal_text = Bstr(seal::fixture::Base64(Picture()));
    std::string bytes;
    while (::GetTickCount() < deadline) {
      control->DownloadFile(bstr_url.get(), bstr_local.get());
      Check(ReadBytes(local, bytes) && bytes == body, "download");

      control->UploadFile(echo.get(), bstr_local.get(), bstr_reply.get());
      Check(ReadBytes(reply, bytes) && bytes == body, "file upload");

      const std::string info = "apartment " + std::to_string(index) + " says hello " + std::to_string(cycles);
      control->UploadInfo(echo.get(), Bstr(info).get(), bstr_reply.get());
      Check(ReadBytes(reply, bytes) && bytes == info, "text upload");

      WriteBytes(picture, Picture());
      Check(control->PrepareSealSign(bstr_picture.get(), Colour(), cycles, index) == S_OK, "seal result");
      Check(ReadBytes(picture, bytes) && bytes == Seal(cycles, index), "seal file");

      Check(control->StringToImage(seal_text.get(), Colour(), index, cycles) == S_OK, "shared seal result");

      // A download into a folder that does not exist: one log entry naming this file.
      const std::string nowhere = folder + "\\missing\\" + std::to_string(cycles) + "-" + std::string(150, 'n') + ".bin";
      control->DownloadFile(bstr_url.get(), Bstr(nowhere).get());
      expected_paths.push_back(nowhere);
      ++cycles;
    }
  }
};

TEST(ConcurrentCalls, EightApartmentsTransferAndConvertAtOnce) {
  // COM and the library are set up on this thread first: under Wine 8, loading comdlg32 (which the
  // library imports) while another thread makes the process's first CoInitialize hangs both.
  ComScope com;
  {
    win::com_ptr<IQuorFileCtrl> first;
    ASSERT_EQ(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, first.put_void()), S_OK);
  }
  ClearLog();
  std::vector<Worker> workers;
  for (int t = 0; t < kThreads; ++t) {
    Worker worker{t, MakeTempFolder("concurrent"), "", Body(t, 40000 + 997 * t)};
    const std::string name = UniqueName("concurrent");
    ASSERT_TRUE(StoreFixtureFile(name, worker.body));
    worker.url = FixtureUrl("/file/" + name);
    workers.push_back(worker);
  }
  const DWORD deadline = ::GetTickCount() + kRunMs;
  std::vector<std::thread> threads;
  for (Worker& worker : workers) threads.emplace_back([&worker, deadline] { worker.Run(deadline); });
  for (std::thread& thread : threads) thread.join();

  std::map<std::string, int> entries;  // log message -> times seen
  size_t failures = 0;
  for (const Worker& worker : workers) {
    EXPECT_GT(worker.cycles, 0) << "apartment " << worker.index;
    EXPECT_TRUE(worker.wrong.empty()) << "apartment " << worker.index << ": " << worker.wrong.front();
    for (const std::string& path : worker.expected_paths) entries["\n FileName: " + path] = 0;
    failures += worker.expected_paths.size();
  }
  const std::string head = "SaveDataFile -- CreateFile() failed LastError = ";
  int foreign = 0;
  for (const std::string& message : LogMessages()) {
    const size_t tail = message.find(" \n FileName: ");
    auto found = tail == std::string::npos ? entries.end() : entries.find(message.substr(tail + 1));
    if (message.rfind(head, 0) != 0 || found == entries.end()) {
      if (foreign++ < 3) ADD_FAILURE() << "not a whole entry of this test: " << message.substr(0, 120);
      continue;
    }
    ++found->second;
  }
  int missing = 0, repeated = 0;
  for (const auto& entry : entries) {
    missing += entry.second == 0;
    repeated += entry.second > 1;
  }
  std::printf("%zu failures logged by %d apartments\n", failures, kThreads);
  EXPECT_EQ(foreign, 0);
  EXPECT_EQ(missing, 0) << "of " << failures << " entries";
  EXPECT_EQ(repeated, 0);

  // The shared seal file is the last writer's, whole.
  std::string seal;
  ASSERT_TRUE(ReadBytes(TempDir() + "SealSign.bmp", seal));
  bool whole = false;
  for (const Worker& worker : workers)
    for (int cycle = worker.cycles - 1; cycle >= 0 && !whole; --cycle)
      whole = seal == worker.Seal(worker.index, cycle);
  EXPECT_TRUE(whole) << "SealSign.bmp holds no apartment's seal file (" << seal.size() << " bytes)";

  for (const Worker& worker : workers) {
    for (const char* name : {"download.bin", "reply.bin", "picture.bmp"}) RemoveFile(worker.Path(name));
    ::RemoveDirectoryA(worker.folder.c_str());
  }
}

}  // namespace
}  // namespace talvex::test
