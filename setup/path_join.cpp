#include "setup/path_join.h"

#include <windows.h>

namespace talvex::setup {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool JoinPath(const std::string& folder, const std::string& name, std::string& path) {
  const bool folder_ends = !folder.empty() && IsSeparator(folder.back());
  const bool name_starts = !name.empty() && IsSeparator(name.front());
  path = folder;
  if (!folder_ends && !name_starts) path += '\\';
  path.append(name, folder_ends && name_starts ? 1 : 0, std::string::npos);
  return path.size() < MAX_PATH;
}

}  // namespace talvex::setup
