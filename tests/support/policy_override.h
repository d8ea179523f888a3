#pragma once
// A site policy for this test process only: the machine and user roots are redirected to scratch
// keys while the library reads them, so that other tests of the prefix never see the policy.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace talvex::test {

class PolicyOverride {
 public:
  PolicyOverride();
  ~PolicyOverride();
  PolicyOverride(const PolicyOverride&) = delete;
  PolicyOverride& operator=(const PolicyOverride&) = delete;

  // Writes AllowedSites under the machine (or user) policy key as a multi-string.
  void SetMachineSites(const std::vector<std::wstring>& sites) { SetSites(machine_, sites); }
  void SetUserSites(const std::vector<std::wstring>& sites) { SetSites(user_, sites); }
  // Any value type, for the odd cases.
  void SetMachineValue(DWORD type, const void* data, DWORD size);
  // The machine key without the value.
  void CreateMachineKeyOnly();
  // The machine key with a value, but no right for anyone to read it (as an administrator's
  // permissions may leave it); false when the platform did not refuse the read.
  bool MakeMachineKeyUnreadable();

  // Runs `read` with the roots redirected (the library reads the policy when an object is made).
  void WhileRedirected(const std::function<void()>& read);

 private:
  void SetSites(HKEY root, const std::vector<std::wstring>& sites);
  std::wstring scratch_;
  HKEY machine_ = nullptr;
  HKEY user_ = nullptr;
  bool unreadable_ = false;
};

}  // namespace talvex::test
