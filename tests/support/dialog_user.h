#pragma once
// Plays the user of a modal dialog of this process from a second thread, while the test's own
// thread waits inside the call that shows it: finds the dialog, reads and fills its fields,
// presses its buttons. What it found wrong is collected as text for the test to check.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace talvex::test {

// The visible dialog (#32770) of this process with the given owner, and the given title when one
// is named, waited for; null when none came.
HWND WaitForDialog(HWND owner, const wchar_t* title = nullptr);
// Waits until the window is gone or hidden; false when it stayed.
bool WaitUntilGone(HWND window);
void Press(HWND dialog, int id);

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
  void Finish();
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
  std::thread thread_;
};

}  // namespace talvex::test
