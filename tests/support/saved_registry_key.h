#pragma once
// Keeps the values of a registry key and puts them back, exactly, when it goes: tests that change
// a shared key (the product key, for one) leave it as they found it. Subkeys are not kept.
#include <windows.h>

#include <string>
#include <vector>

namespace talvex::test {

class SavedRegistryKey {
 public:
  SavedRegistryKey(HKEY root, std::string key);
  ~SavedRegistryKey();
  SavedRegistryKey(const SavedRegistryKey&) = delete;
  SavedRegistryKey& operator=(const SavedRegistryKey&) = delete;

  bool existed() const { return existed_; }
  size_t subkeys() const { return subkeys_; }

 private:
  struct Value {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
  };

  HKEY root_;
  std::string key_;
  bool existed_ = false;
  size_t subkeys_ = 0;
  std::vector<Value> values_;
};

// Sets a value of any type and size, creating the key; false when that fails.
bool SetRegistryValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const void* data,
                      DWORD size);
void DeleteRegistryValue(HKEY root, const std::string& key, const std::string& name);

}  // namespace talvex::test
