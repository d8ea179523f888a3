// The library's entry point and four of its exports (DllInstall lives in per_user_install.cpp).
#include <windows.h>
#include <objbase.h>

#include "framework/module.h"
#include "server/class_table.h"
#include "server/registration.h"
#include "server/runtime_threads.h"
#include "talvex.h"

using talvex::fw::Module;
using namespace talvex::server;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    Module::Get().Init(instance, LIBID_TALVEXLib);
    ::DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    ReleaseClassObjects();
    Module::Get().Term();
    if (!reserved) ReleaseRuntimeThreadData();
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return Module::Get().lock_count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return GetClassObject(clsid, iid, out);
}

extern "C" HRESULT WINAPI DllRegisterServer() {
  return RegisterClasses(Module::Get().instance(), TypeLibraryScope::kMachine);
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  UnregisterClasses(Module::Get().instance(), TypeLibraryScope::kMachine);
  return S_OK;
}
