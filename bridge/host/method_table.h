#pragma once
// The only calls the bridge makes: Talvex's three classes and their methods, each with its exact
// argument types. Nothing outside this table is ever created or called.
#include <cstddef>

namespace talvex::bridge {

enum class Arg { kText, kNumber, kServerUrl };  // a server URL is text whose origin must be allowed

struct MethodEntry {
  const char* name;
  Arg args[4];
  size_t arg_count;
};

struct ClassEntry {
  const char* name;     // as the page names it
  const wchar_t* progid;
  bool is_control;      // hosted in the bridge's container, with events sent to the page
  const MethodEntry* methods;
  size_t method_count;
};

const ClassEntry* FindClass(const char* name);
const MethodEntry* FindMethod(const ClassEntry& entry, const char* name);

}  // namespace talvex::bridge
