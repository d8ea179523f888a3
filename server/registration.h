#pragma once
// Self-registration from registry tables: what each class writes under HKEY_CLASSES_ROOT and
// how it is taken away again.
#include <windows.h>

#include <cstddef>

namespace talvex::server {

enum class KeyRule {
  kPlain,        // created or opened; removed with its class on unregistration
  kRemoveFirst,  // deleted with everything below it before it is created again
  kNeverRemove,  // shared by all classes (HKEY_CLASSES_ROOT\CLSID)
};

struct RegistryEntry {
  const char* key;         // relative to HKEY_CLASSES_ROOT
  const char* value_name;  // null for the key's default value
  const char* data;        // null for a key without value; "%MODULE%" stands for the module path
  KeyRule rule;
};

struct RegistrationScript {
  const RegistryEntry* entries;
  size_t count;
};

// Writes the script's keys and values; the first failure stops it and is returned.
HRESULT RegisterScript(const RegistrationScript& script, const char* module_path) noexcept;
// Deletes every key the script names, with all it holds, except those never removed; the ProgID
// keys, which both registry views share, stay while the other view still registers the class.
void UnregisterScript(const RegistrationScript& script) noexcept;

// The library file's path in short form, as the registration writes it.
HRESULT GetModulePathForRegistration(HINSTANCE instance, char* path, size_t size) noexcept;

// Where the type library is registered: for the machine, or for the current user only (the
// platform's per-user calls, looked up at run time).
enum class TypeLibraryScope { kMachine, kUser };

HRESULT RegisterTypeLibrary(HINSTANCE instance, TypeLibraryScope scope = TypeLibraryScope::kMachine) noexcept;
void UnregisterTypeLibrary(HINSTANCE instance, TypeLibraryScope scope = TypeLibraryScope::kMachine) noexcept;

}  // namespace talvex::server
