#pragma once
// The copy pass: every listed template into the template folder, then the version recorded when
// every copy succeeded.

namespace talvex::setup {

// True when the pass ran through the whole list, whether or not every copy succeeded; false when
// there is no system folder or the pass broke off on the list.
bool CopyTemplates(const char* version, const char* setupListPath, const char* templatesPath) noexcept;

}  // namespace talvex::setup
