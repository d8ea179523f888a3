#pragma once
// Whether a downloaded file's type would run code when opened.
#include <windows.h>

namespace talvex::document {

// True when the shell says so, or when the extension is one of the well-known types that run
// code when opened: a platform may answer the shell's test weakly for every type.
bool RunsCodeWhenOpened(const char* extension) noexcept;

// The shell's test, replaceable by a unit test for its own duration.
struct ShellTypeTest {
  BOOL(WINAPI* assoc_is_dangerous)(PCWSTR association);
};
ShellTypeTest& ShellTypeTestSeam() noexcept;

}  // namespace talvex::document
