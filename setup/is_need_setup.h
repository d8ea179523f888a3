#pragma once
// Whether the templates have to be copied: the recorded version differs, or a target is missing.

namespace talvex::setup {

// True when decided, with `need` assigned; false when undecided (no recorded version, or the list
// could not be read), with `need` untouched. Undecided leads to a copy pass.
bool IsNeedSetup(const char* version, const char* setupListPath, const char* templatesPath, bool& need) noexcept;

}  // namespace talvex::setup
