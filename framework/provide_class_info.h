#pragma once
// Class information of a control: its coclass and its default source interface.
#include <windows.h>
#include <ocidl.h>

#include "framework/type_info_cache.h"

namespace talvex::fw {

template <const CLSID* ClassId, const IID* SourceId>
class ProvideClassInfo2 : public IProvideClassInfo2 {
 public:
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    return GetCachedTypeInfo(*ClassId, LOCALE_USER_DEFAULT, info);
  }
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    if (kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *guid = *SourceId;
      return S_OK;
    }
    *guid = GUID_NULL;
    return E_FAIL;
  }
};

}  // namespace talvex::fw
