#pragma once
// TalvexBridge.exe started as the browser starts it: the caller's origin as its argument, frames
// over its standard input and output. Replies are read on a thread of their own, so that a test
// can write a flood while the host holds a call, and wait for a reply with a bound.
#include <windows.h>

#include <deque>
#include <string>
#include <thread>

#include "bridge/host/json.h"
#include "win/handles.h"
#include "win/sync.h"

namespace talvex::test {

class HostProcess {
 public:
  HostProcess();
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  DWORD id() const { return process_id_; }
  // False once the pipe is gone (the host ended) or the write failed.
  bool Send(const std::string& frame);
  bool SendLength(size_t length);  // a length prefix alone, for a frame written in parts
  bool SendBytes(const std::string& bytes);
  // The next message, or a null value when none came within `timeout_ms` or the pipe ended.
  bridge::Json Receive(DWORD timeout_ms = 20000);
  // The browser closes its end: the host reads the end of its input.
  void CloseInput();
  // The host's exit code once it ended within `timeout_ms`, else ~0u (it is still running).
  DWORD WaitForExit(DWORD timeout_ms);
  // The host's current and peak working set, in bytes.
  bool Memory(size_t& current, size_t& peak) const;
  // The visible dialog of the host, waited for; null when none came.
  HWND WaitForDialog() const;

 private:
  void ReadReplies();

  win::unique_handle process_;
  DWORD process_id_ = 0;
  win::unique_handle input_;   // what the host reads
  win::unique_handle output_;  // what the host writes
  win::CriticalSection lock_;
  win::ConditionVariable arrived_;
  std::deque<std::string> replies_;
  bool ended_ = false;
  std::thread reader_;
};

// The frame of a call, as the extension sends it.
std::string CallFrame(int id, const std::string& cls, const std::string& method, const std::string& args_json);

}  // namespace talvex::test
