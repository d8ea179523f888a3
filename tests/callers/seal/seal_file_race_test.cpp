// StringToImage calls made at the same moment from two threads, or from two processes, of one user:
// all of them write the one seal file "SealSign.bmp". After each simultaneous pair the file must be
// exactly one caller's seal file (its picture and its one trailer), and each caller answered S_OK.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "talvex.h"
#include "tests/callers/seal/seal_pair.h"
#include "tests/support/child_process.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

const int kThreadRounds = 400;
const int kProcessRounds = 300;

std::string SealPath() { return TempDir() + "\\SealSign.bmp"; }

class Writer {
 public:
  explicit Writer(const SealWriter& me) : me_(me) {
    if (FAILED(CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control_.put_void()))) control_.reset();
  }
  bool created() const { return control_ && text_; }
  HRESULT Write() {
    return created() ? control_->StringToImage(text_.get(), me_.colour, me_.trailer_width, me_.trailer_height)
                     : E_FAIL;
  }

 private:
  const SealWriter& me_;
  win::com_ptr<IQuorFileCtrl> control_;
  win::unique_bstr text_ = win::MakeBstr(SealText(me_).c_str());
};

// Two threads meet at each Meet() before either goes on.
class Rendezvous {
 public:
  void Meet() {
    std::unique_lock<std::mutex> lock(mutex_);
    const int generation = generation_;
    if (++arrived_ == 2) {
      arrived_ = 0;
      ++generation_;
      changed_.notify_all();
      return;
    }
    changed_.wait(lock, [&] { return generation_ != generation; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int generation_ = 0;
};

// What a pair left: the seal file of one of the two, and both answers S_OK.
void ExpectOneWholeSealFile(int round, HRESULT first, HRESULT second, int& wrong) {
  std::string bytes;
  ReadBytes(SealPath(), bytes);
  const bool whole = bytes == ExpectedSeal(kSealWriters[0]) || bytes == ExpectedSeal(kSealWriters[1]);
  if (whole && first == S_OK && second == S_OK) return;
  if (wrong++ < 5)
    ADD_FAILURE() << "round " << round << ": results " << std::hex << first << ", " << second << "; file of "
                  << std::dec << bytes.size() << " bytes" << (whole ? "" : ", neither caller's seal file");
}

TEST(SealFileRace, TwoThreadsAtOnce) {
  // COM first here: under Wine 8, loading comdlg32 (which the library imports) while another thread
  // makes the process's first CoInitialize hangs both.
  ComScope com;
  Rendezvous rendezvous;
  HRESULT second_result = E_FAIL;
  std::thread second([&] {
    ComScope com;
    Writer writer(kSealWriters[1]);
    for (int round = 0; round < kThreadRounds; ++round) {
      rendezvous.Meet();
      second_result = writer.Write();
      rendezvous.Meet();
    }
  });
  Writer writer(kSealWriters[0]);
  EXPECT_TRUE(writer.created()) << "no file control";
  int wrong = 0;
  for (int round = 0; round < kThreadRounds; ++round) {
    rendezvous.Meet();
    const HRESULT first = writer.Write();
    rendezvous.Meet();  // both calls returned; the second thread waits for the next round
    ExpectOneWholeSealFile(round, first, second_result, wrong);
  }
  second.join();
  EXPECT_EQ(wrong, 0) << "of " << kThreadRounds << " pairs";
}

TEST(SealFileRace, TwoProcessesAtOnce) {
  const std::string stem = UniqueName("talvex-seal-pair");
  win::unique_handle go(::CreateEventA(nullptr, FALSE, FALSE, (stem + "-go").c_str()));
  win::unique_handle ok(::CreateEventA(nullptr, FALSE, FALSE, (stem + "-ok").c_str()));
  win::unique_handle failed(::CreateEventA(nullptr, FALSE, FALSE, (stem + "-failed").c_str()));
  ASSERT_TRUE(go && ok && failed);
  ComScope com;
  Writer writer(kSealWriters[0]);
  ASSERT_TRUE(writer.created()) << "no file control";
  ChildProcess child(ProgramFolder() + "seal_pair_writer.exe " + stem + " " + std::to_string(kProcessRounds));
  ASSERT_TRUE(child.started());

  int wrong = 0;
  for (int round = 0; round < kProcessRounds; ++round) {
    ::SetEvent(go.get());
    const HRESULT first = writer.Write();
    HANDLE answers[] = {ok.get(), failed.get()};
    const DWORD answer = ::WaitForMultipleObjects(2, answers, FALSE, 60000);
    ASSERT_TRUE(answer == WAIT_OBJECT_0 || answer == WAIT_OBJECT_0 + 1) << "the second process stopped answering";
    ExpectOneWholeSealFile(round, first, answer == WAIT_OBJECT_0 ? S_OK : E_UNEXPECTED, wrong);
  }
  EXPECT_EQ(child.Wait(60000), 0u);
  EXPECT_EQ(wrong, 0) << "of " << kProcessRounds << " pairs";
}

}  // namespace
}  // namespace talvex::test
