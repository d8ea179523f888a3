#include "policy/checks.h"

#include <string>

#include "policy/page_url.h"
#include "server/log.h"
#include "win/ansi_text.h"

namespace talvex::policy {
namespace {

std::string NameOrigin(const wchar_t* url) {
  Origin origin;
  return OriginOfUrl(url, origin) ? OriginText(origin) : DescribeUnparsedUrl(url);
}

}  // namespace

bool PageUrlAllowed(const SitePolicy& policy, const wchar_t* url) noexcept {
  try {
    if (policy.is_set() && policy.AllowsUrl(url)) return true;
    WriteLog("SitePolicy -- page not allowed, Origin: %s", NameOrigin(url).c_str());
  } catch (...) {
  }
  return false;
}

bool ServerUrlAllowed(const SitePolicy& policy, const wchar_t* url) noexcept {
  try {
    if (policy.AllowsUrl(url)) return true;
    WriteLog("SitePolicy -- server not allowed, Origin: %s", NameOrigin(url).c_str());
  } catch (...) {
  }
  return false;
}

bool PageAllowed(const SitePolicy& policy, IOleClientSite* site) noexcept {
  if (!policy.is_set()) return true;
  const win::unique_bstr page = PageUrlOf(site);
  return PageUrlAllowed(policy, page ? page.get() : L"");
}

bool ServerGate::Allows(const char* url) const noexcept {
  try {
    return Allows(win::WideFromAnsi(url ? url : "").c_str());
  } catch (...) {
    return false;
  }
}

bool ServerGate::Allows(const wchar_t* url) const noexcept {
  if (policy_) return ServerUrlAllowed(*policy_, url);
  // Without a decision only the absence of any policy lets the request through.
  return !SitePolicy::Read().is_set() || ServerUrlAllowed(SitePolicy::FromEntries({}), url);
}

bool ServerGate::AllowsText(BSTR url) const noexcept {
  try {
    const win::AnsiText text(url);
    return Allows(text.c_str());
  } catch (...) {
    return false;
  }
}

}  // namespace talvex::policy
