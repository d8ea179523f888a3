// The HTTP exchange against the loopback fixture server, through the platform's component.
#include <windows.h>
#include <objbase.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/policy_override.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/http_exchange.h"
#include "win/automation.h"

namespace talvex::test {
namespace {

using transfer::NoRequestBody;
using transfer::XMLHttpRequest;

class HttpExchange : public LoggedTest {};

std::string StatusMessage(long status, const char* method, const std::string& url) {
  return Format("XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(%d) != 200 \n Method: %s , Server: %s",
                static_cast<int>(status), method, url.c_str());
}

TEST_F(HttpExchange, GetAnswersTheBodyByteForByteAndSendsNoBody) {
  const std::string name = UniqueName("exchange-get");
  ASSERT_TRUE(StoreFixtureFile(name, BinarySample()));
  win::ScopedVariant response;
  EXPECT_EQ(XMLHttpRequest(NoPolicy(), "GET", FixtureUrl("/file/" + name).c_str(), NoRequestBody(), response.get()), 0);
  EXPECT_EQ(ArrayBytes(*response.get()), BinarySample());

  const std::vector<FixtureRequest> seen = FixtureRequests(name);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].length, 0u);
  EXPECT_FALSE(seen[0].has_content_length);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(HttpExchange, PostSendsExactlyTheArrayBytes) {
  const std::string bodies[] = {std::string(), BinarySample(), PatternBytes(65536 + 7)};
  for (const std::string& body : bodies) {
    const std::string name = UniqueName("exchange-post");
    win::ScopedVariant request;
    MakeByteArray(body, request.get());
    win::ScopedVariant response;
    EXPECT_EQ(XMLHttpRequest(NoPolicy(), "POST", FixtureUrl("/echo?" + name).c_str(), *request.get(), response.get()), 0);
    EXPECT_EQ(ArrayBytes(*response.get()), body) << "the echo of " << body.size() << " bytes";
    EXPECT_EQ(ArrayBytes(*request.get()), body) << "the caller's body stays as it was";

    const std::vector<FixtureRequest> seen = FixtureRequests(name);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].length, body.size());
    EXPECT_EQ(seen[0].sha256, Sha256Hex(body));
    EXPECT_TRUE(seen[0].has_content_length);
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(HttpExchange, EveryStatusButTwoHundredFailsWithThatStatus) {
  struct Case {
    const char* method;
    std::string path;
    long status;
    const char* body;
  };
  const Case cases[] = {
      {"GET", "/file/" + UniqueName("missing"), 404, "not found page"},
      {"GET", "/status/201?" + UniqueName("created"), 201, "status 201"},
      {"POST", "/status/403?" + UniqueName("forbidden"), 403, "status 403"},
      {"POST", "/status/500?" + UniqueName("error"), 500, "status 500"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const std::string url = FixtureUrl(c.path);
    win::ScopedVariant body;
    if (std::string(c.method) == "POST") MakeByteArray("x", body.get());
    win::ScopedVariant response;
    const VARIANT sent = std::string(c.method) == "POST" ? *body.get() : NoRequestBody();
    EXPECT_EQ(XMLHttpRequest(NoPolicy(), c.method, url.c_str(), sent, response.get()), c.status) << c.path;
    // The error page is handed over too; the caller frees it.
    if (response.type() != VT_EMPTY) {
      EXPECT_EQ(ArrayBytes(*response.get()), c.body) << c.path;
    }
    expected.push_back(StatusMessage(c.status, c.method, url));
  }
  EXPECT_EQ(Logged(), expected);
}

// What reached no whole answer: the status 0 of a closed connection is no success, and a body
// shorter than its announced length is refused; a body of exactly that length is whole.
TEST_F(HttpExchange, NoAnswerAndACutBodyFail) {
  const struct {
    std::string path;
    long result;
    std::string logged;  // before " \n Method: ..."
  } cases[] = {
      {"/close?", E_FAIL, "XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(0) != 200"},
      {"/short/100/10?", static_cast<long>(0x80072EFE),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(100) != nBodyLength(10)"},
      {"/short/100000/0?", static_cast<long>(0x80072EFE),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(100000) != nBodyLength(0)"},
      {"/short/99999999999999999999/5?", static_cast<long>(0x80072EFE),
       "XMLHttpRequest -- IXMLHTTPRequestPtr->get_responseBody() Content-Length(99999999999999999999) != nBodyLength(5)"},
      {"/short/10/10?", 0, ""},
  };
  for (const auto& c : cases) {
    ClearLog();
    const std::string url = FixtureUrl(c.path + UniqueName("answer"));
    win::ScopedVariant response;
    EXPECT_EQ(XMLHttpRequest(NoPolicy(), "GET", url.c_str(), NoRequestBody(), response.get()), c.result) << c.path;
    const std::vector<std::string> expected =
        c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged + " \n Method: GET , Server: " + url};
    EXPECT_EQ(Logged(), expected);
  }
}

// Only the web is fetched: other schemes and texts without one never reach the component.
TEST_F(HttpExchange, OnlyHttpAndHttpsUrlsAreRequested) {
  const std::string name = UniqueName("exchange-scheme");
  ASSERT_TRUE(StoreFixtureFile(name, "web body"));
  const std::string web = FixtureUrl("/file/" + name);  // http://127.0.0.1:<port>/...
  const std::string refused[] = {"file:///C:/windows/win.ini", "ftp://127.0.0.1/x", "res://shell32.dll/1",
                                 web.substr(7), " " + web, "", "mk:@MSITStore:C:\\x.chm::/a.htm"};
  for (const std::string& url : refused) {
    ClearLog();
    win::ScopedVariant response;
    EXPECT_EQ(XMLHttpRequest(NoPolicy(), "GET", url.c_str(), NoRequestBody(), response.get()), static_cast<long>(0x800C000D)) << url;
    EXPECT_EQ(Logged(), std::vector<std::string>{Format("XMLHttpRequest -- IXMLHTTPRequestPtr->open() failed, HRESULT = "
                                                        "800C000D \n Method: GET , Server: %s",
                                                        url.c_str())});
  }
  win::ScopedVariant response;
  EXPECT_EQ(XMLHttpRequest(NoPolicy(), "GET", nullptr, NoRequestBody(), response.get()), static_cast<long>(0x800C000D));
  ClearLog();
  EXPECT_EQ(XMLHttpRequest(NoPolicy(), "GET", ("HtTp" + web.substr(4)).c_str(), NoRequestBody(), response.put()), 0);
  EXPECT_EQ(ArrayBytes(*response.get()), "web body");
  EXPECT_EQ(FixtureRequests(name).size(), 1u);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(HttpExchange, AnUnreachablePortFailsAtSend) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/file/x";
  win::ScopedVariant response;
  const long result = XMLHttpRequest(NoPolicy(), "GET", url.c_str(), NoRequestBody(), response.get());
  EXPECT_LT(result, 0);
  EXPECT_EQ(Logged(),
            std::vector<std::string>{Format("XMLHttpRequest -- IXMLHTTPRequestPtr->send() failed, HRESULT = %X \n "
                                            "Method: GET , Server: %s",
                                            static_cast<unsigned>(result), url.c_str())});
}

// A caller that hands down no decision is refused while any site policy is set, and reaches the
// server only where none is.
TEST_F(HttpExchange, WithoutADecisionARequestIsRefusedWhileAPolicyIsSet) {
  const std::string name = UniqueName("exchange-undecided");
  ASSERT_TRUE(StoreFixtureFile(name, "undecided"));
  const std::string url = FixtureUrl("/file/" + name);
  const policy::ServerGate undecided;
  {
    PolicyOverride policy;
    policy.SetMachineSites({Widen(FixtureUrl(""))});
    long result = 0;
    policy.WhileRedirected([&] {
      win::ScopedVariant response;
      result = XMLHttpRequest(undecided, "GET", url.c_str(), NoRequestBody(), response.get());
    });
    EXPECT_EQ(result, E_ACCESSDENIED);
    EXPECT_TRUE(FixtureRequests(name).empty());
    EXPECT_EQ(Logged(), std::vector<std::string>{"SitePolicy -- server not allowed, Origin: " +
                                                 url.substr(0, url.find('/', 8))});
  }
  ClearLog();
  win::ScopedVariant response;
  EXPECT_EQ(XMLHttpRequest(undecided, "GET", url.c_str(), NoRequestBody(), response.get()), 0);
  EXPECT_EQ(FixtureRequests(name).size(), 1u);
}

// Runs `work` on a new thread, whose COM state is its own.
template <typename Work>
void OnNewThread(Work work) {
  std::thread thread(work);
  thread.join();
}

long GetSample(const std::string& name) {
  win::ScopedVariant response;
  return XMLHttpRequest(NoPolicy(), "GET", FixtureUrl("/file/" + name).c_str(), NoRequestBody(), response.get());
}

TEST_F(HttpExchange, LeavesTheThreadsComStateAsItFoundIt) {
  const std::string name = UniqueName("exchange-com");
  ASSERT_TRUE(StoreFixtureFile(name, "com"));
  OnNewThread([&] {
    EXPECT_EQ(GetSample(name), 0);
    // Nothing left behind: the thread can still choose the multithreaded apartment.
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK);
    if (SUCCEEDED(hr)) ::CoUninitialize();
  });
  OnNewThread([&] {
    ASSERT_EQ(::CoInitialize(nullptr), S_OK);
    EXPECT_EQ(GetSample(name), 0);
    EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE) << "still a single-threaded apartment";
    ::CoUninitialize();
    // One uninitialisation undid the caller's one initialisation: nothing of the exchange's remains.
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK);
    if (SUCCEEDED(hr)) ::CoUninitialize();
  });
  EXPECT_TRUE(Logged().empty());
}

TEST_F(HttpExchange, AMultithreadedCallerIsRefusedAtCoInitialize) {
  const std::string name = UniqueName("exchange-mta");
  ASSERT_TRUE(StoreFixtureFile(name, "mta"));
  OnNewThread([&] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(GetSample(name), RPC_E_CHANGED_MODE);
    EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "the caller's apartment is untouched";
    ::CoUninitialize();
    ::CoUninitialize();
  });
  EXPECT_TRUE(FixtureRequests(name).empty());
  EXPECT_EQ(Logged(), std::vector<std::string>{"XMLHttpRequest -- CoInitialize() failed, HRESULT = 80010106"});
}

}  // namespace
}  // namespace talvex::test
