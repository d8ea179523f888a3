#include "tests/browser/host_process.h"

#include <psapi.h>

#include "bridge/host/framing.h"
#include "tests/support/dialog_user.h"
#include "tests/support/files.h"

namespace talvex::test {
namespace {

// The caller the built host manifest allows, as Chromium names it to the host.
std::string OwnExtension() {
  std::string text;
  bridge::Json manifest;
  if (!ReadBytes(TALVEX_HOST_MANIFEST, text) || !bridge::Json::Parse(text, manifest)) return std::string();
  const bridge::Json& origins = manifest["allowed_origins"];
  return origins.items().empty() ? std::string() : origins.items()[0].text();
}

}  // namespace

HostProcess::HostProcess() {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  win::unique_handle host_input, host_output;
  if (!::CreatePipe(host_input.put(), input_.put(), &inherit, 1 << 16) ||
      !::CreatePipe(output_.put(), host_output.put(), &inherit, 1 << 16))
    return;
  ::SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = host_input.get();
  startup.hStdOutput = host_output.get();
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::string line = std::string("\"") + TALVEX_BRIDGE_HOST + "\" " + OwnExtension();
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return;
  process_.reset(process.hProcess);
  process_id_ = process.dwProcessId;
  ::CloseHandle(process.hThread);
  reader_ = std::thread([this] { ReadReplies(); });
}

HostProcess::~HostProcess() {
  input_.reset();
  if (process_ && ::WaitForSingleObject(process_.get(), 5000) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
  }
  if (reader_.joinable()) reader_.join();
}

void HostProcess::ReadReplies() {
  for (;;) {
    std::string message;
    const bridge::FrameResult result = bridge::ReadFrame(output_.get(), 64 << 20, message);
    win::ScopedLock hold(lock_);
    if (result != bridge::FrameResult::kMessage) {
      ended_ = true;
      arrived_.WakeAll();
      return;
    }
    replies_.push_back(std::move(message));
    arrived_.WakeAll();
  }
}

bool HostProcess::SendBytes(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    DWORD done = 0;
    if (!input_ || !::WriteFile(input_.get(), bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &done, nullptr))
      return false;
    at += done;
  }
  return true;
}

bool HostProcess::SendLength(size_t n) {
  return SendBytes(std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)});
}

bool HostProcess::Send(const std::string& frame) { return SendLength(frame.size()) && SendBytes(frame); }

bridge::Json HostProcess::Receive(DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  std::string message;
  {
    win::ScopedLock hold(lock_);
    while (replies_.empty() && !ended_) {
      const DWORD waited = ::GetTickCount() - start;
      if (waited >= timeout_ms) break;
      arrived_.Wait(lock_, timeout_ms - waited);
    }
    if (replies_.empty()) return bridge::Json();
    message = std::move(replies_.front());
    replies_.pop_front();
  }
  bridge::Json parsed;
  return bridge::Json::Parse(message, parsed) ? parsed : bridge::Json::String("unparsable: " + message.substr(0, 200));
}

void HostProcess::CloseInput() { input_.reset(); }

DWORD HostProcess::WaitForExit(DWORD timeout_ms) {
  if (!process_ || ::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return ~0u;
  DWORD code = ~0u;
  ::GetExitCodeProcess(process_.get(), &code);
  return code;
}

bool HostProcess::Memory(size_t& current, size_t& peak) const {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!process_ || !::GetProcessMemoryInfo(process_.get(), &counters, sizeof(counters))) return false;
  current = counters.WorkingSetSize;
  peak = counters.PeakWorkingSetSize;
  return true;
}

HWND HostProcess::WaitForDialog() const { return WaitForDialogOf(process_id_); }

std::string CallFrame(int id, const std::string& cls, const std::string& method, const std::string& args_json) {
  return "{\"args\":" + args_json + ",\"class\":\"" + cls + "\",\"id\":" + std::to_string(id) + ",\"method\":\"" +
         method + "\",\"type\":\"call\"}";
}

}  // namespace talvex::test
