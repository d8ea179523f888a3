#pragma once
// Joining a folder and a name from the setup list into a path for the ANSI file calls.
#include <string>

namespace talvex::setup {

// `path` becomes folder + name with exactly one backslash between (one already at either side is
// not doubled). Answers false when the path with its terminator would not fit the platform's
// 260-byte path buffer; `path` still holds the whole join then, for the failure message.
bool JoinPath(const std::string& folder, const std::string& name, std::string& path);

}  // namespace talvex::setup
