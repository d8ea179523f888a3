#pragma once
// The standard class factory, one per class, cached by the class table until unload.
#include <windows.h>
#include <unknwn.h>

#include "win/sync.h"

namespace talvex::fw {

using CreatorFunc = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

class ClassFactory final : public IClassFactory {
 public:
  // The new factory holds one reference: the cache's own, which keeps no lock on the module.
  static ClassFactory* Create(CreatorFunc creator) noexcept;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  explicit ClassFactory(CreatorFunc creator) noexcept : creator_(creator) {}
  ~ClassFactory() = default;

  CreatorFunc creator_;
  win::CriticalSection refs_lock_;
  ULONG refs_ = 1;
};

}  // namespace talvex::fw
