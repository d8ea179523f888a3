#pragma once
// Where the site policy refuses: at the start of a control's method for the hosting page, and in
// the HTTP exchange for every server a method reaches while the method runs.
#include <windows.h>
#include <ole2.h>

#include "policy/site_policy.h"

namespace talvex::policy {

// True when no policy is set or the hosting page's origin is listed; otherwise one log line names
// the refused origin.
bool PageAllowed(const SitePolicy& policy, IOleClientSite* site) noexcept;

// For a caller that learned the page's URL by other means (the bridge, from the browser): true
// when the URL's origin is listed; otherwise the same log line as PageAllowed. A policy that is
// not set lists nothing here: the caller decides whether it applies.
bool PageUrlAllowed(const SitePolicy& policy, const wchar_t* url) noexcept;
// For a caller that checks a server itself before any call: true when the policy allows the URL;
// otherwise the same log line as ServerAllowed.
bool ServerUrlAllowed(const SitePolicy& policy, const wchar_t* url) noexcept;

// Puts an object's policy in force on the calling thread for one method call. Without a policy it
// does nothing at all.
class ScopedServerPolicy {
 public:
  explicit ScopedServerPolicy(const SitePolicy& policy) noexcept;
  ~ScopedServerPolicy();
  ScopedServerPolicy(const ScopedServerPolicy&) = delete;
  ScopedServerPolicy& operator=(const ScopedServerPolicy&) = delete;

  // False only when a set policy could not be put in force; the method then refuses.
  bool in_force() const noexcept { return in_force_; }

 private:
  void* previous_ = nullptr;
  bool in_force_ = true;
  bool installed_ = false;
};

// Runs `call` with the policy in force; answers `refused` when a set policy could not be put in
// force.
template <typename Call>
HRESULT RunUnderServerPolicy(const SitePolicy& policy, HRESULT refused, Call call) noexcept {
  const ScopedServerPolicy scope(policy);
  return scope.in_force() ? call() : refused;
}

// For a method that reaches several servers or shows a dialog first: the automation string as the
// request will carry it, checked before anything happens.
bool ServerTextAllowed(BSTR url) noexcept;

// The exchange asks before every request: true when no policy is in force on this thread or the
// URL (as it will be sent) has a listed origin; otherwise one log line names the origin.
bool ServerAllowed(const char* url) noexcept;

}  // namespace talvex::policy
