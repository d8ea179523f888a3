// The exchange under a site policy: every redirect hop checked before its request, the same bytes,
// status rule and messages as the exchange without one, and no body the server did not finish.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "policy/site_policy.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/http_exchange.h"
#include "win/automation.h"

namespace talvex::test {
namespace {

using transfer::NoRequestBody;
using transfer::XMLHttpRequest;

class CheckedExchange : public LoggedTest {
 protected:
  long Exchange(const policy::ServerGate& gate, const char* method, const std::string& url, const std::string& sent,
                std::string& received) {
    win::ScopedVariant body;
    if (std::string(method) == "POST") MakeByteArray(sent, body.get());
    win::ScopedVariant response;
    const long result = XMLHttpRequest(gate, method, url.c_str(), method[0] == 'P' ? *body.get() : NoRequestBody(),
                                       response.get());
    received = response.type() == VT_EMPTY ? std::string() : ArrayBytes(*response.get());
    return result;
  }

  const policy::SitePolicy one_origin_ = policy::SitePolicy::FromEntries({Widen(FixtureUrl(""))});
  const policy::SitePolicy both_origins_ =
      policy::SitePolicy::FromEntries({Widen(FixtureUrl("")), Widen(OtherOriginUrl(""))});
};

// What the caller sees does not depend on which way the request went.
TEST_F(CheckedExchange, BothWaysGiveTheSameBytesStatusesAndMessages) {
  const std::string name = UniqueName("checked-same");
  ASSERT_TRUE(StoreFixtureFile(name, BinarySample()));
  const struct {
    const char* method;
    std::string url;
    std::string body;
  } requests[] = {
      {"GET", FixtureUrl("/file/" + name), ""},
      {"POST", FixtureUrl("/echo?" + name), PatternBytes(65536 + 7)},
      {"POST", FixtureUrl("/echo?" + name), ""},
      {"GET", FixtureUrl("/file/" + UniqueName("missing")), ""},
      {"POST", FixtureUrl("/status/500?" + name), "x"},
      {"GET", FixtureUrl("/short/100/10?" + name), ""},
      {"GET", FixtureUrl("/short/10/10?" + name), ""},
      {"GET", FixtureUrl("/noise/40000?" + name), ""},
  };
  const policy::ServerGate checked(one_origin_);
  for (const auto& r : requests) {
    SCOPED_TRACE(std::string(r.method) + " " + r.url);
    ClearLog();
    std::string plain_body, checked_body;
    const long plain = Exchange(NoPolicy(), r.method, r.url, r.body, plain_body);
    const std::vector<std::string> plain_log = Logged();
    ClearLog();
    EXPECT_EQ(Exchange(checked, r.method, r.url, r.body, checked_body), plain);
    EXPECT_EQ(checked_body, plain_body);
    EXPECT_EQ(Logged(), plain_log);
  }
  // The same bytes reached the server both ways.
  const std::vector<FixtureRequest> seen = FixtureRequests("/echo?" + name);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].sha256, seen[1].sha256);
  EXPECT_EQ(seen[0].length, 65543u);
  EXPECT_EQ(seen[2].length, 0u);
  EXPECT_EQ(seen[3].length, 0u);
}

// Each code, each kind of Location, to the same origin, another listed one and an unlisted one:
// an unlisted hop is never requested; a listed one is followed with the method the code keeps.
TEST_F(CheckedExchange, EveryHopIsCheckedBeforeItsRequest) {
  for (const char* method : {"GET", "POST"}) {
    for (int code : {301, 302, 303, 307, 308}) {
      for (int target = 0; target < 4; ++target) {
        // 0: same origin, relative; 1: same origin, absolute; 2: other origin, listed; 3: other, unlisted
        const std::string name = UniqueName("hop");
        ASSERT_TRUE(StoreFixtureFile(name, "hop body " + name));
        const bool post = method[0] == 'P';
        // 307 and 308 repeat a POST; the others go on as a GET.
        const bool repeats = post && (code == 307 || code == 308);
        const std::string final_path = repeats ? "/echo?" + name : "/file/" + name;
        const std::string to = target == 0 ? final_path : target == 1 ? FixtureUrl(final_path) : OtherOriginUrl(final_path);
        const std::string url = FixtureUrl(RedirectPath(code, to) + "&" + name);
        SCOPED_TRACE(std::string(method) + " " + std::to_string(code) + " to " + to);
        ClearLog();
        const policy::ServerGate gate(target == 3 ? one_origin_ : both_origins_);
        std::string received;
        const long result = Exchange(gate, method, url, post ? "posted " + name : "", received);
        const std::vector<FixtureRequest> seen = FixtureRequests(name);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].path.substr(0, 10), "/redirect/");
        if (target == 3) {
          EXPECT_EQ(result, E_ACCESSDENIED);
          EXPECT_EQ(seen.size(), 1u) << "the unlisted origin was asked";
          EXPECT_EQ(Logged(), std::vector<std::string>{"SitePolicy -- server not allowed, Origin: " + OtherOriginUrl("")});
          continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].host, target == 2 ? OtherOriginUrl("").substr(7) : FixtureUrl("").substr(7));
        if (repeats) {
          EXPECT_EQ(seen[1].method, "POST");
          EXPECT_EQ(seen[1].sha256, Sha256Hex("posted " + name));
          EXPECT_EQ(received, "posted " + name);
        } else {
          EXPECT_EQ(seen[1].method, "GET");
          EXPECT_EQ(seen[1].length, 0u);
          EXPECT_EQ(received, "hop body " + name);
        }
        EXPECT_TRUE(Logged().empty());
      }
    }
  }
}

// Two hops, the second to an unlisted origin; and more hops than any component follows.
TEST_F(CheckedExchange, AChainIsCheckedAtEveryHop) {
  const std::string name = UniqueName("chain");
  ASSERT_TRUE(StoreFixtureFile(name, "chain body"));
  const policy::ServerGate gate(one_origin_);
  std::string received;
  const std::string listed = FixtureUrl(RedirectPath(302, RedirectPath(307, "/file/" + name)) + "&" + name);
  EXPECT_EQ(Exchange(gate, "GET", listed, "", received), 0);
  EXPECT_EQ(received, "chain body");
  EXPECT_EQ(FixtureRequests(name).size(), 3u);

  const std::string other = UniqueName("chain-out");
  ClearLog();
  const std::string unlisted = FixtureUrl(RedirectPath(301, RedirectPath(308, OtherOriginUrl("/file/" + other))) + "&" + other);
  EXPECT_EQ(Exchange(gate, "GET", unlisted, "", received), E_ACCESSDENIED);
  const std::vector<FixtureRequest> seen = FixtureRequests(other);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].host, FixtureUrl("").substr(7));
  EXPECT_EQ(Logged(), std::vector<std::string>{"SitePolicy -- server not allowed, Origin: " + OtherOriginUrl("")});

  // A loop ends after ten hops at the redirect's status, a failed status.
  const std::string loop = UniqueName("loop");
  ClearLog();
  const std::string looping = FixtureUrl("/redirect/302?loop=1&" + loop);
  EXPECT_EQ(Exchange(gate, "GET", looping, "", received), 302);
  EXPECT_EQ(FixtureRequests(loop).size(), 11u);
  EXPECT_EQ(Logged(), std::vector<std::string>{"XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(302) != 200 "
                                               "\n Method: GET , Server: " + looping});
}

// A body the server did not finish never counts as received: the checked way asks for it
// unencoded, so its announced length is its own; a coded body it did not ask for is refused.
TEST_F(CheckedExchange, CutAndUnaskedCodedBodiesFail) {
  const policy::ServerGate gate(one_origin_);
  std::string whole;
  ASSERT_EQ(Exchange(gate, "GET", FixtureUrl("/noise/32000?" + UniqueName("noise")), "", whole), 0);
  ASSERT_EQ(whole.size(), 32000u);
  const struct {
    std::string path;
    long result;
    std::string logged;  // before " \n Method: ..."; empty: none
  } cases[] = {
      {"/gzip/32000?", 0, ""},
      {"/chunked/32000?", 0, ""},
      {"/gzip-cut/32000?", static_cast<long>(0x80072EFE),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(32000) != nBodyLength(16000)"},
      {"/gzip-always/32000?", static_cast<long>(0x80072F78),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Encoding(gzip) not asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ClearLog();
    const std::string url = FixtureUrl(c.path + UniqueName("coded"));
    std::string received;
    EXPECT_EQ(Exchange(gate, "GET", url, "", received), c.result);
    if (c.result == 0) EXPECT_EQ(received, whole);
    const std::vector<std::string> expected =
        c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged + " \n Method: GET , Server: " + url};
    EXPECT_EQ(Logged(), expected);
  }
}

}  // namespace
}  // namespace talvex::test
