#pragma once
// Presence of a file or folder, as a directory search sees it.

namespace talvex::setup {

// The path is the search pattern itself: a folder counts as present and wildcards act as such.
bool IsFileExist(const char* path) noexcept;

}  // namespace talvex::setup
