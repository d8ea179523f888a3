#pragma once
// The Windows system folder, where the setup list and the template sources lie.
#include <windows.h>

namespace talvex::setup {

// The folder with one trailing backslash; false when the system reports none or it would not fit.
bool GetSystemPath(char (&path)[MAX_PATH]) noexcept;

}  // namespace talvex::setup
