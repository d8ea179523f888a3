#include "setup/template_folder.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>

#include "server/log.h"
#include "win/handles.h"
#include "win/late_bound.h"

namespace talvex::setup {

namespace {

const int kFirstOfficeVersion = 9;
const int kLastOfficeVersion = 12;

// A zero-filled buffer of 1024 bytes; a value is read as it is, whatever its registry type.
struct SettingValue {
  char data[1024] = {};
};

bool ReadSetting(HKEY key, const char* name, SettingValue& value, DWORD offered) noexcept {
  DWORD size = offered;
  return ::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data), &size) ==
         ERROR_SUCCESS;
}

}  // namespace

bool GetTemplatesPath(char (&path)[MAX_PATH]) noexcept {
  for (int version = kFirstOfficeVersion; version <= kLastOfficeVersion; ++version) {
    if (GetTemplatesPathOfVersion(path, version)) return true;
  }
#ifndef TALVEX_SPREADSHEET
  WriteLog("QuorSetupCtrl::GetTemplatesPath failed");
#endif
  return false;
}

bool GetTemplatesPathOfVersion(char (&path)[MAX_PATH], int version) noexcept {
  try {
    if (version < kFirstOfficeVersion || version > kLastOfficeVersion) return false;
    char key_name[64] = {};
    std::snprintf(key_name, sizeof(key_name), "Software\\Microsoft\\Office\\%d.0\\Common\\General", version);
    win::unique_hkey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, key_name, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;

    SettingValue value;
    // One byte held back keeps the folder text terminated whatever is stored.
    if (ReadSetting(key.get(), "UserTemplates", value, sizeof(value.data) - 1)) {
      key.reset();
      const DWORD length = ::GetShortPathNameA(value.data, path, MAX_PATH);
      if (length == 0 || length >= MAX_PATH) {
        // A short form too long for the buffer fails like a folder that is not there.
        if (length != 0) ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        path[0] = '\0';
        WriteLog("QuorSetupCtrl::GetTemplatesPath.GetShortPathName LastError=0x%X",
                 static_cast<unsigned>(::GetLastError()));
        return false;
      }
      return true;
    }

    // Only the presence of "Templates" counts.
    if (!ReadSetting(key.get(), "Templates", value, sizeof(value.data))) return false;
    key.reset();
    if (!win::late::SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE)) {
      WriteLog("QuorSetupCtrl::GetTemplatesPath.SHGetSpecialFolderPath(CSIDL_APPDATA) failed LastError=0x%X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    if (!::PathAppendA(path, "Microsoft\\Templates")) {
      WriteLog("QuorSetupCtrl::GetTemplatesPath.PathAppend failed LastError=0x%X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace talvex::setup
