#pragma once
// Temporary names and cache-defeating queries made from the current system time.
#include <windows.h>

namespace talvex::document {

struct NameStem {
  DWORD high;
  DWORD low;
};

// Reads the system time once.
NameStem CurrentNameStem() noexcept;

}  // namespace talvex::document
