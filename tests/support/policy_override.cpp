#include "policy_override.h"

namespace talvex::test {
namespace {

const wchar_t kPolicyPath[] = L"Software\\Policies\\Brastel\\Corvina";

HKEY CreateKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

}  // namespace

PolicyOverride::PolicyOverride()
    : scratch_(L"Software\\TalvexTests\\Policy-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::GetTickCount())) {
  machine_ = CreateKey(HKEY_CURRENT_USER, scratch_ + L"\\machine");
  user_ = CreateKey(HKEY_CURRENT_USER, scratch_ + L"\\user");
}

PolicyOverride::~PolicyOverride() {
  if (unreadable_) {
    // Its owner may always give the right back, so that the scratch tree can go.
    HKEY key = nullptr;
    if (::RegOpenKeyExW(machine_, kPolicyPath, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
      SECURITY_DESCRIPTOR open_to_all;
      ::InitializeSecurityDescriptor(&open_to_all, SECURITY_DESCRIPTOR_REVISION);
      ::SetSecurityDescriptorDacl(&open_to_all, TRUE, nullptr, FALSE);
      ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open_to_all);
      ::RegCloseKey(key);
    }
  }
  if (machine_) ::RegCloseKey(machine_);
  if (user_) ::RegCloseKey(user_);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
}

void PolicyOverride::SetSites(HKEY root, const std::vector<std::wstring>& sites) {
  std::wstring data;
  for (const std::wstring& site : sites) data += site + L'\0';
  data += L'\0';
  HKEY key = CreateKey(root, kPolicyPath);
  ::RegSetValueExW(key, L"AllowedSites", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

void PolicyOverride::SetMachineValue(DWORD type, const void* data, DWORD size) {
  HKEY key = CreateKey(machine_, kPolicyPath);
  ::RegSetValueExW(key, L"AllowedSites", 0, type, static_cast<const BYTE*>(data), size);
  ::RegCloseKey(key);
}

void PolicyOverride::CreateMachineKeyOnly() { ::RegCloseKey(CreateKey(machine_, kPolicyPath)); }

bool PolicyOverride::MakeMachineKeyUnreadable() {
  SetSites(machine_, {L"https://oa.example.com"});
  HKEY key = CreateKey(machine_, kPolicyPath);
  // A DACL without entries grants nothing to anyone.
  ACL empty;
  SECURITY_DESCRIPTOR none;
  const bool set = ::InitializeAcl(&empty, sizeof(empty), ACL_REVISION) &&
                   ::InitializeSecurityDescriptor(&none, SECURITY_DESCRIPTOR_REVISION) &&
                   ::SetSecurityDescriptorDacl(&none, TRUE, &empty, FALSE) &&
                   ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &none) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  unreadable_ = set;
  HKEY probe = nullptr;
  const LONG opened = ::RegOpenKeyExW(machine_, kPolicyPath, 0, KEY_QUERY_VALUE, &probe);
  if (opened == ERROR_SUCCESS) ::RegCloseKey(probe);
  return set && opened == ERROR_ACCESS_DENIED;
}

void PolicyOverride::WhileRedirected(const std::function<void()>& read) {
  struct Redirection {
    Redirection(HKEY machine, HKEY user) {
      ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine);
      ::RegOverridePredefKey(HKEY_CURRENT_USER, user);
    }
    ~Redirection() {
      ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
      ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    }
  } redirection(machine_, user_);
  read();
}

}  // namespace talvex::test
