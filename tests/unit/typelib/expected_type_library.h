#pragma once
// What the library's embedded type library must say, written out independently of the IDL, in
// index order. Both builds share these rows; only method 2 of IQuorWordCtrl differs.
#include <windows.h>
#include <oaidl.h>

#include <vector>

namespace talvex::test {

enum class TypeKind { kClass, kDualInterface, kDispatchInterface };

struct ExpectedParam {
  const wchar_t* name;
  VARTYPE type;  // VT_BSTR or VT_I4
};

struct ExpectedMethod {
  MEMBERID id;
  const wchar_t* name;
  const wchar_t* help;
  std::vector<ExpectedParam> params;
};

struct ExpectedType {
  TypeKind kind;
  const wchar_t* name;
  const wchar_t* guid;
  const wchar_t* help;
  WORD flags;                           // as stored; for a dual interface, its interface half's flags
  std::vector<ExpectedMethod> methods;  // the interface's own methods in slot order
  int default_interface = -1;           // classes: index of the default interface
  int default_source = -1;              // classes: index of the default source interface, or -1
};

struct ExpectedLibrary {
  const wchar_t* name;
  const wchar_t* guid;
  const wchar_t* help;
  WORD major;
  WORD minor;
  std::vector<ExpectedType> types;
};

constexpr WORD kClassFlags = 0x2;         // creatable
constexpr WORD kDualFlags = 0x1140;       // dispatchable, automation-compatible, dual
constexpr WORD kDispatchFlags = 0x1000;   // dispatchable
constexpr int kIQuorWordCtrlIndex = 5;

ExpectedLibrary ExpectedTypeLibrary(bool spreadsheet_build);

}  // namespace talvex::test
