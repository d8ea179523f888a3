#pragma once
// Safe for untrusted callers and data: one option word per object, shared by all its interfaces.
#include <windows.h>
#include <objsafe.h>

#include "win/com_ptr.h"

namespace talvex::fw {

template <class T>
class ObjectSafety : public IObjectSafety {
 public:
  static constexpr DWORD kSupportedOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

  STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override {
    if (!supported || !enabled) return E_POINTER;
    win::com_ptr<IUnknown> probe;
    HRESULT hr = static_cast<T*>(this)->controlling_unknown()->QueryInterface(iid, probe.put_void());
    if (FAILED(hr)) {
      *supported = 0;
      *enabled = 0;
      return hr;
    }
    *supported = kSupportedOptions;
    *enabled = safety_options_;
    return S_OK;
  }

  STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
    win::com_ptr<IUnknown> probe;
    if (FAILED(static_cast<T*>(this)->controlling_unknown()->QueryInterface(iid, probe.put_void())))
      return E_NOINTERFACE;
    if (mask & ~kSupportedOptions) return E_FAIL;
    safety_options_ = (safety_options_ & ~mask) | (enabled & mask);
    return S_OK;
  }

 private:
  DWORD safety_options_ = 0;
};

}  // namespace talvex::fw
