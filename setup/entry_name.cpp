#include "setup/entry_name.h"

#include <windows.h>

namespace talvex::setup {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The byte where the character after the one at `at` begins: a double-byte character's trail byte
// may equal a backslash and is not one.
size_t NextCharacter(const std::string& text, size_t at) {
  return ::IsDBCSLeadByte(static_cast<BYTE>(text[at])) && at + 1 < text.size() ? at + 2 : at + 1;
}

// "..", and the forms the file system trims to it (trailing dots and blanks).
bool IsParentComponent(const std::string& component) {
  size_t dots = 0;
  for (char c : component) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

}  // namespace

bool StaysInFolder(const std::string& name) {
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return false;
  std::string component;
  for (size_t at = 0; at < name.size();) {
    const size_t next = NextCharacter(name, at);
    if (next == at + 1 && name[at] == ':') return false;
    if (next == at + 1 && IsSeparator(name[at])) {
      if (IsParentComponent(component)) return false;
      component.clear();
    } else {
      component.append(name, at, next - at);
    }
    at = next;
  }
  return !IsParentComponent(component);
}

bool EndsWithSeparator(const std::string& text) {
  size_t last = std::string::npos;
  for (size_t at = 0; at < text.size(); at = NextCharacter(text, at)) last = at;
  return last != std::string::npos && last + 1 == text.size() && IsSeparator(text[last]);
}

}  // namespace talvex::setup
