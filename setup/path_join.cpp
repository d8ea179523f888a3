#include "setup/path_join.h"

#include <windows.h>

#include "setup/entry_name.h"

namespace talvex::setup {

bool JoinPath(const std::string& folder, const std::string& name, std::string& path) {
  const bool folder_ends = EndsWithSeparator(folder);
  const bool name_starts = !name.empty() && (name.front() == '\\' || name.front() == '/');
  path = folder;
  if (!folder_ends && !name_starts) path += '\\';
  path.append(name, folder_ends && name_starts ? 1 : 0, std::string::npos);
  return path.size() < MAX_PATH;
}

}  // namespace talvex::setup
