#include "policy/site_policy.h"

#include "win/handles.h"

namespace talvex::policy {

const wchar_t kPolicyKey[] = L"Software\\Policies\\Brastel\\Corvina";
const wchar_t kAllowedSitesValue[] = L"AllowedSites";

namespace {

// A multi-string, or one string with entries separated by ';' (what an installer property gives).
std::vector<std::wstring> SplitEntries(const std::wstring& data, DWORD type) {
  std::vector<std::wstring> entries;
  const wchar_t separator = type == REG_MULTI_SZ ? L'\0' : L';';
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find(separator, start);
    if (end == std::wstring::npos) end = data.size();
    std::wstring entry = data.substr(start, end - start);
    const size_t first = entry.find_first_not_of(L" \t");
    const size_t last = entry.find_last_not_of(L" \t");
    if (first != std::wstring::npos) entries.push_back(entry.substr(first, last - first + 1));
    start = end + 1;
  }
  return entries;
}

enum class KeyState { kAbsent, kNoValue, kValue, kUnreadable };

KeyState ReadEntries(HKEY root, std::vector<std::wstring>& entries) {
  win::unique_hkey key;
  // The policy is one for both bitnesses of the library: always the 64-bit view where there is one.
  const LONG opened = ::RegOpenKeyExW(root, kPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put());
  // Only a key that is not there is no policy: one that is there but cannot be read restricts.
  if (opened == ERROR_FILE_NOT_FOUND) return KeyState::kAbsent;
  if (opened != ERROR_SUCCESS) return KeyState::kUnreadable;
  DWORD type = 0, size = 0;
  LONG status = ::RegQueryValueExW(key.get(), kAllowedSitesValue, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return KeyState::kNoValue;
  if (status != ERROR_SUCCESS || (type != REG_MULTI_SZ && type != REG_SZ)) return KeyState::kUnreadable;
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  status = ::RegQueryValueExW(key.get(), kAllowedSitesValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
  if (status != ERROR_SUCCESS) return KeyState::kUnreadable;
  data.resize(size / sizeof(wchar_t));
  entries = SplitEntries(data, type);
  return KeyState::kValue;
}

}  // namespace

SitePolicy SitePolicy::FromEntries(const std::vector<std::wstring>& entries) noexcept {
  SitePolicy policy;
  policy.set_ = true;
  try {
    for (const std::wstring& entry : entries) {
      Origin origin;
      if (!OriginOfAllowedSite(entry.c_str(), origin)) continue;
      policy.allowed_.push_back(origin);
      policy.entries_.push_back(entry);
    }
  } catch (...) {
    policy.allowed_.clear();
    policy.entries_.clear();
  }
  return policy;
}

SitePolicy SitePolicy::Read() noexcept {
  try {
    std::vector<std::wstring> entries;
    KeyState state = ReadEntries(HKEY_LOCAL_MACHINE, entries);
    if (state == KeyState::kAbsent) state = ReadEntries(HKEY_CURRENT_USER, entries);
    switch (state) {
      case KeyState::kAbsent:
      case KeyState::kNoValue:
        return SitePolicy();
      case KeyState::kValue:
        return FromEntries(entries);
      case KeyState::kUnreadable:
        break;
    }
  } catch (...) {
  }
  return FromEntries({});
}

bool SitePolicy::AllowsUrl(const wchar_t* url) const noexcept {
  if (!set_) return true;
  Origin candidate;
  if (!OriginOfUrl(url, candidate)) return false;
  for (const Origin& allowed : allowed_)
    if (OriginMatches(allowed, candidate)) return true;
  return false;
}

}  // namespace talvex::policy
