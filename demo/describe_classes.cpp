// Creates each class by ProgID, as a page would, and prints what its type information says.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "win/automation.h"
#include "win/com_ptr.h"

namespace {

using talvex::win::com_ptr;
using talvex::win::unique_bstr;

std::string Narrow(const wchar_t* text) {
  if (!text) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
  return s;
}

const char* TypeText(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return "BSTR";
    case VT_I4: return "long";
    case VT_HRESULT: return "HRESULT";
    default: return "?";
  }
}

void Describe(const wchar_t* progid) {
  std::printf("%s\n", Narrow(progid).c_str());
  com_ptr<IDispatch> object;
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(progid, &clsid);
  if (SUCCEEDED(hr)) hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void());
  if (FAILED(hr)) {
    std::printf("  not created: 0x%08lX\n", static_cast<unsigned long>(hr));
    return;
  }
  com_ptr<ITypeInfo> info;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()))) return;
  unique_bstr name, help;
  info->GetDocumentation(MEMBERID_NIL, name.put(), help.put(), nullptr, nullptr);
  std::printf("  interface %s: \"%s\"\n", Narrow(name.get()).c_str(), Narrow(help.get()).c_str());
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(i, &func))) continue;
    if (func->memid >= 1 && func->memid < 0x10000) {
      BSTR names[8] = {};
      UINT count = 0;
      info->GetNames(func->memid, names, 8, &count);
      std::string line = "  [" + std::to_string(func->memid) + "] " + Narrow(names[0]) + "(";
      for (UINT p = 1; p < count; ++p) {
        line += std::string(p > 1 ? ", " : "") + TypeText(func->lprgelemdescParam[p - 1].tdesc.vt) + " " +
                Narrow(names[p]);
      }
      std::printf("%s)\n", line.c_str());
      for (UINT n = 0; n < count; ++n) ::SysFreeString(names[n]);
    }
    info->ReleaseFuncDesc(func);
  }
  info->ReleaseTypeAttr(attr);
}

}  // namespace

int main() {
  if (FAILED(::CoInitialize(nullptr))) return 1;
  for (const wchar_t* progid : {L"Talvex.QuorFileCtrl", L"Talvex.QuorWordCtrl", L"Talvex.QuorSetupCtrl"})
    Describe(progid);
  ::CoUninitialize();
  return 0;
}
