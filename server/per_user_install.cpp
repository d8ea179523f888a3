// DllInstall: `regsvr32 /n /i:user` registers for the current user alone, with no administrator
// rights, by writing the machine registration's keys into HKEY_CURRENT_USER\Software\Classes.
#include <windows.h>

#include "framework/module.h"
#include "server/class_table.h"
#include "win/handles.h"

using talvex::fw::Module;
using namespace talvex::server;

namespace {

HRESULT InstallForUser(bool install) noexcept {
  talvex::win::unique_hkey user_classes;
  const LONG opened = ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, user_classes.put(), nullptr);
  if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
  // The tables name HKEY_CLASSES_ROOT; redirected, the very same rows land in the user's classes.
  // OaEnablePerUserTLibRegistration is not called: the per-user type library call makes it
  // needless, and where the export is a stub (Wine) calling it ends the process.
  talvex::win::PredefinedKeyOverride redirect(HKEY_CLASSES_ROOT, user_classes.get());
  if (redirect.result() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(redirect.result());
  if (!install) {
    UnregisterClasses(Module::Get().instance(), TypeLibraryScope::kUser);
    return S_OK;
  }
  return RegisterClasses(Module::Get().instance(), TypeLibraryScope::kUser);
}

}  // namespace

extern "C" HRESULT WINAPI DllInstall(BOOL install, LPCWSTR command_line) {
  if (!command_line || !*command_line) {
    return install ? RegisterClasses(Module::Get().instance(), TypeLibraryScope::kMachine)
                   : (UnregisterClasses(Module::Get().instance(), TypeLibraryScope::kMachine), S_OK);
  }
  if (::lstrcmpiW(command_line, L"user") == 0) return InstallForUser(install != FALSE);
  return E_INVALIDARG;
}
