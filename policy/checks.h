#pragma once
// Where the site policy refuses: at the start of a control's method for the hosting page, and
// before every request a method makes, through the gate the method hands down with the call.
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
// otherwise the same log line as ServerGate::Allows.
bool ServerUrlAllowed(const SitePolicy& policy, const wchar_t* url) noexcept;

// The decision a method carries down to every request it makes: the policy its object read. A
// gate made without one has no decision and lets a request through only while no policy is set at
// all, so a path that forgot to pass one fails closed. Holds the policy by reference: it lives as
// long as the call.
class ServerGate {
 public:
  ServerGate() noexcept = default;
  explicit ServerGate(const SitePolicy& policy) noexcept : policy_(&policy) {}
  ServerGate(SitePolicy&&) = delete;

  // Whether every request is to be checked, each hop included (a policy is set, or no decision).
  bool checks() const noexcept { return !policy_ || policy_->is_set(); }
  // True when `url` (as the request will carry it) may be requested; otherwise one log line names
  // the refused origin.
  bool Allows(const char* url) const noexcept;
  // The same for a URL the server named (a redirect's Location, resolved).
  bool Allows(const wchar_t* url) const noexcept;
  // The same for an automation string, for a method that checks before a dialog.
  bool AllowsText(BSTR url) const noexcept;

 private:
  const SitePolicy* policy_ = nullptr;
};

}  // namespace talvex::policy
