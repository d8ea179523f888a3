// The type library embedded in the DLL, read back through the platform's loader as a caller that
// walks it by index would, and from its stored bytes, compared with the expected table row by row.
#include <windows.h>
#include <oaidl.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "tests/support/architecture.h"
#include "tests/support/com_scope.h"
#include "tests/support/test_env.h"
#include "tests/unit/typelib/expected_type_library.h"
#include "tests/unit/typelib/msft_reader.h"
#include "tests/unit/typelib/type_library_reader.h"

namespace {

using talvex::test::ExpectedMethod;
using talvex::test::ExpectedType;
using talvex::test::FuncDesc;
using talvex::test::GuidText;
using talvex::test::Text;
using talvex::test::TypeAttr;
using talvex::test::TypeKind;
using talvex::win::com_ptr;
using talvex::win::unique_bstr;

constexpr UINT kDispatchSlots = 7;  // IUnknown and IDispatch come before an interface's own methods

// Named after the area, so that ctest -R typelib selects these tests.
class typelib : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(talvex::test::LoadEmbeddedTypeLibrary(library_), S_OK);
    ASSERT_EQ(library_->GetTypeInfoCount(), expected_.types.size());
  }

  com_ptr<ITypeInfo> Info(UINT index) {
    com_ptr<ITypeInfo> info;
    EXPECT_EQ(library_->GetTypeInfo(index, info.put()), S_OK);
    return info;
  }

  // The index at which the library that holds `info` keeps it.
  static int IndexOf(ITypeInfo* info) {
    com_ptr<ITypeLib> holder;
    UINT index = ~0u;
    if (FAILED(info->GetContainingTypeLib(holder.put(), &index))) return -1;
    return static_cast<int>(index);
  }

  static std::wstring NameOf(ITypeInfo* info) {
    unique_bstr name;
    info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
    return Text(name);
  }

  // The interface half of a dual interface, which the dispatch half points to with impl type -1.
  static com_ptr<ITypeInfo> InterfaceHalf(ITypeInfo* dispatch_half) {
    com_ptr<ITypeInfo> half;
    HREFTYPE ref = 0;
    EXPECT_EQ(dispatch_half->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    EXPECT_EQ(dispatch_half->GetRefTypeInfo(ref, half.put()), S_OK);
    return half;
  }

  static void ExpectInheritsIDispatch(ITypeInfo* info) {
    HREFTYPE ref = 0;
    com_ptr<ITypeInfo> base;
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(ref, base.put()), S_OK);
    EXPECT_EQ(NameOf(base.get()), L"IDispatch");
    TypeAttr attr;
    ASSERT_EQ(talvex::test::LoadTypeAttr(base.get(), attr), S_OK);
    EXPECT_EQ(GuidText(attr->guid), GuidText(IID_IDispatch));
  }

  // Function `first + i` of `info` is method i of the table: identifier, kind, result, parameter
  // names and types (inputs only), help string.
  static void ExpectMethods(ITypeInfo* info, UINT first, FUNCKIND kind, VARTYPE result,
                            const std::vector<ExpectedMethod>& methods) {
    for (UINT i = 0; i < methods.size(); ++i) {
      const ExpectedMethod& method = methods[i];
      SCOPED_TRACE(method.name);
      FuncDesc func;
      ASSERT_EQ(talvex::test::LoadFuncDesc(info, first + i, func), S_OK);
      EXPECT_EQ(func->memid, method.id);
      EXPECT_EQ(func->funckind, kind);
      EXPECT_EQ(func->invkind, INVOKE_FUNC);
      EXPECT_EQ(func->callconv, CC_STDCALL);
      EXPECT_EQ(func->wFuncFlags, 0);
      EXPECT_EQ(func->elemdescFunc.tdesc.vt, result);
      if (kind == FUNC_PUREVIRTUAL) {
        EXPECT_EQ(func->oVft, static_cast<SHORT>((kDispatchSlots + i) * sizeof(void*)));
      }
      ASSERT_EQ(func->cParams, static_cast<SHORT>(method.params.size()));
      EXPECT_EQ(func->cParamsOpt, 0);
      for (size_t p = 0; p < method.params.size(); ++p) {
        SCOPED_TRACE(method.params[p].name);
        EXPECT_EQ(func->lprgelemdescParam[p].tdesc.vt, method.params[p].type);
        EXPECT_EQ(func->lprgelemdescParam[p].paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL |
                                                                      PARAMFLAG_FLCID | PARAMFLAG_FOPT),
                  0)
            << "parameters are plain inputs";
      }

      BSTR names[8] = {};
      UINT count = 0;
      ASSERT_EQ(info->GetNames(method.id, names, 8, &count), S_OK);
      std::vector<std::wstring> got;
      for (UINT n = 0; n < count; ++n) {
        got.push_back(names[n] ? names[n] : L"");
        ::SysFreeString(names[n]);
      }
      std::vector<std::wstring> want = {method.name};
      for (const auto& param : method.params) want.push_back(param.name);
      EXPECT_EQ(got, want);

      unique_bstr name, help, help_file;
      DWORD context = 1;
      ASSERT_EQ(info->GetDocumentation(method.id, name.put(), help.put(), &context, help_file.put()), S_OK);
      EXPECT_EQ(Text(help), method.help);
      EXPECT_EQ(context, 0u);
    }
  }

  const talvex::test::ExpectedLibrary expected_ =
      talvex::test::ExpectedTypeLibrary(talvex::test::IsSpreadsheetVariant());
  talvex::test::ComScope com_;
  com_ptr<ITypeLib> library_;
};

TEST_F(typelib, LibraryAttributes) {
  unique_bstr name, help, help_file;
  DWORD context = 1;
  ASSERT_EQ(library_->GetDocumentation(-1, name.put(), help.put(), &context, help_file.put()), S_OK);
  EXPECT_EQ(Text(name), expected_.name);
  EXPECT_EQ(Text(help), expected_.help);
  EXPECT_EQ(context, 0u);
  EXPECT_FALSE(help_file) << "no help file";

  TLIBATTR* attr = nullptr;
  ASSERT_EQ(library_->GetLibAttr(&attr), S_OK);
  const TLIBATTR copy = *attr;
  library_->ReleaseTLibAttr(attr);
  EXPECT_EQ(GuidText(copy.guid), expected_.guid);
  EXPECT_EQ(copy.lcid, 0u);
  EXPECT_EQ(copy.syskind, talvex::test::kTypeLibrarySysKind);
  EXPECT_EQ(copy.wMajorVerNum, expected_.major);
  EXPECT_EQ(copy.wMinorVerNum, expected_.minor);
  // The loader adds "has a disk image" itself; the library carries no flags of its own.
  EXPECT_EQ(copy.wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
}

TEST_F(typelib, TypesInIndexOrder) {
  for (UINT i = 0; i < expected_.types.size(); ++i) {
    const ExpectedType& type = expected_.types[i];
    SCOPED_TRACE(type.name);
    const TYPEKIND kind = type.kind == TypeKind::kClass ? TKIND_COCLASS : TKIND_DISPATCH;
    TYPEKIND got_kind = TKIND_MAX;
    ASSERT_EQ(library_->GetTypeInfoType(i, &got_kind), S_OK);
    EXPECT_EQ(got_kind, kind);

    unique_bstr name, help, help_file;
    DWORD context = 1;
    ASSERT_EQ(library_->GetDocumentation(static_cast<INT>(i), name.put(), help.put(), &context, help_file.put()),
              S_OK);
    EXPECT_EQ(Text(name), type.name);
    EXPECT_EQ(Text(help), type.help);
    EXPECT_EQ(context, 0u);
    EXPECT_FALSE(help_file);

    com_ptr<ITypeInfo> info = Info(i);
    ASSERT_TRUE(info);
    TypeAttr attr;
    ASSERT_EQ(talvex::test::LoadTypeAttr(info.get(), attr), S_OK);
    EXPECT_EQ(GuidText(attr->guid), type.guid);
    EXPECT_EQ(attr->typekind, kind);
    EXPECT_EQ(attr->wMajorVerNum, 0);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->lcid, 0u);
    if (type.kind == TypeKind::kDualInterface) {
      // Wine's loader drops "automation-compatible" from the dispatch half of a dual interface; the
      // stored word is checked in the raw file and on the interface half below.
      const WORD dispatch_flags = talvex::test::RunningUnderWine() ? (type.flags & ~TYPEFLAG_FOLEAUTOMATION) : type.flags;
      EXPECT_EQ(attr->wTypeFlags, dispatch_flags);
      com_ptr<ITypeInfo> half = InterfaceHalf(info.get());
      ASSERT_TRUE(half);
      TypeAttr half_attr;
      ASSERT_EQ(talvex::test::LoadTypeAttr(half.get(), half_attr), S_OK);
      EXPECT_EQ(half_attr->typekind, TKIND_INTERFACE);
      EXPECT_EQ(GuidText(half_attr->guid), type.guid);
      EXPECT_EQ(half_attr->wTypeFlags, type.flags);
      EXPECT_EQ(half_attr->wMajorVerNum, 0);
      EXPECT_EQ(half_attr->wMinorVerNum, 0);
      EXPECT_EQ(NameOf(half.get()), type.name);
    } else {
      EXPECT_EQ(attr->wTypeFlags, type.flags);
    }

    // Looking the type up by its GUID lands on the same index.
    GUID guid = {};
    ASSERT_EQ(::IIDFromString(const_cast<LPOLESTR>(type.guid), &guid), S_OK);
    com_ptr<ITypeInfo> by_guid;
    ASSERT_EQ(library_->GetTypeInfoOfGuid(guid, by_guid.put()), S_OK);
    EXPECT_EQ(IndexOf(by_guid.get()), static_cast<int>(i));
  }
}

TEST_F(typelib, DualInterfaceMethods) {
  for (UINT i = 0; i < expected_.types.size(); ++i) {
    const ExpectedType& type = expected_.types[i];
    if (type.kind != TypeKind::kDualInterface) continue;
    SCOPED_TRACE(type.name);
    const UINT own = static_cast<UINT>(type.methods.size());
    com_ptr<ITypeInfo> dispatch_half = Info(i);
    ASSERT_TRUE(dispatch_half);

    // The interface half: derives from IDispatch, its own methods in the slots after IDispatch's.
    com_ptr<ITypeInfo> half = InterfaceHalf(dispatch_half.get());
    ASSERT_TRUE(half);
    {
      TypeAttr attr;
      ASSERT_EQ(talvex::test::LoadTypeAttr(half.get(), attr), S_OK);
      EXPECT_EQ(attr->cFuncs, own);
      EXPECT_EQ(attr->cVars, 0);
      EXPECT_EQ(attr->cImplTypes, 1);
      EXPECT_EQ(attr->cbSizeVft, static_cast<WORD>((kDispatchSlots + own) * sizeof(void*)));
    }
    ExpectInheritsIDispatch(half.get());
    ExpectMethods(half.get(), 0, FUNC_PUREVIRTUAL, VT_HRESULT, type.methods);

    // The dispatch half lists IDispatch's seven members first, then the same methods; automation
    // keeps the HRESULT to itself there, so they show no result.
    {
      TypeAttr attr;
      ASSERT_EQ(talvex::test::LoadTypeAttr(dispatch_half.get(), attr), S_OK);
      EXPECT_EQ(attr->cFuncs, kDispatchSlots + own);
      EXPECT_EQ(attr->cImplTypes, 1);
    }
    ExpectInheritsIDispatch(dispatch_half.get());
    ExpectMethods(dispatch_half.get(), kDispatchSlots, FUNC_DISPATCH, VT_VOID, type.methods);

    // Names resolve to the identifiers without regard to case, as late-bound callers use them.
    for (const ExpectedMethod& method : type.methods) {
      std::wstring lower(method.name);
      for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
      LPOLESTR names[] = {&lower[0]};
      MEMBERID id = 0;
      EXPECT_EQ(dispatch_half->GetIDsOfNames(names, 1, &id), S_OK) << lower;
      EXPECT_EQ(id, method.id) << lower;
    }
  }
}

TEST_F(typelib, DispatchInterfaceMethods) {
  for (UINT i = 0; i < expected_.types.size(); ++i) {
    const ExpectedType& type = expected_.types[i];
    if (type.kind != TypeKind::kDispatchInterface) continue;
    SCOPED_TRACE(type.name);
    com_ptr<ITypeInfo> info = Info(i);
    ASSERT_TRUE(info);
    {
      TypeAttr attr;
      ASSERT_EQ(talvex::test::LoadTypeAttr(info.get(), attr), S_OK);
      EXPECT_EQ(attr->cFuncs, type.methods.size());
      EXPECT_EQ(attr->cVars, 0);
      EXPECT_EQ(attr->cImplTypes, 1);
    }
    ExpectInheritsIDispatch(info.get());
    ExpectMethods(info.get(), 0, FUNC_DISPATCH, VT_HRESULT, type.methods);
    HREFTYPE ref = 0;
    EXPECT_NE(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK) << "a plain dispinterface has no interface half";
  }
}

TEST_F(typelib, ClassesNameTheirDefaultAndSourceInterfaces) {
  for (UINT i = 0; i < expected_.types.size(); ++i) {
    const ExpectedType& type = expected_.types[i];
    if (type.kind != TypeKind::kClass) continue;
    SCOPED_TRACE(type.name);
    com_ptr<ITypeInfo> info = Info(i);
    ASSERT_TRUE(info);
    struct Implemented {
      int index;
      INT flags;
    };
    std::vector<Implemented> want = {{type.default_interface, IMPLTYPEFLAG_FDEFAULT}};
    if (type.default_source >= 0) want.push_back({type.default_source, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE});
    {
      TypeAttr attr;
      ASSERT_EQ(talvex::test::LoadTypeAttr(info.get(), attr), S_OK);
      ASSERT_EQ(attr->cImplTypes, want.size());
      EXPECT_EQ(attr->cFuncs, 0);
      EXPECT_EQ(attr->cVars, 0);
    }
    for (UINT j = 0; j < want.size(); ++j) {
      INT flags = -1;
      ASSERT_EQ(info->GetImplTypeFlags(j, &flags), S_OK);
      EXPECT_EQ(flags, want[j].flags) << "implemented type " << j;
      HREFTYPE ref = 0;
      com_ptr<ITypeInfo> implemented;
      ASSERT_EQ(info->GetRefTypeOfImplType(j, &ref), S_OK);
      ASSERT_EQ(info->GetRefTypeInfo(ref, implemented.put()), S_OK);
      EXPECT_EQ(IndexOf(implemented.get()), want[j].index) << "implemented type " << j;
      EXPECT_EQ(NameOf(implemented.get()), expected_.types[want[j].index].name);
    }
  }
}

// Method 2 of IQuorWordCtrl is the one place where the two builds differ: the other build's name
// must be unknown here.
TEST_F(typelib, WordControlOffersOnlyThisBuildsMethodTwo) {
  com_ptr<ITypeInfo> info = Info(talvex::test::kIQuorWordCtrlIndex);
  ASSERT_TRUE(info);
  ASSERT_EQ(NameOf(info.get()), L"IQuorWordCtrl");
  const bool sheet = talvex::test::IsSpreadsheetVariant();
  std::wstring other = sheet ? L"OpenURLFile" : L"OpenExcel";
  std::wstring own = sheet ? L"OpenExcel" : L"OpenURLFile";
  LPOLESTR other_names[] = {&other[0]};
  LPOLESTR own_names[] = {&own[0]};
  MEMBERID id = 0;
  EXPECT_EQ(info->GetIDsOfNames(other_names, 1, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(info->GetIDsOfNames(own_names, 1, &id), S_OK);
  EXPECT_EQ(id, 2);
}

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

// The library as stored in the DLL's "TYPELIB" resource, read from its bytes: the flag words and
// identifiers the type library tool wrote, before any loader reinterprets them.
TEST_F(typelib, StoredBytesMatchTable) {
  std::string bytes;
  ASSERT_TRUE(talvex::test::ReadEmbeddedTypeLibraryResource(bytes)) << "TYPELIB 1, language 1033";
  talvex::test::MsftLibrary stored;
  std::string error;
  ASSERT_TRUE(talvex::test::ReadMsftLibrary(bytes, stored, error)) << error;

  const talvex::test::ExpectedLibrary& expected = expected_;
  EXPECT_EQ(stored.name, Narrow(expected.name));
  EXPECT_EQ(stored.guid, expected.guid);
  EXPECT_EQ(stored.help, Narrow(expected.help));
  EXPECT_FALSE(stored.has_help_file);
  EXPECT_EQ(stored.help_context, 0);
  EXPECT_EQ(stored.syskind, talvex::test::kTypeLibrarySysKind);
  EXPECT_EQ(stored.lcid, 0);
  EXPECT_EQ(stored.version, expected.major | (expected.minor << 16));
  EXPECT_EQ(stored.flags, 0);

  ASSERT_EQ(stored.types.size(), expected.types.size());
  for (size_t i = 0; i < expected.types.size(); ++i) {
    const ExpectedType& type = expected.types[i];
    const talvex::test::MsftTypeEntry& entry = stored.types[i];
    SCOPED_TRACE(type.name);
    // A dual interface is stored once, as its dispatch half carrying the dual flag word.
    EXPECT_EQ(entry.kind, type.kind == TypeKind::kClass ? TKIND_COCLASS : TKIND_DISPATCH);
    EXPECT_EQ(entry.name, Narrow(type.name));
    EXPECT_EQ(entry.guid, type.guid);
    EXPECT_EQ(entry.help, Narrow(type.help));
    EXPECT_EQ(entry.flags, type.flags);
    EXPECT_EQ(entry.version, 0);
    EXPECT_EQ(entry.help_context, 0);
  }
}

}  // namespace
