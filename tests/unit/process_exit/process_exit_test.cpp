// Process end with the library in use: the caller program ends hundreds of times, a few at once,
// and every run must end with its own exit code, never with a fault at termination.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/handles.h"

namespace {

using talvex::win::unique_handle;

std::string CallerPath() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  folder.erase(folder.find_last_of('\\') + 1);
  return folder + "exit_caller.exe";
}

struct Run {
  unique_handle process;
  int index = 0;
};

// Starts the caller `runs` times, `parallel` at a time; answers each run's exit code in order.
std::vector<DWORD> RunCaller(const char* mode, int runs, int parallel) {
  const std::string command = "\"" + CallerPath() + "\" " + mode;
  std::vector<DWORD> codes(static_cast<size_t>(runs), STILL_ACTIVE);
  std::vector<Run> running;
  int next = 0;
  while (next < runs || !running.empty()) {
    while (next < runs && static_cast<int>(running.size()) < parallel) {
      std::vector<char> line(command.begin(), command.end());
      line.push_back('\0');
      STARTUPINFOA startup = {sizeof(startup)};
      PROCESS_INFORMATION info = {};
      if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start " << command << ": " << ::GetLastError();
        return codes;
      }
      ::CloseHandle(info.hThread);
      Run run;
      run.process.reset(info.hProcess);
      run.index = next++;
      running.push_back(std::move(run));
    }
    std::vector<HANDLE> handles;
    for (const Run& run : running) handles.push_back(run.process.get());
    const DWORD waited =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 60000);
    if (waited >= WAIT_OBJECT_0 + handles.size()) {
      // A run that hangs at its end is a failure of its own; none is left behind.
      for (const Run& run : running) ::TerminateProcess(run.process.get(), 0xDEAD);
      ADD_FAILURE() << "a run did not end within 60 s";
      return codes;
    }
    Run& done = running[waited - WAIT_OBJECT_0];
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(done.process.get(), &code);
    codes[static_cast<size_t>(done.index)] = code;
    running.erase(running.begin() + (waited - WAIT_OBJECT_0));
  }
  return codes;
}

void ExpectAllClean(const std::vector<DWORD>& codes) {
  int clean = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(codes[i], 0u) << "run " << i << " ended with 0x" << std::hex << codes[i];
    if (codes[i] == 0) ++clean;
  }
  std::printf("%d of %d runs ended cleanly\n", clean, static_cast<int>(codes.size()));
}

TEST(ProcessExit, CallersStillRunningAtReturnFromMain) { ExpectAllClean(RunCaller("", 300, 4)); }

TEST(ProcessExit, AfterARealUnloadAndReload) { ExpectAllClean(RunCaller("unload", 200, 4)); }

}  // namespace
