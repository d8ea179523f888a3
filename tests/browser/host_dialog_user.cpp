// The user of the bridge host's dialog for the browser tests, run in the browser's prefix beside
// the host the browser started. Commands on standard input, one a line, each answered with a line:
//   find    -> "dialog <process id> <title>" for the host's visible dialog, waited for; "none"
//   cancel  -> presses Cancel in it: "gone" once it closed, "stayed" when it did not, "none"
//              when the last find found none
//   ended   -> "ended" once the process of the dialog last found has ended, "running" when it
//              still runs after 20 s
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/support/dialog_user.h"
#include "win/handles.h"

int main() {
  using namespace talvex::test;
  HWND dialog = nullptr;
  talvex::win::unique_handle host;  // the process of the dialog last found
  char line[64];
  while (std::fgets(line, sizeof(line), stdin)) {
    if (std::strncmp(line, "find", 4) == 0) {
      dialog = WaitForDialogOfImage(L"TalvexBridge.exe");
      DWORD process = 0;
      wchar_t title[128] = {};
      if (dialog) {
        ::GetWindowThreadProcessId(dialog, &process);
        host.reset(::OpenProcess(SYNCHRONIZE, FALSE, process));
        ::GetWindowTextW(dialog, title, 128);
        std::printf("dialog %lu %ls\n", process, title);
      } else {
        std::printf("none\n");
      }
    } else if (std::strncmp(line, "cancel", 6) == 0) {
      if (dialog) Press(dialog, IDCANCEL);
      std::printf(!dialog ? "none\n" : WaitUntilGone(dialog) ? "gone\n" : "stayed\n");
      dialog = nullptr;
    } else if (std::strncmp(line, "ended", 5) == 0) {
      std::printf(host && ::WaitForSingleObject(host.get(), 20000) == WAIT_OBJECT_0 ? "ended\n" : "running\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
