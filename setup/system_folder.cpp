#include "setup/system_folder.h"

namespace talvex::setup {

bool GetSystemPath(char (&path)[MAX_PATH]) noexcept {
  const UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    path[0] = '\0';
    return false;
  }
  if (path[length - 1] == '\\') return true;
  if (length + 1 >= MAX_PATH) {
    path[0] = '\0';
    return false;
  }
  path[length] = '\\';
  path[length + 1] = '\0';
  return true;
}

}  // namespace talvex::setup
