// The library's entry point and four of its exports (DllInstall lives in per_user_install.cpp).
#include <windows.h>
#include <objbase.h>

#include "framework/module.h"
#include "seal/base64_spare_buffers.h"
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
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Only a real FreeLibrary cleans up. At process termination other libraries and apartments
    // may already be gone, and releasing type information would run their code under the loader
    // lock; the system takes the memory back anyway.
    ReleaseClassObjects();
    Module::Get().Term();
    Module::Destroy();
    ReleaseRuntimeThreadData();
    talvex::seal::FreeSpareBuffers();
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
