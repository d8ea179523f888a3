#include "win/late_bound.h"

#include <shellapi.h>
#include <shlobj.h>
#include <winver.h>

#include <atomic>
#include <cstring>

#include "win/handles.h"

namespace talvex::win::late {
namespace {

// Loaded from the system folder only, so that no DLL of the same name elsewhere on the search path
// is picked up, then pinned: it stays for the life of the process, as a delay-loaded import does
// (freeing it while another thread may be inside it, or from DllMain, would be unsafe), and a
// library loaded and unloaded many times takes no reference more each time.
HMODULE SystemModule(const char* name) noexcept {
  char path[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
  const size_t name_length = std::strlen(name);
  if (length == 0 || length + 1 + name_length + 1 > MAX_PATH) return nullptr;
  path[length] = '\\';
  std::memcpy(path + length + 1, name, name_length + 1);
  HMODULE pinned = nullptr;
  if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, path, &pinned)) return pinned;
  const unique_hmodule loaded(::LoadLibraryA(path));
  if (!loaded || !::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, path, &pinned)) return nullptr;
  return pinned;
}

// One platform entry, looked up by its first caller. Constant-initialized: no run-time guard. Two
// first callers may both look it up; they store the same address.
struct Entry {
  const char* module;
  const char* name;
  std::atomic<FARPROC> address;
};

template <typename Function>
Function Resolve(Entry& entry) noexcept {
  FARPROC address = entry.address.load(std::memory_order_acquire);
  if (address == nullptr) {
    const HMODULE module = SystemModule(entry.module);
    address = module ? ::GetProcAddress(module, entry.name) : nullptr;
    if (address == nullptr) {
      ::SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    entry.address.store(address, std::memory_order_release);
  }
  // Through a plain function pointer type: the platform hands every entry back as FARPROC.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

const char kShell32[] = "shell32.dll";
const char kComdlg32[] = "comdlg32.dll";
const char kVersion[] = "version.dll";
const char kUrlmon[] = "urlmon.dll";

Entry g_shell_execute = {kShell32, "ShellExecuteA", {nullptr}};
Entry g_special_folder_path = {kShell32, "SHGetSpecialFolderPathA", {nullptr}};
Entry g_save_file_name = {kComdlg32, "GetSaveFileNameA", {nullptr}};
Entry g_save_file_name_wide = {kComdlg32, "GetSaveFileNameW", {nullptr}};
Entry g_extended_error = {kComdlg32, "CommDlgExtendedError", {nullptr}};
Entry g_version_info_size = {kVersion, "GetFileVersionInfoSizeA", {nullptr}};
Entry g_version_info = {kVersion, "GetFileVersionInfoA", {nullptr}};
Entry g_query_value = {kVersion, "VerQueryValueA", {nullptr}};
Entry g_create_uri = {kUrlmon, "CreateUri", {nullptr}};

}  // namespace

HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT show) {
  const auto entry = Resolve<decltype(&::ShellExecuteA)>(g_shell_execute);
  return entry ? entry(window, verb, file, parameters, directory, show)
               : reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_DLLNOTFOUND));
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND window, LPSTR path, int folder, BOOL create) {
  const auto entry = Resolve<decltype(&::SHGetSpecialFolderPathA)>(g_special_folder_path);
  return entry ? entry(window, path, folder, create) : FALSE;
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA dialog) {
  const auto entry = Resolve<decltype(&::GetSaveFileNameA)>(g_save_file_name);
  return entry ? entry(dialog) : FALSE;
}

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW dialog) {
  const auto entry = Resolve<decltype(&::GetSaveFileNameW)>(g_save_file_name_wide);
  return entry ? entry(dialog) : FALSE;
}

DWORD WINAPI CommDlgExtendedError() {
  const auto entry = Resolve<decltype(&::CommDlgExtendedError)>(g_extended_error);
  return entry ? entry() : CDERR_INITIALIZATION;
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  const auto entry = Resolve<decltype(&::GetFileVersionInfoSizeA)>(g_version_info_size);
  return entry ? entry(file, handle) : 0;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) {
  const auto entry = Resolve<decltype(&::GetFileVersionInfoA)>(g_version_info);
  return entry ? entry(file, handle, size, data) : FALSE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* value, PUINT size) {
  const auto entry = Resolve<decltype(&::VerQueryValueA)>(g_query_value);
  return entry ? entry(block, sub_block, value, size) : FALSE;
}

HRESULT WINAPI CreateUri(LPCWSTR uri, DWORD flags, DWORD_PTR reserved, IUri** result) {
  const auto entry = Resolve<decltype(&::CreateUri)>(g_create_uri);
  if (entry) return entry(uri, flags, reserved, result);
  if (result) *result = nullptr;
  return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace talvex::win::late
