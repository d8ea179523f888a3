#include "setup/product_version.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/module.h"
#include "server/log.h"
#include "win/late_bound.h"

namespace talvex::setup {

namespace {

struct Translation {
  WORD language;
  WORD code_page;
};

}  // namespace

bool GetProductVersion(char (&version)[kVersionTextSize]) noexcept {
  try {
    char module_path[MAX_PATH] = {};
    // A full buffer means the path was cut short.
    const DWORD length = ::GetModuleFileNameA(fw::Module::Get().instance(), module_path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
      WriteLog("QuorSetupCtrl::GetProductVersion.GetModuleFileName failed LastError=0x%X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }

    DWORD handle = 0;
    const DWORD info_size = win::late::GetFileVersionInfoSizeA(module_path, &handle);
    if (info_size == 0) {
      WriteLog("QuorSetupCtrl::GetProductVersion.GetFileVersionInfoSize failed LastError=0x%X, DllName='%s'",
               static_cast<unsigned>(::GetLastError()), module_path);
      return false;
    }

    std::vector<unsigned char> block(info_size);
    if (!win::late::GetFileVersionInfoA(module_path, 0, info_size, block.data())) {
      WriteLog("QuorSetupCtrl::GetProductVersion.GetFileVersionInfo failed LastError=0x%X, InfoSize=0x%X",
               static_cast<unsigned>(::GetLastError()), static_cast<unsigned>(info_size));
      return false;
    }

    void* translations = nullptr;
    UINT translations_size = 0;
    if (!win::late::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translations, &translations_size) ||
        translations_size < sizeof(Translation)) {
      WriteLog("QuorSetupCtrl::GetProductVersion.VerQueryValue(\\VarFileInfo\\Translation) failed LastError=0x%X",
               static_cast<unsigned>(::GetLastError()));
      return false;
    }
    const Translation first = *static_cast<const Translation*>(translations);

    char query[256] = {};
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\ProductVersion", first.language,
                  first.code_page);
    void* value = nullptr;
    UINT value_size = 0;
    if (!win::late::VerQueryValueA(block.data(), query, &value, &value_size)) {
      WriteLog("QuorSetupCtrl::GetProductVersion.VerQueryValue(%s) failed LastError=0x%X", query,
               static_cast<unsigned>(::GetLastError()));
      return false;
    }

    // The value's length counts its terminator; look no further than that.
    const char* text = static_cast<const char*>(value);
    std::size_t text_length = 0;
    while (text_length < value_size && text[text_length] != '\0') ++text_length;
    if (text_length >= kVersionTextSize) return false;
    std::memcpy(version, text, text_length);
    version[text_length] = '\0';
    return true;
  } catch (...) {
    WriteLog("QuorSetupCtrl::GetProductVersion.catch LastError=0x%X", static_cast<unsigned>(::GetLastError()));
    return false;
  }
}

}  // namespace talvex::setup
