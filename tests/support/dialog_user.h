#pragma once
// Plays the user of a modal dialog of this process from a second thread, while the test's own
// thread waits inside the call that shows it: finds the dialog, reads and fills its fields,
// presses its buttons. What it found wrong is collected as text for the test to check.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "win/handles.h"

namespace talvex::test {

// The visible dialog (#32770) of this process with the given owner, and the given title when one
// is named, waited for; null when none came.
HWND WaitForDialog(HWND owner, const wchar_t* title = nullptr);
// The visible dialog of another process, whatever its owner, waited for; null when none came.
HWND WaitForDialogOf(DWORD process);
// The visible dialog of any process running the program of this file name, waited for.
HWND WaitForDialogOfImage(const wchar_t* image);
// Waits until the window is gone or hidden; false when it stayed.
bool WaitUntilGone(HWND window);
void Press(HWND dialog, int id);

// A bound on a call that may show a dialog: once `bound_ms` have passed, every dialog of this
// process is cancelled until Stop, so that a dialog nobody answers ends the call (and the test,
// with its clean-up) instead of holding it until ctest's time-out.
class DialogGuard {
 public:
  explicit DialogGuard(DWORD bound_ms = 40000);
  ~DialogGuard() { Stop(); }
  DialogGuard(const DialogGuard&) = delete;
  DialogGuard& operator=(const DialogGuard&) = delete;

  void Stop();
  // Whether a dialog was still open at the bound.
  bool fired() const { return fired_; }

 private:
  win::unique_handle stop_;
  bool fired_ = false;
  std::thread thread_;
};

class DialogUser {
 public:
  explicit DialogUser(std::function<void(DialogUser&)> actions) : thread_([this, actions] { actions(*this); }) {}
  ~DialogUser() { Finish(); }
  DialogUser(const DialogUser&) = delete;
  DialogUser& operator=(const DialogUser&) = delete;

  // The ownerless dialog (the caller has no window), optionally with this title.
  HWND Dialog(const wchar_t* title = nullptr);
  // The overwrite prompt that the dialog owns.
  HWND Prompt(HWND dialog);
  void Expect(bool ok, const std::string& what);
  // Waits for the actions; call it once the call that showed the dialog has returned.
  void Finish();
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
  DialogGuard guard_;
  std::thread thread_;
};

}  // namespace talvex::test
