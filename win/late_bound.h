#pragma once
// Platform calls whose DLLs (SHELL32, COMDLG32, VERSION, URLMON) are loaded when first called
// instead of with the module: only document opening, the save dialog, the setup's version look-up
// and the site policy's URL parser need them, and loading them with the module made every object
// creation pay for them. Each has the
// platform function's signature; when its DLL or entry cannot be loaded it fails as the platform
// function fails, with last error ERROR_PROC_NOT_FOUND.
#include <windows.h>
#include <commdlg.h>
#include <urlmon.h>

namespace talvex::win::late {

HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT show);
BOOL WINAPI SHGetSpecialFolderPathA(HWND window, LPSTR path, int folder, BOOL create);
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA dialog);
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW dialog);
DWORD WINAPI CommDlgExtendedError();
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* value, PUINT size);
// Answers HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when urlmon or the entry is missing.
HRESULT WINAPI CreateUri(LPCWSTR uri, DWORD flags, DWORD_PTR reserved, IUri** result);

}  // namespace talvex::win::late
