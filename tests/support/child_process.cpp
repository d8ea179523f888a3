#include "tests/support/child_process.h"

namespace talvex::test {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

win::unique_handle StartProcess(const std::string& command_line, STARTUPINFOA& startup, bool inherit_handles) {
  const int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    std::string line = command_line;  // CreateProcessA may write into the line
    PROCESS_INFORMATION process = {};
    if (::CreateProcessA(nullptr, &line[0], nullptr, nullptr, inherit_handles ? TRUE : FALSE, 0, nullptr, nullptr,
                         &startup, &process)) {
      ::CloseHandle(process.hThread);
      return win::unique_handle(process.hProcess);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts) {
      ::SetLastError(error);
      return win::unique_handle();
    }
    ::Sleep(200 * attempt);
  }
}

ChildProcess::ChildProcess(const std::string& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  process_ = StartProcess(command_line, startup, false);
}

ChildProcess::~ChildProcess() {
  if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
  }
}

DWORD ChildProcess::Wait(DWORD timeout_ms) {
  if (!process_) return ~0u;
  if (::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
    return ~0u;
  }
  DWORD code = ~0u;
  ::GetExitCodeProcess(process_.get(), &code);
  return code;
}

}  // namespace talvex::test
