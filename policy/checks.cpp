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

bool PageAllowed(const SitePolicy& policy, IOleClientSite* site) noexcept {
  if (!policy.is_set()) return true;
  try {
    const win::unique_bstr page = PageUrlOf(site);
    const wchar_t* url = page ? page.get() : L"";
    if (policy.AllowsUrl(url)) return true;
    WriteLog("SitePolicy -- page not allowed, Origin: %s", NameOrigin(url).c_str());
  } catch (...) {
  }
  return false;
}

bool ServerGate::Allows(const char* url) const noexcept {
  try {
    return Allows(win::WideFromAnsi(url ? url : "").c_str());
  } catch (...) {
    return false;
  }
}

bool ServerGate::Allows(const wchar_t* url) const noexcept {
  try {
    // Without a decision only the absence of any policy lets the request through.
    const bool allowed = policy_ ? policy_->AllowsUrl(url) : !SitePolicy::Read().is_set();
    if (allowed) return true;
    WriteLog("SitePolicy -- server not allowed, Origin: %s", NameOrigin(url).c_str());
  } catch (...) {
  }
  return false;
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
