#include "tests/unit/typelib/type_library_reader.h"

#include "tests/support/test_env.h"
#include "win/handles.h"

namespace talvex::test {

HRESULT LoadEmbeddedTypeLibrary(win::com_ptr<ITypeLib>& library) {
  const std::wstring dll = Widen(EnvOr("TALVEX_DLL", "Talvex.dll"));
  return ::LoadTypeLibEx(dll.c_str(), REGKIND_NONE, library.put());
}

bool ReadEmbeddedTypeLibraryResource(std::string& bytes) {
  const std::string dll = EnvOr("TALVEX_DLL", "Talvex.dll");
  win::unique_hmodule module(::LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return false;
  HRSRC resource = ::FindResourceExA(module.get(), "TYPELIB", MAKEINTRESOURCEA(1),
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  HGLOBAL loaded = resource ? ::LoadResource(module.get(), resource) : nullptr;
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return false;
  bytes.assign(static_cast<const char*>(data), ::SizeofResource(module.get(), resource));
  return true;
}

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring Text(const win::unique_bstr& text) { return text ? std::wstring(text.get()) : std::wstring(); }

HRESULT LoadTypeAttr(ITypeInfo* info, TypeAttr& attr) {
  return attr.Load(info, [info](TYPEATTR** out) { return info->GetTypeAttr(out); });
}

HRESULT LoadFuncDesc(ITypeInfo* info, UINT index, FuncDesc& desc) {
  return desc.Load(info, [info, index](FUNCDESC** out) { return info->GetFuncDesc(index, out); });
}

}  // namespace talvex::test
