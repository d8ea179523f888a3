#include "tests/support/dialog_user.h"

namespace talvex::test {
namespace {

const DWORD kPatienceMs = 15000;

struct DialogSearch {
  HWND owner;
  const wchar_t* title;
  HWND found;
  DWORD process = ::GetCurrentProcessId();
  bool any_owner = false;
  const wchar_t* image = nullptr;  // any process of this program, in place of `process`
};

// Whether the process runs the program of this file name (any folder, any letter case).
bool RunsImage(DWORD process, const wchar_t* image) {
  win::unique_handle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
  wchar_t path[MAX_PATH] = {};
  DWORD length = MAX_PATH;
  if (!handle || !::QueryFullProcessImageNameW(handle.get(), 0, path, &length)) return false;
  const wchar_t* name = path;
  for (const wchar_t* at = path; *at; ++at)
    if (*at == L'\\' || *at == L'/') name = at + 1;
  return ::lstrcmpiW(name, image) == 0;
}

BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
  DialogSearch* search = reinterpret_cast<DialogSearch*>(param);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if ((!search->image && process != search->process) || std::wstring(name) != L"#32770" ||
      !::IsWindowVisible(window) || (!search->any_owner && ::GetWindow(window, GW_OWNER) != search->owner) ||
      (search->image && !RunsImage(process, search->image)))
    return TRUE;
  if (search->title) {
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    if (std::wstring(title) != search->title) return TRUE;
  }
  search->found = window;
  return FALSE;
}

BOOL CALLBACK CancelDialog(HWND window, LPARAM found) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if (process != ::GetCurrentProcessId() || std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  Press(window, IDCANCEL);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

HWND WaitForSearch(DialogSearch search) {
  const DWORD start = ::GetTickCount();
  do {
    ::EnumWindows(&MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    ::Sleep(20);
  } while (::GetTickCount() - start < kPatienceMs);
  return nullptr;
}

}  // namespace

DialogGuard::DialogGuard(DWORD bound_ms) : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!stop_) return;
  const HANDLE stop = stop_.get();
  thread_ = std::thread([this, stop, bound_ms] {
    if (::WaitForSingleObject(stop, bound_ms) != WAIT_TIMEOUT) return;
    do {
      bool found = false;
      ::EnumWindows(&CancelDialog, reinterpret_cast<LPARAM>(&found));
      fired_ = fired_ || found;
    } while (::WaitForSingleObject(stop, 200) == WAIT_TIMEOUT);
  });
}

void DialogGuard::Stop() {
  if (stop_) ::SetEvent(stop_.get());
  if (thread_.joinable()) thread_.join();
}

HWND WaitForDialog(HWND owner, const wchar_t* title) { return WaitForSearch(DialogSearch{owner, title, nullptr}); }

HWND WaitForDialogOf(DWORD process) {
  DialogSearch search{nullptr, nullptr, nullptr};
  search.process = process;
  search.any_owner = true;
  return WaitForSearch(search);
}

HWND WaitForDialogOfImage(const wchar_t* image) {
  DialogSearch search{nullptr, nullptr, nullptr};
  search.any_owner = true;
  search.image = image;
  return WaitForSearch(search);
}

bool WaitUntilGone(HWND window) {
  const DWORD start = ::GetTickCount();
  while (::IsWindow(window) && ::IsWindowVisible(window)) {
    if (::GetTickCount() - start > kPatienceMs) return false;
    ::Sleep(20);
  }
  return true;
}

void Press(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

HWND DialogUser::Dialog(const wchar_t* title) {
  HWND dialog = WaitForDialog(nullptr, title);
  if (dialog) return dialog;
  if (!title) {
    failure_ += "no dialog appeared; ";
    return nullptr;
  }
  // One with another title (its text garbled, say) would keep the caller waiting: cancel it.
  DialogSearch search = {nullptr, nullptr, nullptr};
  ::EnumWindows(&MatchDialog, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    failure_ += "no dialog appeared; ";
    return nullptr;
  }
  wchar_t shown[256] = {};
  ::GetWindowTextW(search.found, shown, 256);
  char utf8[1024] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, shown, -1, utf8, sizeof(utf8), nullptr, nullptr);
  failure_ += std::string("the dialog was titled \"") + utf8 + "\"; ";
  Press(search.found, IDCANCEL);
  return nullptr;
}

HWND DialogUser::Prompt(HWND dialog) {
  HWND prompt = dialog ? WaitForDialog(dialog) : nullptr;
  if (!prompt) failure_ += "no overwrite prompt appeared; ";
  return prompt;
}

void DialogUser::Expect(bool ok, const std::string& what) {
  if (!ok) failure_ += what + "; ";
}

void DialogUser::Finish() {
  if (thread_.joinable()) thread_.join();
  guard_.Stop();
  if (guard_.fired()) failure_ += "a dialog stayed open and was cancelled at the bound; ";
}

}  // namespace talvex::test
