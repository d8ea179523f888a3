#pragma once
// IDispatch of a dual interface, served from the registered type library.
#include <windows.h>
#include <oleauto.h>

#include "framework/type_info_cache.h"
#include "win/com_ptr.h"

namespace talvex::fw {

template <class Interface, const IID* InterfaceId>
class DualDispatch : public Interface {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  // Every index names the one type description of the interface.
  STDMETHODIMP GetTypeInfo(UINT, LCID lcid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    return GetCachedTypeInfo(*InterfaceId, lcid, info);
  }
  // The platform's type information reads both arrays without checking them.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!names || !ids) return E_INVALIDARG;
    win::com_ptr<ITypeInfo> info;
    HRESULT hr = GetCachedTypeInfo(*InterfaceId, lcid, info.put());
    if (FAILED(hr)) return hr;
    return ::DispGetIDsOfNames(info.get(), names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* arg_error) override {
    if (!::IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    win::com_ptr<ITypeInfo> info;
    HRESULT hr = GetCachedTypeInfo(*InterfaceId, lcid, info.put());
    if (FAILED(hr)) return hr;
    return ::DispInvoke(static_cast<Interface*>(this), info.get(), id, flags, params, result, exception,
                        arg_error);
  }
};

}  // namespace talvex::fw
