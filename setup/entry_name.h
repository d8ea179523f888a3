#pragma once
// The names a setup list gives, checked before they are joined to their folder: the list is read in
// every user's session, so a name may reach only the folder it belongs to.
#include <string>

namespace talvex::setup {

// False for a name with a drive or UNC prefix, a ":" (a drive or an alternate data stream) or a ".."
// component. A single leading separator is kept: the join does not double it, so the name stays
// inside the folder.
bool StaysInFolder(const std::string& name);

// Whether the text's last character (not the trail byte of a double-byte one) is a separator.
bool EndsWithSeparator(const std::string& text);

}  // namespace talvex::setup
