#include "tests/unit/registration/registry_tree.h"

#include <cstdio>

#include "win/handles.h"

namespace talvex::test {
namespace {

void ReadKey(HKEY parent, const std::string& path, const std::string& name, RegistryTree& tree) {
  win::unique_hkey key;
  if (::RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
  AddKey(tree, path);
  for (DWORD i = 0;; ++i) {
    char value_name[512];
    DWORD name_size = sizeof(value_name);
    BYTE data[4096];
    DWORD data_size = sizeof(data) - 1;
    DWORD type = 0;
    if (::RegEnumValueA(key.get(), i, value_name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) {
      break;
    }
    std::string text;
    if (type == REG_SZ) {
      data[data_size] = 0;
      text = reinterpret_cast<const char*>(data);
    } else {
      char prefix[32];
      std::snprintf(prefix, sizeof(prefix), "<type %lu> ", static_cast<unsigned long>(type));
      text = prefix + std::string(reinterpret_cast<const char*>(data), data_size);
    }
    AddValue(tree, path, std::string(value_name, name_size), text);
  }
  for (DWORD i = 0;; ++i) {
    char sub[512];
    DWORD sub_size = sizeof(sub);
    if (::RegEnumKeyExA(key.get(), i, sub, &sub_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string sub_name(sub, sub_size);
    ReadKey(key.get(), path + "\\" + sub_name, sub_name, tree);
  }
}

}  // namespace

RegistryTree ReadClassesTree(const std::vector<std::string>& roots) { return ReadTree(HKEY_CLASSES_ROOT, roots); }

RegistryTree ReadTree(HKEY parent, const std::vector<std::string>& roots) {
  RegistryTree tree;
  for (const std::string& root : roots) ReadKey(parent, root, root, tree);
  return tree;
}

void AddKey(RegistryTree& tree, const std::string& key) { tree[key] = ""; }

void AddValue(RegistryTree& tree, const std::string& key, const std::string& name, const std::string& data) {
  AddKey(tree, key);
  tree[key + "|" + name] = data;
}

std::string TreeDifferences(const RegistryTree& expected, const RegistryTree& actual) {
  std::string lines;
  for (const auto& [entry, data] : expected) {
    const auto found = actual.find(entry);
    if (found == actual.end()) {
      lines += "missing: " + entry + " = \"" + data + "\"\n";
    } else if (found->second != data) {
      lines += "differs: " + entry + " = \"" + found->second + "\", expected \"" + data + "\"\n";
    }
  }
  for (const auto& [entry, data] : actual) {
    if (expected.find(entry) == expected.end()) lines += "surplus: " + entry + " = \"" + data + "\"\n";
  }
  return lines;
}

bool ClassesKeyExists(const std::string& key) { return KeyExists(HKEY_CLASSES_ROOT, key); }

bool KeyExists(HKEY parent, const std::string& key) {
  win::unique_hkey opened;
  return ::RegOpenKeyExA(parent, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

}  // namespace talvex::test
