// TalvexBridge.exe: the native-messaging host that lets a page in a browser without ActiveX use
// Talvex's classes through the browser extension. A reader thread takes frames from the pipe into
// a bounded queue; this thread, an STA with a message loop as a page's thread would be, runs them
// one at a time from its top-level loop only. When this thread sleeps in its message loop, the
// reader wakes it through a message-only window; a dialog's modal loop dispatches that message
// (where it would drop a thread message) and leaves the frame queued, so no call starts inside
// another and none is lost.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <ole2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bridge/host/caller_check.h"
#include "bridge/host/frame_queue.h"
#include "bridge/host/framing.h"
#include "bridge/host/request_id.h"
#include "bridge/host/session.h"

namespace {

using talvex::bridge::FrameQueue;
using talvex::bridge::FrameResult;
using talvex::bridge::InboundFrame;

constexpr UINT kWakeMessage = WM_APP + 1;
const wchar_t kWakeWindowClass[] = L"TalvexBridgeWake";
// Read-ahead while a call runs: a few frames of the largest size at most.
constexpr size_t kQueuedFrames = 64;
constexpr size_t kQueuedBytes = 2 * talvex::bridge::kRequestLimit;
// How long the STA waits for the next frame, and at most goes without looking at its messages,
// before it sleeps in its message loop: a page's calls in a row then cost no trip to the server.
constexpr DWORD kLingerMs = 2;
// How long the STA spins for the next frame first: a caller that sends its next request as soon
// as it has read a reply is answered without waking a sleeping thread.
constexpr DWORD kSpinUs = 100;

// The extension's word that the page went while a call of its ran: the end of the input, with the
// pipe kept open so that the browser leaves the host to finish that call.
const char kEndFrame[] = "{\"type\":\"end\"}";

struct Reader {
  HANDLE input;
  std::shared_ptr<FrameQueue> queue;  // shared: the process may end while the reader still waits in a read
};

void Wake(HWND window) {
  // Posted at most once per sleep of the STA, so the message queue's bound is never near; a
  // refusal is retried rather than lost.
  for (int tries = 0; window && tries < 200 && !::PostMessageW(window, kWakeMessage, 0, 0); ++tries) ::Sleep(5);
}

DWORD WINAPI ReadFrames(void* parameter) {
  std::unique_ptr<Reader> reader(static_cast<Reader*>(parameter));
  for (;;) {
    InboundFrame frame;
    talvex::bridge::RequestIdScan dropped;
    const FrameResult result = talvex::bridge::ReadFrame(reader->input, talvex::bridge::kRequestLimit, frame.bytes,
                                                         [&](const char* data, size_t size) { dropped.Feed(data, size); });
    if (result == FrameResult::kTooLarge) {
      frame.too_large = true;
      frame.id = dropped.Finish();
    } else if (result != FrameResult::kMessage || frame.bytes == kEndFrame) {
      Wake(reader->queue->EndOfInput());
      return 0;
    }
    HWND wake = nullptr;
    if (!reader->queue->Push(std::move(frame), wake)) return 0;
    Wake(wake);
  }
}

HWND CreateWakeWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ::DefWindowProcW;  // the message only ends a wait; the loop looks at the queue
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kWakeWindowClass;
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, kWakeWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// OLE and the wake window, made at the first call that needs an object: the hello, the sites and
// the refusals are answered without them, and OLE is most of the host's start.
class Apartment {
 public:
  Apartment() = default;
  ~Apartment() {
    wake_.reset();
    if (entered_) ::OleUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

  HRESULT Enter() {
    if (entered_) return S_OK;
    const HRESULT hr = ::OleInitialize(nullptr);
    if (FAILED(hr)) return hr;
    entered_ = true;
    wake_.reset(CreateWakeWindow());
    return wake_ ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
  }
  bool ready() const { return static_cast<bool>(wake_); }
  HWND wake() const { return wake_.get(); }

 private:
  bool entered_ = false;
  talvex::win::unique_hwnd wake_;
};

void DispatchWaiting() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Runs until the pipe ends either way; a call that is running then finishes first.
int Serve(HANDLE input, HANDLE output) {
  Apartment apartment;  // outlives the session and its objects
  bool output_open = true;
  talvex::bridge::Session session(
      talvex::policy::SitePolicy::Read(),
      [&](const talvex::bridge::Json& message) {
        if (!output_open) return;
        using talvex::bridge::WriteResult;
        WriteResult written = talvex::bridge::WriteFrame(output, message.Serialize());
        if (written == WriteResult::kTooLarge)
          written = talvex::bridge::WriteFrame(output, talvex::bridge::UnsendableReply(message).Serialize());
        if (written == WriteResult::kBroken) output_open = false;
      },
      [&] { return apartment.Enter(); });
  const auto queue = std::make_shared<FrameQueue>(kQueuedFrames, kQueuedBytes, kSpinUs);
  std::unique_ptr<Reader> reader(new Reader{input, queue});
  const talvex::win::unique_handle thread(::CreateThread(nullptr, 0, &ReadFrames, reader.get(), 0, nullptr));
  if (!thread) return 5;
  reader.release();

  DWORD looked = ::GetTickCount();  // when the STA last looked at its messages
  while (output_open) {
    InboundFrame frame;
    const FrameQueue::Taken taken = queue->Wait(frame, apartment.ready() ? kLingerMs : INFINITE);
    if (taken == FrameQueue::Taken::kEnded) break;
    if (taken == FrameQueue::Taken::kFrame) {
      if (frame.too_large) {
        session.RefuseOversize(frame.id);
      } else {
        session.Handle(frame.bytes);
      }
      if (apartment.ready() && ::GetTickCount() - looked >= kLingerMs) {
        DispatchWaiting();
        looked = ::GetTickCount();
      }
      continue;
    }
    if (!queue->SleepUnlessQueued(apartment.wake())) continue;
    MSG msg;
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    DispatchWaiting();
    looked = ::GetTickCount();
  }
  // A reader still waiting for room gives up; one waiting in a read ends with the process.
  queue->Stop();
  return 0;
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
  return Serve(input, output);
}
