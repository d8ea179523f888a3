#include "tests/support/test_env.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace talvex::test {

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::string Variant() { return EnvOr("TALVEX_VARIANT", "url"); }
bool IsSpreadsheetVariant() { return Variant() == "sheet"; }

std::string FixtureUrl(const std::string& path) {
  return "http://127.0.0.1:" + EnvOr("TALVEX_HTTP_PORT", "1") + path;
}

std::string OtherOriginUrl(const std::string& path) {
  return "http://localhost:" + EnvOr("TALVEX_HTTP_PORT", "1") + path;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string UniqueName(const char* stem) {
  static LONG counter = 0;
  char name[128];
  std::snprintf(name, sizeof(name), "%s-%lu-%lu-%ld", stem, static_cast<unsigned long>(::GetCurrentProcessId()),
                static_cast<unsigned long>(::GetTickCount()), static_cast<long>(::InterlockedIncrement(&counter)));
  return name;
}

}  // namespace talvex::test
