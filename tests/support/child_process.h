#pragma once
// Helper programs started by a test, each with a bound: a child that outlives it is ended, so that
// no test waits for ctest's time-out or leaves a process behind.
#include <windows.h>

#include <string>

#include "win/handles.h"

namespace talvex::test {

// The folder of the running test program, with its trailing backslash (helpers are built beside it).
std::string ProgramFolder();

// CreateProcessA, with the thread handle closed and the process handle owned. Under load Wine now and
// then loses a new process before its start-up is done and answers ERROR_INTERNAL_ERROR: only such a
// start is tried again, a few times; any other refusal is answered at once. On failure the handle
// is empty and GetLastError() tells the last refusal.
win::unique_handle StartProcess(const std::string& command_line, STARTUPINFOA& startup, bool inherit_handles);

class ChildProcess {
 public:
  // Starts `command_line`; started() tells whether it runs.
  explicit ChildProcess(const std::string& command_line);
  // Ends the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  // Waits up to `timeout_ms` for the child to end; answers its exit code, or ~0u when it did not end
  // in time (it is ended then) or never started.
  DWORD Wait(DWORD timeout_ms);

 private:
  win::unique_handle process_;
};

}  // namespace talvex::test
