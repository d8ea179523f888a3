#include "setup/is_need_setup.h"

#include <windows.h>

#include <string>

#include "server/log.h"
#include "setup/entry_name.h"
#include "setup/file_exist.h"
#include "setup/path_join.h"
#include "setup/product_key.h"
#include "setup/product_version.h"
#include "setup/setup_list.h"
#include "win/handles.h"

namespace talvex::setup {

namespace {

// A recorded text that fills the whole buffer has no terminator; compare no further than the buffer.
bool SameVersion(const char (&recorded)[kVersionTextSize], const char* version) noexcept {
  int recorded_length = 0;
  while (recorded_length < static_cast<int>(kVersionTextSize) && recorded[recorded_length] != '\0') ++recorded_length;
  return ::CompareStringA(LOCALE_USER_DEFAULT, 0, recorded, recorded_length, version, -1) == CSTR_EQUAL;
}

// Every target is looked at, without an early stop.
bool AnyTargetMissing(const char* setupListPath, const char* templatesPath) {
  SetupList list(setupListPath);
  bool missing = false;
  std::string target;
  for (long i = 0; i < list.size(); ++i) {
    const std::string name = list.NextEntry().TargetName();
    // A target that the copy pass refuses (outside its folder, too long to name) cannot be present.
    if (!StaysInFolder(name) || !JoinPath(templatesPath, name, target) || !IsFileExist(target.c_str())) missing = true;
  }
  return missing;
}

}  // namespace

bool IsNeedSetup(const char* version, const char* setupListPath, const char* templatesPath, bool& need) noexcept {
  try {
    char recorded[kVersionTextSize] = {};
    {
      win::unique_hkey key;
      LONG result = ::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_QUERY_VALUE, key.put());
      if (result != ERROR_SUCCESS) {
        WriteLog("QuorSetupCtrl::IsNeedSetup.RegOpenKeyEx(Software\\Brastel\\Corvina) failed Result=0x%X",
                 static_cast<unsigned>(result));
        return false;
      }
      DWORD size = sizeof(recorded);
      result = ::RegQueryValueExA(key.get(), kRecordedVersionValue, nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(recorded), &size);
      if (result != ERROR_SUCCESS) {
        WriteLog("QuorSetupCtrl::IsNeedSetup.RegQueryValueEx(Templates) failed Result=0x%X",
                 static_cast<unsigned>(result));
        return false;
      }
    }
    if (!SameVersion(recorded, version)) {
      need = true;
      return true;
    }
    need = AnyTargetMissing(setupListPath, templatesPath);
    return true;
  } catch (...) {
    WriteLog("QuorSetupCtrl::IsNeedSetup.catch LastError=0x%X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
}

}  // namespace talvex::setup
