#include "setup/copy_templates.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "server/log.h"
#include "setup/entry_name.h"
#include "setup/path_join.h"
#include "setup/product_key.h"
#include "setup/setup_list.h"
#include "setup/system_folder.h"
#include "win/handles.h"

namespace talvex::setup {

namespace {

void RecordVersion(const char* version) noexcept {
  win::unique_hkey key;
  LONG result = ::RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, key.put(), nullptr);
  if (result != ERROR_SUCCESS) {
    WriteLog("QuorSetupCtrl::CopyTemplates.RegCreateKeyEx result=0x%X", static_cast<unsigned>(result));
    return;
  }
  result = ::RegSetValueExA(key.get(), kRecordedVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                            static_cast<DWORD>(std::strlen(version) + 1));
  if (result != ERROR_SUCCESS)
    WriteLog("QuorSetupCtrl::CopyTemplates.RegSetValueEx result=0x%X", static_cast<unsigned>(result));
}

}  // namespace

bool CopyTemplates(const char* version, const char* setupListPath, const char* templatesPath) noexcept {
  try {
    char system_folder[MAX_PATH] = {};
    if (!GetSystemPath(system_folder)) return false;

    bool all_copied = true;
    SetupList list(setupListPath);
    std::string target;
    std::string source;
    for (long i = 0; i < list.size(); ++i) {
      const SetupEntry entry = list.NextEntry();
      const std::string target_name = entry.TargetName();
      const bool target_fits = JoinPath(templatesPath, target_name, target);
      // An entry without "sourcefile" breaks the pass off here, before its copy.
      const std::string source_name = entry.SourceName();
      const bool source_fits = JoinPath(system_folder, source_name, source);
      // A name that leaves its folder, or a path too long to name, is refused like a copy that failed.
      const bool allowed = StaysInFolder(target_name) && StaysInFolder(source_name);
      if (!allowed || !target_fits || !source_fits || !::CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        WriteLog("Copy %s to %s Failed", source.c_str(), target.c_str());
        all_copied = false;
      }
    }
    if (all_copied) RecordVersion(version);
    return true;
  } catch (...) {
    WriteLog("QuorSetupCtrl::CopyTemplates.catch LastError=0x%X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
}

}  // namespace talvex::setup
