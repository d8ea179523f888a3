#include "document/word_processor.h"

#include <windows.h>

#include <string>
#include <vector>

#include "win/handles.h"

namespace talvex::document {
namespace {

const char kProgram[] = "winword.exe";
const char kAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe";

bool IsAbsolute(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  return drive || unc;
}

std::string Expanded(const std::string& text) {
  const DWORD needed = ::ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (needed == 0) return std::string();
  std::vector<char> buffer(needed + 1);
  const DWORD length = ::ExpandEnvironmentStringsA(text.c_str(), buffer.data(), needed + 1);
  return length == 0 || length > needed + 1 ? std::string() : std::string(buffer.data());
}

// The registered program of one key: its default value, unquoted and expanded; empty when the
// key, the value or an absolute path is missing.
std::string Registered(HKEY root, REGSAM view) {
  win::unique_hkey key;
  if (::RegOpenKeyExA(root, kAppPath, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) return std::string();
  DWORD type = 0, size = 0;
  if (::RegQueryValueExA(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
    return std::string();
  std::vector<char> value(size + 1, '\0');
  if (::RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS)
    return std::string();
  std::string path(value.data());
  if (!path.empty() && path[0] == '"') {
    const std::string::size_type close = path.find('"', 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  if (type == REG_EXPAND_SZ) path = Expanded(path);
  return IsAbsolute(path) ? path : std::string();
}

bool IsFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The search path's absolute folders only: an empty or relative entry means the current folder.
std::string FoundOnSearchPath() {
  const DWORD needed = ::GetEnvironmentVariableA("PATH", nullptr, 0);
  if (needed == 0) return std::string();
  std::vector<char> buffer(needed + 1, '\0');
  if (::GetEnvironmentVariableA("PATH", buffer.data(), needed + 1) == 0) return std::string();
  const std::string search_path(buffer.data());
  std::string::size_type start = 0;
  while (start <= search_path.size()) {
    std::string::size_type end = search_path.find(';', start);
    if (end == std::string::npos) end = search_path.size();
    std::string folder = search_path.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    if (IsAbsolute(folder)) {
      if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
      if (IsFile(folder + kProgram)) return folder + kProgram;
    }
    start = end + 1;
  }
  return std::string();
}

}  // namespace

std::string WordProcessorPath() {
  // A 32-bit page on a 64-bit system may face a word processor registered in the other view.
  std::string path = Registered(HKEY_CURRENT_USER, 0);
  if (path.empty()) path = Registered(HKEY_LOCAL_MACHINE, 0);
  if (path.empty()) path = Registered(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
  if (path.empty()) path = FoundOnSearchPath();
  return path;
}

}  // namespace talvex::document
