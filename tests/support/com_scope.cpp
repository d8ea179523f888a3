#include "tests/support/com_scope.h"

#include <oleauto.h>

#include <vector>

#include "tests/support/test_env.h"

namespace talvex::test {

HRESULT CreateByProgId(const wchar_t* progid, REFIID iid, void** out) {
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(progid, &clsid);
  if (FAILED(hr)) return hr;
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

HRESULT InvokeByName(IDispatch* object, const wchar_t* name, VARIANT* args, UINT count, VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Automation passes arguments last first.
  std::vector<VARIANT> reversed(args, args + count);
  std::vector<VARIANT> ordered(reversed.rbegin(), reversed.rend());
  DISPPARAMS params = {ordered.empty() ? nullptr : ordered.data(), nullptr, count, 0};
  VARIANT ignored;
  ::VariantInit(&ignored);
  EXCEPINFO exception = {};
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result ? result : &ignored,
                      &exception, nullptr);
  ::VariantClear(&ignored);
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  // A failing method reaches a late-bound caller as an exception carrying its result.
  if (hr == DISP_E_EXCEPTION && exception.scode) return exception.scode;
  return hr;
}

HRESULT InvokeWithTexts(IDispatch* object, const wchar_t* name, const std::vector<std::string>& texts) {
  std::vector<VARIANT> args(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    args[i].vt = VT_BSTR;
    args[i].bstrVal = ::SysAllocString(Widen(texts[i]).c_str());
  }
  const HRESULT hr = InvokeByName(object, name, args.data(), static_cast<UINT>(args.size()));
  for (VARIANT& arg : args) ::VariantClear(&arg);
  return hr;
}

}  // namespace talvex::test
