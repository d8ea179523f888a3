// TalvexBridge.exe: the native-messaging host that lets a page in a browser without ActiveX use
// Talvex's classes through the browser extension. Frames are read on a reader thread and run on
// this thread, an STA with a message loop, as a page's thread would be.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <ole2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bridge/host/caller_check.h"
#include "bridge/host/framing.h"
#include "bridge/host/session.h"

namespace {

using talvex::bridge::FrameResult;

constexpr UINT kFrameMessage = WM_APP + 1;     // lParam: a std::string* to run
constexpr UINT kOversizeMessage = WM_APP + 2;  // a request that was dropped
constexpr UINT kEndMessage = WM_APP + 3;       // the browser closed the pipe

struct ReaderStart {
  HANDLE input;
  DWORD sta_thread;
};

void PostToSta(DWORD thread, UINT message, LPARAM payload) {
  // The queue holds a bounded number of messages; a burst waits rather than being lost.
  while (!::PostThreadMessageW(thread, message, 0, payload)) ::Sleep(5);
}

DWORD WINAPI ReadFrames(void* parameter) {
  const ReaderStart start = *static_cast<ReaderStart*>(parameter);
  for (;;) {
    std::unique_ptr<std::string> frame(new std::string());
    const FrameResult result = talvex::bridge::ReadFrame(start.input, talvex::bridge::kRequestLimit, *frame);
    if (result == FrameResult::kMessage) {
      PostToSta(start.sta_thread, kFrameMessage, reinterpret_cast<LPARAM>(frame.release()));
    } else if (result == FrameResult::kTooLarge) {
      PostToSta(start.sta_thread, kOversizeMessage, 0);
    } else {
      PostToSta(start.sta_thread, kEndMessage, 0);
      return 0;
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (!talvex::bridge::IsOwnCaller(argc, argv)) {
    std::fprintf(stderr, "TalvexBridge: refused caller %ls %ls\n", argc < 2 ? L"(none)" : argv[1], argc < 3 ? L"" : argv[2]);
    return 3;
  }
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (FAILED(::OleInitialize(nullptr))) return 4;

  int exit_code = 0;
  {
    bool pipe_open = true;
    talvex::bridge::Session session(talvex::policy::SitePolicy::Read(), [&](const talvex::bridge::Json& message) {
      if (pipe_open && !talvex::bridge::WriteFrame(output, message.Serialize())) pipe_open = false;
    });
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue exists before the reader posts
    ReaderStart start = {input, ::GetCurrentThreadId()};
    const HANDLE reader = ::CreateThread(nullptr, 0, &ReadFrames, &start, 0, nullptr);
    if (!reader) {
      exit_code = 5;
    } else {
      bool running = true;
      while (running && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kFrameMessage) {
          std::unique_ptr<std::string> frame(reinterpret_cast<std::string*>(msg.lParam));
          session.Handle(*frame);
        } else if (!msg.hwnd && msg.message == kOversizeMessage) {
          session.RefuseOversize();
        } else if (!msg.hwnd && msg.message == kEndMessage) {
          running = false;
        } else {
          ::TranslateMessage(&msg);
          ::DispatchMessageW(&msg);
        }
      }
      ::WaitForSingleObject(reader, INFINITE);
      ::CloseHandle(reader);
    }
  }
  ::OleUninitialize();
  return exit_code;
}
