#include "win/ansi_text.h"

#include <cwchar>

namespace talvex::win {

namespace {

// No best fit: a look-alike such as U+FF3C must not turn into a path separator or a letter.
// A UTF-8 code page takes no flags and has nothing to fit.
DWORD NoBestFitFlags() noexcept { return ::GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS; }

}  // namespace

AnsiText::AnsiText(BSTR text) : missing_(text == nullptr) {
  if (!text) return;
  const int length = static_cast<int>(std::wcslen(text));
  if (length == 0) return;
  const DWORD flags = NoBestFitFlags();
  const int needed = ::WideCharToMultiByte(CP_ACP, flags, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  text_.resize(static_cast<size_t>(needed));
  ::WideCharToMultiByte(CP_ACP, flags, text, length, &text_[0], needed, nullptr, nullptr);
}

std::wstring WideFromAnsi(const char* text) {
  std::wstring wide;
  if (!text || !*text) return wide;
  const int needed = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 1) return wide;
  wide.resize(static_cast<size_t>(needed));
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], needed);
  wide.resize(static_cast<size_t>(needed - 1));
  return wide;
}

}  // namespace talvex::win
