#include "win/late_bound.h"

#include <shellapi.h>
#include <shlobj.h>
#include <winver.h>

#include <cstring>

namespace talvex::win::late {
namespace {

// Loaded from the system folder only, so that no DLL of the same name elsewhere on the search path
// is picked up. The module stays loaded for the life of the process, as a delay-loaded import
// does: freeing it while another thread may be inside it, or from DllMain, would be unsafe.
HMODULE SystemModule(const char* name) noexcept {
  char path[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
  const size_t name_length = std::strlen(name);
  if (length == 0 || length + 1 + name_length + 1 > MAX_PATH) return nullptr;
  path[length] = '\\';
  std::memcpy(path + length + 1, name, name_length + 1);
  return ::LoadLibraryA(path);
}

template <typename Function>
Function Resolve(const char* module, const char* procedure) noexcept {
  const HMODULE loaded = SystemModule(module);
  if (loaded == nullptr) return nullptr;
  // Through a plain function pointer type: the platform hands every entry back as FARPROC.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(loaded, procedure)));
}

// The entry, resolved once per process by the first caller (the local static is thread-safe).
#define TALVEX_LATE_ENTRY(module, function)                                                     \
  static const auto entry = Resolve<decltype(&::function)>(module, #function);                 \
  if (entry == nullptr) ::SetLastError(ERROR_PROC_NOT_FOUND)

const char kShell32[] = "shell32.dll";
const char kComdlg32[] = "comdlg32.dll";
const char kVersion[] = "version.dll";

}  // namespace

HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT show) {
  TALVEX_LATE_ENTRY(kShell32, ShellExecuteA);
  return entry ? entry(window, verb, file, parameters, directory, show)
               : reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_DLLNOTFOUND));
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND window, LPSTR path, int folder, BOOL create) {
  TALVEX_LATE_ENTRY(kShell32, SHGetSpecialFolderPathA);
  return entry ? entry(window, path, folder, create) : FALSE;
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA dialog) {
  TALVEX_LATE_ENTRY(kComdlg32, GetSaveFileNameA);
  return entry ? entry(dialog) : FALSE;
}

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW dialog) {
  TALVEX_LATE_ENTRY(kComdlg32, GetSaveFileNameW);
  return entry ? entry(dialog) : FALSE;
}

DWORD WINAPI CommDlgExtendedError() {
  TALVEX_LATE_ENTRY(kComdlg32, CommDlgExtendedError);
  return entry ? entry() : CDERR_INITIALIZATION;
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  TALVEX_LATE_ENTRY(kVersion, GetFileVersionInfoSizeA);
  return entry ? entry(file, handle) : 0;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) {
  TALVEX_LATE_ENTRY(kVersion, GetFileVersionInfoA);
  return entry ? entry(file, handle, size, data) : FALSE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* value, PUINT size) {
  TALVEX_LATE_ENTRY(kVersion, VerQueryValueA);
  return entry ? entry(block, sub_block, value, size) : FALSE;
}

}  // namespace talvex::win::late
