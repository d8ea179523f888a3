// The main of every GoogleTest program. Under Wine a thread that is still starting when the
// process ends makes the whole process die of a segmentation fault inside Wine's own start-up
// code. GoogleTest starts such a thread (the watcher of a thread's thread-local values) the first
// time a test thread uses SCOPED_TRACE or reports a failure, so a short test could return from
// main while that watcher was still starting, above all under load. Here the watcher of the main
// thread is started first, and the tests run only once it is running (its thread-attach
// notification has arrived).
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Set by the first thread that starts after it was made.
HANDLE g_thread_started = nullptr;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && g_thread_started) ::SetEvent(g_thread_started);
}

// Start-up callback of the program image: runs on every new thread once it runs Windows code.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK talvex_thread_event = OnThreadEvent;

void StartThreadLocalWatcher() {
  g_thread_started = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  { testing::ScopedTrace first_use("", 0, ""); }  // the main thread's first thread-local value
  // A generous bound: should the watcher never show up, the tests run anyway.
  if (g_thread_started) ::WaitForSingleObject(g_thread_started, 30000);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartThreadLocalWatcher();
  return RUN_ALL_TESTS();
}
