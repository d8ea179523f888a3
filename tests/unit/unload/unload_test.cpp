// Browsers unload an idle server with CoFreeUnusedLibraries and load it again: each round must give
// back every kernel handle and thread-local slot that the DLL's runtime took. A child process does
// the rounds, so that its counts see nothing but the loads.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>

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

std::string ChildPath() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1) + "unload_rounds.exe";
}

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
  PROCESS_INFORMATION process = {};
  std::string line = command_line;
  if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return ChildRun::kNotStarted;
  }
  win::unique_handle process_handle(process.hProcess);
  win::unique_handle thread_handle(process.hThread);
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
  const std::string output_path = TempDir() + UniqueName("unload") + ".txt";
  const std::string command = "\"" + ChildPath() + "\" " + GetParam() + " " + std::to_string(kRounds) + " \"" +
                              EnvOr("TALVEX_DLL", "Talvex.dll") + "\"";
  DWORD exit_code = ~0u;
  ChildRun run = RunChild(command, output_path, exit_code);
  // Wine under heavy load now and then leaves a child hanging; a second run tells that from a fault.
  if (run == ChildRun::kTimedOut) run = RunChild(command, output_path, exit_code);
  std::string output;
  ReadBytes(output_path, output);
  RemoveFile(output_path);
  ASSERT_EQ(run, ChildRun::kDone) << command;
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

}  // namespace
}  // namespace talvex::test
