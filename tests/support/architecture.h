#pragma once
// The facts that differ between the 32-bit and the 64-bit build, taken from the platform's own
// definitions for the architecture being compiled.
#include <windows.h>
#include <commdlg.h>
#include <oaidl.h>

namespace talvex::test {

#ifdef _WIN64
inline constexpr SYSKIND kTypeLibrarySysKind = SYS_WIN64;
inline constexpr char kTypeLibraryPlatformSubkey[] = "win64";
// The pre-Windows 2000 layout of the save-dialog description, as 64-bit code lays it out.
inline const DWORD kSaveDialogDescriptionSize = OPENFILENAME_SIZE_VERSION_400A;
#else
inline constexpr SYSKIND kTypeLibrarySysKind = SYS_WIN32;
inline constexpr char kTypeLibraryPlatformSubkey[] = "win32";
inline constexpr DWORD kSaveDialogDescriptionSize = 76;
#endif

}  // namespace talvex::test
