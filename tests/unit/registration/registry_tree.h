#pragma once
// Registry content under HKEY_CLASSES_ROOT as a flat, comparable table: one entry per key
// ("<key>" -> "") and one per value ("<key>|<name>" -> data, "<key>|" for the default value).
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace talvex::test {

using RegistryTree = std::map<std::string, std::string>;

// Everything below each root, the roots included; a missing root adds nothing. Values that are not
// REG_SZ are recorded with their type in front, so that they never equal a string.
RegistryTree ReadClassesTree(const std::vector<std::string>& roots);
// The same below another key than HKEY_CLASSES_ROOT (a user's or the machine's own classes).
RegistryTree ReadTree(HKEY parent, const std::vector<std::string>& roots);

void AddKey(RegistryTree& tree, const std::string& key);
void AddValue(RegistryTree& tree, const std::string& key, const std::string& name, const std::string& data);

// One line per entry that is missing, surplus or different, for failure messages.
std::string TreeDifferences(const RegistryTree& expected, const RegistryTree& actual);

bool ClassesKeyExists(const std::string& key);
bool KeyExists(HKEY parent, const std::string& key);

}  // namespace talvex::test
