// The library's entry point and its four exports.
#include <windows.h>
#include <objbase.h>

#include "framework/module.h"
#include "server/class_table.h"
#include "server/registration.h"
#include "talvex.h"

using talvex::fw::Module;
using namespace talvex::server;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    Module::Get().Init(instance, LIBID_TALVEXLib);
    ::DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Only a real FreeLibrary cleans up. At process termination other libraries and apartments
    // may already be gone, and releasing type information would run their code under the loader
    // lock; the system takes the memory back anyway.
    ReleaseClassObjects();
    Module::Get().Term();
    Module::Destroy();
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return Module::Get().lock_count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return GetClassObject(clsid, iid, out);
}

extern "C" HRESULT WINAPI DllRegisterServer() {
  char module_path[MAX_PATH] = {};
  HRESULT hr = GetModulePathForRegistration(Module::Get().instance(), module_path, sizeof(module_path));
  if (FAILED(hr)) return hr;
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
    hr = RegisterScript(*entry->script, module_path);
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLibrary(Module::Get().instance());
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) UnregisterScript(*entry->script);
  UnregisterTypeLibrary(Module::Get().instance());
  return S_OK;
}
