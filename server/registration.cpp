#include "server/registration.h"

#include <oleauto.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

#include "win/automation.h"
#include "win/com_ptr.h"
#include "win/handles.h"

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
  if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(::GetLastError());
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
    const REGSAM other_view = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    win::unique_hkey found;
    return ::RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ | other_view, found.put()) ==
           ERROR_SUCCESS;
  }
  return false;
} catch (...) {
  return true;  // unsure: keeping a ProgID is the lesser harm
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
  if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(::GetLastError());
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
