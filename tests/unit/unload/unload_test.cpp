// Browsers unload an idle server with CoFreeUnusedLibraries and load it again: each round must give
// back every kernel handle and thread-local slot that the DLL's runtime took. A child process does
// the rounds, so that its counts see nothing but the loads. And threads that end while the DLL
// stays loaded must take the runtime's data for them along.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "tests/fixtures/setup/setup_world.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/test_env.h"
#include "win/handles.h"

namespace talvex::test {
namespace {

const int kRounds = 500;
// Far below one per round: what a platform cache may add now and then, never a leak per load.
const int kAllowedGrowth = 5;
const DWORD kChildBoundMs = 90000;

struct Counts {
  std::map<std::string, std::pair<int, int>> handles;
  std::pair<int, int> tls_slots{0, 0};
  int rounds = 0;
};

enum class ChildRun { kDone, kTimedOut, kNotStarted };

// Runs the child with its output in a file; one that does not come back within the bound is ended.
ChildRun RunChild(const std::string& command_line, const std::string& output_path, DWORD& exit_code) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  win::unique_hfile output(::CreateFileA(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) return ChildRun::kNotStarted;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  const win::unique_handle process_handle = StartProcess(command_line, startup, true);
  if (!process_handle) return ChildRun::kNotStarted;
  if (::WaitForSingleObject(process_handle.get(), kChildBoundMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_handle.get(), 1);
    ::WaitForSingleObject(process_handle.get(), kChildBoundMs);
    return ChildRun::kTimedOut;
  }
  ::GetExitCodeProcess(process_handle.get(), &exit_code);
  return ChildRun::kDone;
}

Counts ParseCounts(const std::string& text) {
  Counts counts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, type;
    int before = 0, after = 0;
    fields >> kind;
    if (kind == "handles" && fields >> type >> before >> after) counts.handles[type] = {before, after};
    if (kind == "tls-slots" && fields >> before >> after) counts.tls_slots = {before, after};
    if (kind == "rounds") fields >> counts.rounds;
  }
  return counts;
}

class Unload : public ::testing::TestWithParam<const char*> {};

TEST_P(Unload, RoundsLeaveNoHandlesOrSlotsBehind) {
  // A template folder and no setup list: each load's setup call gets as far as reading the list.
  SetupWorld setup;
  setup.SetOffice(12, "UserTemplates", setup.MakeFolder("unload-templates"));
  const std::string output_path = TempDir() + UniqueName("unload") + ".txt";
  const std::string command = "\"" + ProgramFolder() + "unload_rounds.exe\" " + GetParam() + " " +
                              std::to_string(kRounds) + " \"" + EnvOr("TALVEX_DLL", "Talvex.dll") + "\"";
  DWORD exit_code = ~0u;
  const ChildRun run = RunChild(command, output_path, exit_code);
  std::string output;
  ReadBytes(output_path, output);
  RemoveFile(output_path);
  // A child that hangs is a fault of the rounds, never run again to pass.
  ASSERT_EQ(run, ChildRun::kDone) << command << (run == ChildRun::kTimedOut ? ": no end within the bound" : "")
                                  << "\n" << output;
  ASSERT_EQ(exit_code, 0u) << output;
  const Counts counts = ParseCounts(output);
  ASSERT_EQ(counts.rounds, kRounds) << output;
  std::cout << output;

  // The child holds the platform libraries the DLL imports, so every handle it gains is the DLL's.
  for (const auto& entry : counts.handles) {
    EXPECT_LE(entry.second.second - entry.second.first, kAllowedGrowth) << entry.first << " handles";
  }
  EXPECT_GE(counts.tls_slots.second - counts.tls_slots.first, -kAllowedGrowth) << "free TLS slots";
}

INSTANTIATE_TEST_SUITE_P(BothWays, Unload, ::testing::Values("free", "cofree"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "free" ? "FreeLibrary" : "CoFreeUnusedLibraries";
                         });

// Bytes in use in all heaps of the process.
long long HeapBytesInUse() {
  HANDLE heaps[256];
  const DWORD count = ::GetProcessHeaps(256, heaps);
  long long total = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    ::HeapLock(heaps[i]);
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    ::HeapUnlock(heaps[i]);
  }
  return total;
}

DWORD WINAPI CallProbe(void* function) { return static_cast<DWORD>(reinterpret_cast<int (*)()>(function)()); }

// Threads of the host that ran into the DLL's exception handling and ended while it stays loaded:
// the runtime's data of each (about 150 bytes) is given back at thread end, not kept until unload.
TEST(UnloadThreads, EndedThreadsLeaveNoRuntimeDataBehind) {
  const int kWarmUpThreads = 20, kThreads = 500;
  const long long kAllowedBytes = 16 * kThreads;
  win::unique_hmodule probe(::LoadLibraryA((ProgramFolder() + "thread_data_probe.dll").c_str()));
  ASSERT_TRUE(probe);
  void* const raise_and_catch = reinterpret_cast<void*>(::GetProcAddress(probe.get(), "RaiseAndCatch"));
  ASSERT_NE(raise_and_catch, nullptr);
  const auto run_threads = [&](int count) {
    for (int i = 0; i < count; ++i) {
      win::unique_handle thread(::CreateThread(nullptr, 0, CallProbe, raise_and_catch, 0, nullptr));
      ASSERT_TRUE(thread);
      ASSERT_EQ(::WaitForSingleObject(thread.get(), kChildBoundMs), WAIT_OBJECT_0);
      DWORD result = 0;
      ::GetExitCodeThread(thread.get(), &result);
      ASSERT_EQ(result, 1u);
    }
  };
  run_threads(kWarmUpThreads);
  const long long before = HeapBytesInUse();
  run_threads(kThreads);
  EXPECT_LE(HeapBytesInUse() - before, kAllowedBytes);
}

}  // namespace
}  // namespace talvex::test
