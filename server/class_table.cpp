#include "server/class_table.h"

#include "document/quor_word_ctrl.h"
#include "framework/module.h"
#include "server/registration_scripts.h"
#include "setup/quor_setup_ctrl.h"
#include "talvex.h"
#include "transfer/quor_file_ctrl.h"

namespace talvex::server {
namespace {

// Order matters: it is the order of registration and unregistration.
ClassEntry g_classes[] = {
    {&CLSID_QuorFileCtrl, &transfer::QuorFileCtrl::Create, &kQuorFileCtrlScript, nullptr},
    {&CLSID_QuorWordCtrl, &document::QuorWordCtrl::Create, &kQuorWordCtrlScript, nullptr},
    {&CLSID_QuorSetupCtrl, &setup::QuorSetupCtrl::Create, &kQuorSetupCtrlScript, nullptr},
};

}  // namespace

ClassEntry* ClassTableBegin() noexcept { return g_classes; }
ClassEntry* ClassTableEnd() noexcept { return g_classes + sizeof(g_classes) / sizeof(g_classes[0]); }

HRESULT RegisterClasses(HINSTANCE instance, TypeLibraryScope scope) noexcept {
  char module_path[MAX_PATH] = {};
  HRESULT hr = GetModulePathForRegistration(instance, module_path, sizeof(module_path));
  if (FAILED(hr)) return hr;
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
    hr = RegisterScript(*entry->script, module_path);
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLibrary(instance, scope);
}

void UnregisterClasses(HINSTANCE instance, TypeLibraryScope scope) noexcept {
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) UnregisterScript(*entry->script);
  UnregisterTypeLibrary(instance, scope);
}

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
    if (!::IsEqualCLSID(*entry->clsid, clsid)) continue;
    if (!entry->factory) {
      win::ScopedLock lock(fw::Module::Get().object_lock());
      if (!entry->factory) entry->factory = fw::ClassFactory::Create(entry->create);
    }
    if (!entry->factory) return E_OUTOFMEMORY;
    return entry->factory->QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

void ReleaseClassObjects() noexcept {
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
    if (entry->factory) {
      entry->factory->Release();
      entry->factory = nullptr;
    }
  }
}

}  // namespace talvex::server
