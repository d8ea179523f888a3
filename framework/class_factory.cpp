#include "framework/class_factory.h"

#include <new>

#include "framework/module.h"

namespace talvex::fw {

ClassFactory* ClassFactory::Create(CreatorFunc creator) noexcept {
  return new (std::nothrow) ClassFactory(creator);
}

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// A class object held from outside keeps the library loaded: the lock is taken when the count
// leaves the cache's single reference and given back when it returns to it.
STDMETHODIMP_(ULONG) ClassFactory::AddRef() {
  win::ScopedLock lock(refs_lock_);
  if (++refs_ == 2) Module::Get().Lock();
  return refs_;
}

STDMETHODIMP_(ULONG) ClassFactory::Release() {
  ULONG refs;
  {
    win::ScopedLock lock(refs_lock_);
    refs = --refs_;
    if (refs == 1) Module::Get().Unlock();
  }
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && !::IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return creator_(outer, iid, out);
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    Module::Get().Lock();
  } else {
    Module::Get().Unlock();
  }
  return S_OK;
}

}  // namespace talvex::fw
