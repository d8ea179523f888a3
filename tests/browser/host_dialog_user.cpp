// The user of the bridge host's dialog for the browser tests, run in the browser's prefix beside
// the host the browser started. Commands on standard input, one a line, each answered with a line:
//   find    -> "dialog <process id> <title>" for the host's visible dialog, waited for; "none"
//   cancel  -> presses Cancel in it: "gone" once it closed, "stayed" when it did not
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/support/dialog_user.h"

int main() {
  using namespace talvex::test;
  HWND dialog = nullptr;
  char line[64];
  while (std::fgets(line, sizeof(line), stdin)) {
    if (std::strncmp(line, "find", 4) == 0) {
      dialog = WaitForDialogOfImage(L"TalvexBridge.exe");
      DWORD process = 0;
      wchar_t title[128] = {};
      if (dialog) {
        ::GetWindowThreadProcessId(dialog, &process);
        ::GetWindowTextW(dialog, title, 128);
        std::printf("dialog %lu %ls\n", process, title);
      } else {
        std::printf("none\n");
      }
    } else if (std::strncmp(line, "cancel", 6) == 0) {
      if (dialog) Press(dialog, IDCANCEL);
      std::printf(dialog && WaitUntilGone(dialog) ? "gone\n" : "stayed\n");
      dialog = nullptr;
    }
    std::fflush(stdout);
  }
  return 0;
}
