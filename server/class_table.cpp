#include "server/class_table.h"

#include "document/quor_word_ctrl.h"
#include "framework/com_object.h"
#include "framework/module.h"
#include "server/registration_scripts.h"
#include "setup/quor_setup_ctrl.h"
#include "talvex.h"
#include "transfer/quor_file_ctrl.h"

namespace talvex::server {
namespace {

// Order matters: it is the order of registration and unregistration.
ClassEntry g_classes[] = {
    {&CLSID_QuorFileCtrl, &fw::ComObject<transfer::QuorFileCtrl>::CreateInstance, &kQuorFileCtrlScript, nullptr},
    {&CLSID_QuorWordCtrl, &fw::ComObject<document::QuorWordCtrl>::CreateInstance, &kQuorWordCtrlScript, nullptr},
    {&CLSID_QuorSetupCtrl, &fw::ComObject<setup::QuorSetupCtrl>::CreateInstance, &kQuorSetupCtrlScript, nullptr},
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
    fw::ClassFactory* factory = entry->factory.load(std::memory_order_acquire);
    if (!factory) {
      win::ScopedLock lock(fw::Module::Get().object_lock());
      factory = entry->factory.load(std::memory_order_relaxed);
      if (!factory) {
        factory = fw::ClassFactory::Create(entry->create);
        entry->factory.store(factory, std::memory_order_release);
      }
    }
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

void ReleaseClassObjects() noexcept {
  for (ClassEntry* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
    if (fw::ClassFactory* factory = entry->factory.exchange(nullptr)) factory->Release();
  }
}

}  // namespace talvex::server
