#include "server/registration.h"

#include <oleauto.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/handles.h"
#include "win/last_error.h"

namespace talvex::server {
namespace {

std::string ExpandModule(const char* data, const char* module_path) {
  static const char kModule[] = "%MODULE%";
  std::string text(data);
  const std::string::size_type at = text.find(kModule);
  if (at != std::string::npos) text.replace(at, sizeof(kModule) - 1, module_path);
  return text;
}

HRESULT WriteEntry(const RegistryEntry& entry, const char* module_path) {
  if (entry.rule == KeyRule::kRemoveFirst) ::SHDeleteKeyA(HKEY_CLASSES_ROOT, entry.key);
  win::unique_hkey key;
  LONG result = ::RegCreateKeyExA(HKEY_CLASSES_ROOT, entry.key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr);
  if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
  if (!entry.data) return S_OK;
  const std::string data = ExpandModule(entry.data, module_path);
  result = ::RegSetValueExA(key.get(), entry.value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>(data.size() + 1));
  return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

// The type library comes from the library file itself, or else from the ".tlb" file beside it.
HRESULT LoadOwnTypeLibrary(HINSTANCE instance, win::com_ptr<ITypeLib>& library, std::wstring& loaded_from) {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return win::HResultFromLastError();
  HRESULT hr = ::LoadTypeLibEx(path, REGKIND_NONE, library.put());
  if (SUCCEEDED(hr)) {
    loaded_from = path;
    return hr;
  }
  std::wstring tlb(path);
  const std::wstring::size_type dot = tlb.find_last_of(L'.');
  const std::wstring::size_type slash = tlb.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) tlb.erase(dot);
  tlb += L".tlb";
  const HRESULT tlb_hr = ::LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, library.put());
  if (FAILED(tlb_hr)) return hr;
  loaded_from = tlb;
  return tlb_hr;
}

constexpr char kClassKeyPrefix[] = "CLSID\\";
constexpr size_t kClsidTextLength = 38;  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}

// The registry view of the other bitness.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

bool KeyExists(const std::string& key, REGSAM view) {
  win::unique_hkey found;
  return ::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, found.put()) == ERROR_SUCCESS;
}

// Keys under CLSID are per registry view (32-bit and 64-bit); the others (the ProgIDs) are not.
bool IsSharedByViews(const RegistryEntry& entry) {
  return std::strncmp(entry.key, "CLSID", 5) != 0 || (entry.key[5] != '\0' && entry.key[5] != '\\');
}

// Whether the other bitness's view still names a server for the script's class. On a system
// without a second view the flag is ignored and this view, already cleared, answers.
bool OtherViewRegistersClass(const RegistrationScript& script) noexcept try {
  for (size_t i = 0; i < script.count; ++i) {
    const char* key = script.entries[i].key;
    if (std::strncmp(key, kClassKeyPrefix, sizeof(kClassKeyPrefix) - 1) != 0 ||
        std::strlen(key) < sizeof(kClassKeyPrefix) - 1 + kClsidTextLength)
      continue;
    const std::string server =
        std::string(key, sizeof(kClassKeyPrefix) - 1 + kClsidTextLength) + "\\InprocServer32";
    return KeyExists(server, kOtherView);
  }
  return false;
} catch (...) {
  return true;  // unsure: keeping a ProgID is the lesser harm
}

// Both bitnesses register one type library: the Interface keys and the version key are theirs
// together, the platform subkey ("win32" / "win64") is each one's own.
constexpr char kWin32[] = "win32";
constexpr char kWin64[] = "win64";

std::string TypeLibVersionKey(const TLIBATTR& attr) {
  wchar_t guid[kClsidTextLength + 1] = {};
  if (::StringFromGUID2(attr.guid, guid, static_cast<int>(kClsidTextLength + 1)) == 0) return std::string();
  std::string key("TypeLib\\");
  for (const wchar_t* c = guid; *c; ++c) key += static_cast<char>(*c);  // hex digits, braces, dashes
  return key + "\\" + std::to_string(attr.wMajorVerNum) + "." + std::to_string(attr.wMinorVerNum);
}

// "<lcid in hex>\\<platform>", as the platform's registration names it.
std::string PlatformSubkey(const TLIBATTR& attr, const char* platform) {
  char lcid[16] = {};
  std::snprintf(lcid, sizeof(lcid), "%lx", static_cast<unsigned long>(attr.lcid));
  return std::string(lcid) + "\\" + platform;
}

// The other bitness's entry, in its own view or in this one where the views share the key.
bool OtherBitnessRegistersTypeLib(const std::string& version_key, const TLIBATTR& attr) {
  const char* other = attr.syskind == SYS_WIN64 ? kWin32 : kWin64;
  const std::string entry = version_key + "\\" + PlatformSubkey(attr, other);
  return KeyExists(entry, kOtherView) || KeyExists(entry, 0);
}

// Takes away this bitness's platform subkey and, once nothing but the shared values' keys is left
// in this view, the version key; the Interface keys stay for the other bitness.
void RemoveOwnTypeLibEntry(const std::string& version_key, const TLIBATTR& attr) {
  const std::string lcid_key = PlatformSubkey(attr, attr.syskind == SYS_WIN64 ? kWin64 : kWin32);
  win::unique_hkey version;
  if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, version_key.c_str(), 0, KEY_READ | KEY_WRITE, version.put()) !=
      ERROR_SUCCESS)
    return;
  ::RegDeleteKeyA(version.get(), lcid_key.c_str());
  ::RegDeleteKeyA(version.get(), lcid_key.substr(0, lcid_key.find('\\')).c_str());  // only when empty
  char name[64] = {};
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof(name);
    const LONG result = ::RegEnumKeyExA(version.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) return;
    if (::lstrcmpiA(name, "FLAGS") != 0 && ::lstrcmpiA(name, "HELPDIR") != 0) return;
  }
  ::RegDeleteKeyA(version.get(), "FLAGS");
  ::RegDeleteKeyA(version.get(), "HELPDIR");
  version.reset();
  ::RegDeleteKeyA(HKEY_CLASSES_ROOT, version_key.c_str());
  ::RegDeleteKeyA(HKEY_CLASSES_ROOT, version_key.substr(0, version_key.rfind('\\')).c_str());  // only when empty
}

}  // namespace

HRESULT RegisterScript(const RegistrationScript& script, const char* module_path) noexcept {
  try {
    for (size_t i = 0; i < script.count; ++i) {
      const HRESULT hr = WriteEntry(script.entries[i], module_path);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void UnregisterScript(const RegistrationScript& script) noexcept {
  // Class keys first: the ProgID keys are shared by both registry views and go only once this
  // view no longer registers the class and the other view does not register it either.
  for (size_t i = 0; i < script.count; ++i) {
    const RegistryEntry& entry = script.entries[i];
    if (entry.rule != KeyRule::kNeverRemove && !IsSharedByViews(entry)) ::SHDeleteKeyA(HKEY_CLASSES_ROOT, entry.key);
  }
  if (OtherViewRegistersClass(script)) return;
  for (size_t i = 0; i < script.count; ++i) {
    const RegistryEntry& entry = script.entries[i];
    if (entry.rule != KeyRule::kNeverRemove && IsSharedByViews(entry)) ::SHDeleteKeyA(HKEY_CLASSES_ROOT, entry.key);
  }
}

HRESULT GetModulePathForRegistration(HINSTANCE instance, char* path, size_t size) noexcept {
  char long_path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(instance, long_path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return win::HResultFromLastError();
  const DWORD short_length = ::GetShortPathNameA(long_path, path, static_cast<DWORD>(size));
  if (short_length == 0 || short_length >= size) {
    if (length >= size) return E_FAIL;
    ::lstrcpynA(path, long_path, static_cast<int>(size));
  }
  return S_OK;
}

HRESULT RegisterTypeLibrary(HINSTANCE instance, TypeLibraryScope scope) noexcept {
  try {
    win::com_ptr<ITypeLib> library;
    std::wstring loaded_from;
    HRESULT hr = LoadOwnTypeLibrary(instance, library, loaded_from);
    if (FAILED(hr)) return hr;
    std::wstring help_folder(loaded_from);
    const std::wstring::size_type slash = help_folder.find_last_of(L"\\/");
    if (slash != std::wstring::npos) help_folder.erase(slash);
    win::unique_bstr location(::SysAllocString(loaded_from.c_str()));
    win::unique_bstr help(::SysAllocString(help_folder.c_str()));
    if (!location || !help) return E_OUTOFMEMORY;
    if (scope == TypeLibraryScope::kUser) {
      // Older systems lack the per-user call; there the redirected HKEY_CLASSES_ROOT serves.
      using RegisterForUserFunc = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
      win::unique_hmodule oleaut(::LoadLibraryA("oleaut32.dll"));
      auto register_for_user = oleaut ? reinterpret_cast<RegisterForUserFunc>(reinterpret_cast<void*>(
                                            ::GetProcAddress(oleaut.get(), "RegisterTypeLibForUser")))
                                      : nullptr;
      if (register_for_user) return register_for_user(library.get(), location.get(), help.get());
    }
    return ::RegisterTypeLib(library.get(), location.get(), help.get());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void UnregisterTypeLibrary(HINSTANCE instance, TypeLibraryScope scope) noexcept {
  try {
    win::com_ptr<ITypeLib> library;
    std::wstring loaded_from;
    if (FAILED(LoadOwnTypeLibrary(instance, library, loaded_from))) return;
    TLIBATTR* attributes = nullptr;
    if (FAILED(library->GetLibAttr(&attributes)) || !attributes) return;
    const TLIBATTR attr = *attributes;
    library->ReleaseTLibAttr(attributes);
    // The platform's unregistration takes the Interface keys from both views even while the
    // other bitness still registers the library.
    const std::string version_key = TypeLibVersionKey(attr);
    if (!version_key.empty() && OtherBitnessRegistersTypeLib(version_key, attr)) {
      RemoveOwnTypeLibEntry(version_key, attr);
      return;
    }
    using UnRegisterTypeLibFunc = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
    win::unique_hmodule oleaut(::LoadLibraryA("oleaut32.dll"));
    if (!oleaut) return;
    auto unregister = reinterpret_cast<UnRegisterTypeLibFunc>(reinterpret_cast<void*>(::GetProcAddress(
        oleaut.get(), scope == TypeLibraryScope::kUser ? "UnRegisterTypeLibForUser" : "UnRegisterTypeLib")));
    if (!unregister && scope == TypeLibraryScope::kUser) {
      unregister = reinterpret_cast<UnRegisterTypeLibFunc>(
          reinterpret_cast<void*>(::GetProcAddress(oleaut.get(), "UnRegisterTypeLib")));
    }
    if (unregister) unregister(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind);
  } catch (...) {
  }
}

}  // namespace talvex::server
