#pragma once
// The administrator's site policy: the origins whose pages may drive the controls and whose
// servers the transfers may reach.
#include <windows.h>

#include <string>
#include <vector>

#include "policy/origin.h"

namespace talvex::policy {

class SitePolicy {
 public:
  // No policy: everything is allowed, as without the feature.
  SitePolicy() noexcept = default;

  // The machine policy key, or the user's where the machine has none. A key or value the policy
  // cannot read (no access, wrong type, no memory) allows nothing, because the administrator meant
  // to restrict.
  static SitePolicy Read() noexcept;
  // For tests and the bridge: a policy of the given entries.
  static SitePolicy FromEntries(const std::vector<std::wstring>& entries) noexcept;

  bool is_set() const noexcept { return set_; }
  // Whether the URL's origin is listed; true whenever no policy is set.
  bool AllowsUrl(const wchar_t* url) const noexcept;
  // The entries that name an origin, as written.
  const std::vector<std::wstring>& entries() const noexcept { return entries_; }

 private:
  bool set_ = false;
  std::vector<Origin> allowed_;
  std::vector<std::wstring> entries_;
};

// The policy key below HKLM and HKCU.
extern const wchar_t kPolicyKey[];
extern const wchar_t kAllowedSitesValue[];

}  // namespace talvex::policy
