// Process end with the library in use: the caller program ends hundreds of times, a few at once,
// and every run must end with its own exit code, never with a fault at termination.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "win/handles.h"

namespace {

using talvex::win::unique_handle;

const DWORD kRunBoundMs = 60000;

struct Run {
  unique_handle process;
  size_t index = 0;
};

// What became of each run: its exit code once it ended, or why it has none.
struct Outcome {
  enum Kind { kNotStarted, kEnded, kHung } kind = kNotStarted;
  DWORD code = 0;
};

// Starts the caller `runs` times, `parallel` at a time, and waits for every run it started; answers
// each run's outcome in order. A refused start ends the starting (after the bounded retry of that
// start alone), never the waiting for the runs already under way.
std::vector<Outcome> RunCaller(const char* mode, int runs, int parallel) {
  const std::string command = "\"" + talvex::test::ProgramFolder() + "exit_caller.exe\" " + mode;
  std::vector<Outcome> outcomes(static_cast<size_t>(runs));
  std::vector<Run> running;
  size_t next = 0;
  bool starting = true;
  while ((starting && next < outcomes.size()) || !running.empty()) {
    while (starting && next < outcomes.size() && static_cast<int>(running.size()) < parallel) {
      STARTUPINFOA startup = {sizeof(startup)};
      Run run;
      run.process = talvex::test::StartProcess(command, startup, false);
      if (!run.process) {
        ADD_FAILURE() << "cannot start " << command << " (run " << next << "): " << ::GetLastError();
        starting = false;
        break;
      }
      run.index = next++;
      running.push_back(std::move(run));
    }
    if (running.empty()) break;
    std::vector<HANDLE> handles;
    for (const Run& run : running) handles.push_back(run.process.get());
    const DWORD waited = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kRunBoundMs);
    if (waited >= WAIT_OBJECT_0 + handles.size()) {
      // A run that hangs at its end is a failure of its own; none is left behind.
      for (Run& run : running) {
        ::TerminateProcess(run.process.get(), 0xDEAD);
        ::WaitForSingleObject(run.process.get(), kRunBoundMs);
        outcomes[run.index].kind = Outcome::kHung;
      }
      running.clear();
      starting = false;
      continue;
    }
    // The handle is signalled, so the process has ended and its exit code is final.
    Run& done = running[waited - WAIT_OBJECT_0];
    Outcome& outcome = outcomes[done.index];
    outcome.kind = Outcome::kEnded;
    ::GetExitCodeProcess(done.process.get(), &outcome.code);
    running.erase(running.begin() + (waited - WAIT_OBJECT_0));
  }
  return outcomes;
}

void ExpectAllClean(const std::vector<Outcome>& outcomes) {
  int clean = 0;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    if (outcome.kind == Outcome::kNotStarted) continue;  // the refused start failed the test already
    EXPECT_EQ(outcome.kind, Outcome::kEnded) << "run " << i << " did not end within " << kRunBoundMs << " ms";
    if (outcome.kind != Outcome::kEnded) continue;
    EXPECT_EQ(outcome.code, 0u) << "run " << i << " ended with 0x" << std::hex << outcome.code;
    if (outcome.code == 0) ++clean;
  }
  std::printf("%d of %d runs ended cleanly\n", clean, static_cast<int>(outcomes.size()));
}

TEST(ProcessExit, CallersStillRunningAtReturnFromMain) { ExpectAllClean(RunCaller("", 300, 4)); }

TEST(ProcessExit, AfterARealUnloadAndReload) { ExpectAllClean(RunCaller("unload", 200, 4)); }

}  // namespace
