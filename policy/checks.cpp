#include "policy/checks.h"

#include <string>

#include "framework/module.h"
#include "policy/page_url.h"
#include "server/log.h"
#include "win/ansi_text.h"

namespace talvex::policy {
namespace {

// One thread-local slot per load of the library, taken the first time a policy is in force.
volatile LONG g_slot = static_cast<LONG>(TLS_OUT_OF_INDEXES);

void FreeSlot(void*) noexcept {
  const DWORD slot = static_cast<DWORD>(::InterlockedExchange(&g_slot, static_cast<LONG>(TLS_OUT_OF_INDEXES)));
  if (slot != TLS_OUT_OF_INDEXES) ::TlsFree(slot);
}

DWORD Slot() noexcept {
  const DWORD known = static_cast<DWORD>(g_slot);
  if (known != TLS_OUT_OF_INDEXES) return known;
  const DWORD fresh = ::TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) return fresh;
  const LONG raced = ::InterlockedCompareExchange(&g_slot, static_cast<LONG>(fresh),
                                                  static_cast<LONG>(TLS_OUT_OF_INDEXES));
  if (raced != static_cast<LONG>(TLS_OUT_OF_INDEXES)) {
    ::TlsFree(fresh);
    return static_cast<DWORD>(raced);
  }
  if (!fw::Module::Get().AddTermFunc(&FreeSlot, nullptr)) {
    FreeSlot(nullptr);
    return TLS_OUT_OF_INDEXES;
  }
  return fresh;
}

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

ScopedServerPolicy::ScopedServerPolicy(const SitePolicy& policy) noexcept {
  if (!policy.is_set()) return;
  const DWORD slot = Slot();
  if (slot == TLS_OUT_OF_INDEXES) {
    in_force_ = false;
    return;
  }
  previous_ = ::TlsGetValue(slot);
  in_force_ = ::TlsSetValue(slot, const_cast<SitePolicy*>(&policy)) != FALSE;
  installed_ = in_force_;
}

ScopedServerPolicy::~ScopedServerPolicy() {
  if (installed_) ::TlsSetValue(static_cast<DWORD>(g_slot), previous_);
}

bool ServerAllowed(const char* url) noexcept {
  const DWORD slot = static_cast<DWORD>(g_slot);
  if (slot == TLS_OUT_OF_INDEXES) return true;
  const SitePolicy* policy = static_cast<const SitePolicy*>(::TlsGetValue(slot));
  if (!policy) return true;
  try {
    return ServerUrlAllowed(*policy, win::WideFromAnsi(url ? url : "").c_str());
  } catch (...) {
    return false;
  }
}

bool ServerTextAllowed(BSTR url) noexcept {
  try {
    const win::AnsiText text(url);
    return ServerAllowed(text.c_str());
  } catch (...) {
    return false;
  }
}

}  // namespace talvex::policy
