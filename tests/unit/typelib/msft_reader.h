#pragma once
// Reads the library header and the type description table of a type library file in the MSFT
// format, as the type library tool stored them. The platform's loader rewrites some flags on the
// way in (it reports a dual interface's dispatch half without the automation flag under Wine), so
// the flags a caller on another platform sees are checked here, in the bytes themselves.
#include <windows.h>

#include <string>
#include <vector>

namespace talvex::test {

struct MsftTypeEntry {
  int kind = -1;  // TKIND_* from the low nibble of the stored kind word
  std::string name;
  std::wstring guid;  // registry form, "{...}"
  std::string help;
  int flags = 0;
  int version = 0;  // major in the low word, minor in the high word
  int help_context = 0;
};

struct MsftLibrary {
  std::string name;
  std::wstring guid;
  std::string help;
  bool has_help_file = false;
  int syskind = -1;
  int lcid = 0;  // the library's locale, as TLIBATTR reports it
  int version = 0;
  int flags = 0;
  int help_context = 0;
  std::vector<MsftTypeEntry> types;
};

// False with `error` set when the bytes are not a well-formed MSFT library (every offset is checked).
bool ReadMsftLibrary(const std::string& bytes, MsftLibrary& library, std::string& error);

}  // namespace talvex::test
