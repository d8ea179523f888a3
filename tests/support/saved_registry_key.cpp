#include "tests/support/saved_registry_key.h"

#include "win/handles.h"

namespace talvex::test {

SavedRegistryKey::SavedRegistryKey(HKEY root, std::string key) : root_(root), key_(std::move(key)) {
  win::unique_hkey k;
  if (::RegOpenKeyExA(root_, key_.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS) return;
  existed_ = true;
  DWORD subkeys = 0, count = 0, longest_name = 0, longest_data = 0;
  if (::RegQueryInfoKeyA(k.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &count, &longest_name,
                         &longest_data, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  subkeys_ = subkeys;
  for (DWORD i = 0; i < count; ++i) {
    std::vector<char> name(longest_name + 1);
    Value value;
    value.data.resize(longest_data);
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(value.data.size());
    if (::RegEnumValueA(k.get(), i, name.data(), &name_size, nullptr, &value.type, value.data.data(), &data_size) !=
        ERROR_SUCCESS)
      continue;
    value.name.assign(name.data(), name_size);
    value.data.resize(data_size);
    values_.push_back(std::move(value));
  }
}

SavedRegistryKey::~SavedRegistryKey() {
  win::unique_hkey k;
  if (!existed_) {
    if (subkeys_ == 0) ::RegDeleteTreeA(root_, key_.c_str());
    return;
  }
  if (::RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr) !=
      ERROR_SUCCESS)
    return;
  // Values added meanwhile go; the kept ones come back with their own types and bytes.
  for (;;) {
    char name[16384];
    DWORD size = sizeof(name);
    if (::RegEnumValueA(k.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (::RegDeleteValueA(k.get(), name) != ERROR_SUCCESS) break;
  }
  for (const Value& value : values_) {
    ::RegSetValueExA(k.get(), value.name.c_str(), 0, value.type, value.data.data(),
                     static_cast<DWORD>(value.data.size()));
  }
}

bool SetRegistryValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const void* data,
                      DWORD size) {
  win::unique_hkey k;
  if (::RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.put(), nullptr) != ERROR_SUCCESS)
    return false;
  return ::RegSetValueExA(k.get(), name.empty() ? nullptr : name.c_str(), 0, type, static_cast<const BYTE*>(data),
                          size) == ERROR_SUCCESS;
}

void DeleteRegistryValue(HKEY root, const std::string& key, const std::string& name) {
  win::unique_hkey k;
  if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, k.put()) != ERROR_SUCCESS) return;
  ::RegDeleteValueA(k.get(), name.c_str());
}

}  // namespace talvex::test
