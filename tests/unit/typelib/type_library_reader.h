#pragma once
// Loading the type library embedded in the variant's DLL, and owners for the descriptions that a
// type description hands out and wants back.
#include <windows.h>
#include <oaidl.h>

#include <string>

#include "win/automation.h"
#include "win/com_ptr.h"

namespace talvex::test {

// The library as a caller that does not register it sees it: LoadTypeLibEx(DLL, REGKIND_NONE).
HRESULT LoadEmbeddedTypeLibrary(win::com_ptr<ITypeLib>& library);
// The raw bytes of the DLL's "TYPELIB" resource 1 in United States English.
bool ReadEmbeddedTypeLibraryResource(std::string& bytes);
// Wine's loader reports some flags differently from the stored ones (see the tests).
bool RunningUnderWine();

std::wstring GuidText(REFGUID guid);
std::wstring Text(const win::unique_bstr& text);

template <typename Desc, void (STDMETHODCALLTYPE ITypeInfo::*Release)(Desc*)>
class TypeInfoDesc {
 public:
  TypeInfoDesc() = default;
  ~TypeInfoDesc() {
    if (desc_) (info_->*Release)(desc_);
  }
  TypeInfoDesc(const TypeInfoDesc&) = delete;
  TypeInfoDesc& operator=(const TypeInfoDesc&) = delete;
  // Holds the description `get` fills until the owner goes; `info` must outlive the owner.
  template <typename Get>
  HRESULT Load(ITypeInfo* info, Get get) {
    info_ = info;
    return get(&desc_);
  }
  const Desc* operator->() const { return desc_; }
  explicit operator bool() const { return desc_ != nullptr; }

 private:
  ITypeInfo* info_ = nullptr;
  Desc* desc_ = nullptr;
};

using TypeAttr = TypeInfoDesc<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDesc = TypeInfoDesc<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;

HRESULT LoadTypeAttr(ITypeInfo* info, TypeAttr& attr);
HRESULT LoadFuncDesc(ITypeInfo* info, UINT index, FuncDesc& desc);

}  // namespace talvex::test
