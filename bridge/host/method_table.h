#pragma once
// The only calls the bridge makes: Talvex's three classes and their methods, each with its exact
// argument types, and the events each class sends to the page. Nothing outside this table is ever
// created or called.
#include <windows.h>

#include <cstddef>
#include <string>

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
  bool is_control;      // hosted in the bridge's container
  const MethodEntry* methods;
  size_t method_count;
  const IID* events;            // the event interface the bridge connects to, or null
  const char* const* event_names;  // by dispatch id, from 1
  size_t event_count;
};

// Whole names, in any ASCII case: a name with anything after it (a NUL included) is not the name.
const ClassEntry* FindClass(const std::string& name);
const MethodEntry* FindMethod(const ClassEntry& entry, const std::string& name);
// The name of event `id` of the class, or null.
const char* EventName(const ClassEntry& entry, DISPID id);

}  // namespace talvex::bridge
