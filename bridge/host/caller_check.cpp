#include "bridge/host/caller_check.h"

#include <cwchar>

#include "own_extension.h"

namespace talvex::bridge {

bool IsOwnCaller(int argc, const wchar_t* const* argv) {
  if (argc >= 2 && argv[1] && std::wcscmp(argv[1], kOwnExtensionOrigin) == 0) return true;
  return argc == 3 && argv[2] && std::wcscmp(argv[2], kOwnAddonId) == 0;
}

}  // namespace talvex::bridge
