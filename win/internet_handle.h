#pragma once
// Owner of WinHTTP's session, connection and request handles, all given back the same way.
#include <windows.h>
#include <winhttp.h>

#include "win/unique_any.h"

namespace talvex::win {

namespace traits {
struct Internet {
  using type = HINTERNET;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::WinHttpCloseHandle(h); }
};
}  // namespace traits

using unique_hinternet = unique_any<traits::Internet>;

}  // namespace talvex::win
