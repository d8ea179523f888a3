#pragma once
// Error information is declared for the class's own dual interface only; no method sets any.
#include <windows.h>
#include <oaidl.h>

namespace talvex::fw {

template <const IID* InterfaceId>
class SupportErrorInfo : public ISupportErrorInfo {
 public:
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return ::IsEqualIID(iid, *InterfaceId) ? S_OK : S_FALSE;
  }
};

}  // namespace talvex::fw
