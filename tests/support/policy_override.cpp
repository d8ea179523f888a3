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
