// The policy's rules read straight from the policy code: which URLs an entry admits, and which key
// and value decide.
#include <gtest/gtest.h>

#include <cstdio>

#include "policy/site_policy.h"
#include "tests/support/policy_override.h"

namespace talvex::policy {
namespace {

struct MatchCase {
  const wchar_t* entry;
  const wchar_t* url;
  bool allowed;
};

const MatchCase kMatches[] = {
    {L"https://oa.example.com", L"https://oa.example.com/path/page.asp?id=1", true},
    {L"https://oa.example.com", L"https://oa.example.com:443/", true},
    {L"https://oa.example.com:443", L"https://oa.example.com/", true},
    {L"https://oa.example.com", L"https://oa.example.com:8443/", false},
    {L"https://oa.example.com", L"http://oa.example.com/", false},
    {L"http://intranet:8080", L"http://intranet:8080/a", true},
    {L"http://intranet:8080", L"http://intranet/a", false},
    {L"https://oa.example.com", L"https://OA.EXAMPLE.COM/", true},
    {L"HTTPS://OA.Example.com", L"https://oa.example.com/", true},
    {L"https://*.example.com", L"https://oa.example.com/", true},
    {L"https://*.example.com", L"https://a.b.example.com/", true},
    {L"https://*.example.com", L"https://example.com/", false},
    {L"https://*.example.com", L"https://badexample.com/", false},
    {L"https://*.example.com", L"http://oa.example.com/", false},
    {L"https://*example.com", L"https://a.xample.com/", false},
    {L"https://*example.com", L"https://oa.example.com/", false},
    {L"https://*example.com", L"https://example.com/", false},
    {L"https://b\u00FCcher.example", L"https://xn--bcher-kva.example/", true},
    {L"https://xn--bcher-kva.example", L"https://b\u00FCcher.example/", true},
    {L"https://oa.example.com", L"https://%6Fa.example.com/", true},
    {L"https://oa.example.com", L"https://oa%2Eexample.com/", true},
    {L"https://oa.example.com", L"https://user:secret@oa.example.com/", true},
    {L"https://oa.example.com", L"https://oa.example.com@evil.example/", false},
    {L"https://oa.example.com", L"https://evil.example/https://oa.example.com/", false},
    {L"https://oa.example.com", L"file:///C:/pages/page.htm", false},
    {L"https://oa.example.com", L"about:blank", false},
    {L"https://oa.example.com", L"", false},
    {L"https://oa.example.com", nullptr, false},
    {L"file:///C:/pages", L"file:///C:/pages/page.htm", false},
    {L"not a url", L"https://oa.example.com/", false},
    {L"ftp://oa.example.com", L"ftp://oa.example.com/", false},
    {L"ws://oa.example.com", L"ws://oa.example.com/", false},
    {L"wss://oa.example.com", L"wss://oa.example.com/", false},
    {L"https://oa.example.com", L"ftp://oa.example.com:443/", false},
    {L"https://oa.example.com", L"wss://oa.example.com/", false},
};

TEST(SitePolicyRules, OriginsMatchAsListed) {
  for (const MatchCase& c : kMatches) {
    const SitePolicy policy = SitePolicy::FromEntries({c.entry});
    const bool allowed = policy.AllowsUrl(c.url);
    std::printf("%-36ls %-48ls -> %s\n", c.entry, c.url ? c.url : L"(null)", allowed ? "allowed" : "refused");
    EXPECT_EQ(c.allowed, allowed) << "entry " << testing::PrintToString(std::wstring(c.entry));
  }
}

TEST(SitePolicyRules, WithoutAPolicyEverythingIsAllowed) {
  const SitePolicy none;
  EXPECT_FALSE(none.is_set());
  EXPECT_TRUE(none.AllowsUrl(L"file:///C:/x.htm"));
  EXPECT_TRUE(none.AllowsUrl(nullptr));
}

SitePolicy ReadUnder(test::PolicyOverride& override_roots) {
  SitePolicy read;
  override_roots.WhileRedirected([&] { read = SitePolicy::Read(); });
  return read;
}

TEST(SitePolicyRules, TheMachineKeyDecidesAndTheUserKeyOnlyWithoutIt) {
  {
    test::PolicyOverride roots;
    EXPECT_FALSE(ReadUnder(roots).is_set());
  }
  {
    test::PolicyOverride roots;
    roots.SetMachineSites({L"https://oa.example.com", L"http://intranet:8080"});
    roots.SetUserSites({L"https://user.example.com"});
    const SitePolicy policy = ReadUnder(roots);
    EXPECT_TRUE(policy.is_set());
    EXPECT_TRUE(policy.AllowsUrl(L"http://intranet:8080/"));
    EXPECT_FALSE(policy.AllowsUrl(L"https://user.example.com/"));
  }
  {
    test::PolicyOverride roots;
    roots.SetUserSites({L"https://user.example.com"});
    const SitePolicy policy = ReadUnder(roots);
    EXPECT_TRUE(policy.AllowsUrl(L"https://user.example.com/"));
    EXPECT_FALSE(policy.AllowsUrl(L"https://oa.example.com/"));
  }
  {
    // A machine key without the value is no policy, and hides the user's.
    test::PolicyOverride roots;
    roots.CreateMachineKeyOnly();
    roots.SetUserSites({L"https://user.example.com"});
    EXPECT_FALSE(ReadUnder(roots).is_set());
  }
}

TEST(SitePolicyRules, ValueFormsAnInstallerOrAMistakeMayLeave) {
  {
    test::PolicyOverride roots;
    const wchar_t list[] = L"https://a.example.com; http://b.example.com:8080";
    roots.SetMachineValue(REG_SZ, list, sizeof(list));
    const SitePolicy policy = ReadUnder(roots);
    EXPECT_TRUE(policy.AllowsUrl(L"https://a.example.com/"));
    EXPECT_TRUE(policy.AllowsUrl(L"http://b.example.com:8080/"));
    EXPECT_FALSE(policy.AllowsUrl(L"https://c.example.com/"));
  }
  {
    // The administrator meant to restrict: a value of another type allows nothing.
    test::PolicyOverride roots;
    const DWORD number = 1;
    roots.SetMachineValue(REG_DWORD, &number, sizeof(number));
    const SitePolicy policy = ReadUnder(roots);
    EXPECT_TRUE(policy.is_set());
    EXPECT_FALSE(policy.AllowsUrl(L"https://a.example.com/"));
  }
  {
    // A machine key that is there but cannot be opened restricts too; the user's key never decides.
    test::PolicyOverride roots;
    ASSERT_TRUE(roots.MakeMachineKeyUnreadable());
    roots.SetUserSites({L"https://a.example.com"});
    const SitePolicy policy = ReadUnder(roots);
    EXPECT_TRUE(policy.is_set());
    EXPECT_FALSE(policy.AllowsUrl(L"https://a.example.com/"));
    EXPECT_FALSE(policy.AllowsUrl(L"https://oa.example.com/"));
  }
  {
    test::PolicyOverride roots;
    roots.SetMachineSites({});
    const SitePolicy policy = ReadUnder(roots);
    EXPECT_TRUE(policy.is_set());
    EXPECT_FALSE(policy.AllowsUrl(L"https://a.example.com/"));
  }
}

}  // namespace
}  // namespace talvex::policy
