#pragma once
// Automation strings handed to the library's routines as text in the system's ANSI code page.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace talvex::win {

class AnsiText {
 public:
  // Converts up to the first zero character; characters without an equivalent become the code
  // page's default character, never a best-fit look-alike. Throws std::bad_alloc when memory runs out.
  explicit AnsiText(BSTR text);

  bool missing() const noexcept { return missing_; }
  // The text, or null for a missing (null) string.
  const char* get() const noexcept { return missing_ ? nullptr : text_.c_str(); }
  // The text, with a missing string read as empty.
  const char* c_str() const noexcept { return text_.c_str(); }
  size_t size() const noexcept { return text_.size(); }

 private:
  std::string text_;
  bool missing_;
};

// Wide text from ANSI text, for the platform's Unicode calls.
std::wstring WideFromAnsi(const char* text);

}  // namespace talvex::win
