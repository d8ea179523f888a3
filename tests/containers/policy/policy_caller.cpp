// A page's program under a site policy, started by the planted-urlmon test from a folder that
// holds a urlmon.dll of its own. "control": creates the file control with the policy in force and
// asks for an unlisted server (exit 0 when refused); "bare": loads urlmon by its bare name, which
// shows that the planted copy is what such a load finds. "unload <dll>": loads the library itself,
// has it parse a policy, unloads it, and exits 0 when urlmon stayed loaded (the library pins it
// instead of freeing it while it unloads).
#include <windows.h>

#include <cstring>

#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/policy_override.h"
#include "win/com_ptr.h"

namespace {

int UnloadAfterParsing(talvex::test::PolicyOverride& policy, const char* dll) {
  if (::GetModuleHandleW(L"urlmon.dll")) return 8;  // loaded before: nothing to show
  HMODULE library = ::LoadLibraryA(dll);
  if (!library) return 9;
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  const auto get_class_object =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(::GetProcAddress(library, "DllGetClassObject")));
  CLSID clsid;
  if (!get_class_object || FAILED(::CLSIDFromProgID(L"Talvex.QuorFileCtrl", &clsid))) return 10;
  {
    talvex::win::com_ptr<IClassFactory> factory;
    talvex::win::com_ptr<IUnknown> control;
    if (FAILED(get_class_object(clsid, IID_IClassFactory, factory.put_void()))) return 11;
    policy.WhileRedirected([&] { factory->CreateInstance(nullptr, IID_IUnknown, control.put_void()); });
    if (!control || !::GetModuleHandleW(L"urlmon.dll")) return 12;
  }
  ::FreeLibrary(library);
  if (::GetModuleHandleA(dll)) return 13;
  return ::GetModuleHandleW(L"urlmon.dll") ? 0 : 14;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvex;
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "bare") == 0) return ::LoadLibraryW(L"urlmon.dll") ? 0 : 3;
  if (argc < 3) return 2;
  const test::ComScope com(true);
  if (FAILED(com.result())) return 4;
  test::PolicyOverride policy;
  policy.SetMachineSites({L"https://oa.example.com"});
  if (std::strcmp(argv[1], "unload") == 0) return UnloadAfterParsing(policy, argv[2]);
  if (std::strcmp(argv[1], "control") != 0) return 2;
  win::com_ptr<IDispatch> control;
  policy.WhileRedirected([&] { test::CreateByProgId(L"Talvex.QuorFileCtrl", IID_IDispatch, control.put_void()); });
  if (!control) return 5;
  const std::string local = argv[2];
  if (test::InvokeWithTexts(control.get(), L"DownloadFile", {"http://unlisted.example/file", local}) != S_OK) return 6;
  return test::FileExists(local) ? 7 : 0;
}
