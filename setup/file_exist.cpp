#include "setup/file_exist.h"

#include <windows.h>

#include "win/handles.h"

namespace talvex::setup {

bool IsFileExist(const char* path) noexcept {
  WIN32_FIND_DATAA found;
  const win::unique_hfind search(::FindFirstFileA(path, &found));
  return search.is_valid();
}

}  // namespace talvex::setup
