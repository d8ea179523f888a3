#pragma once
// A plain socket client for the fixture web server, independent of the platform's HTTP component
// that the library drives, so that tests can check what the server received.
#include <string>
#include <vector>

namespace talvex::test {

struct FixtureRequest {
  std::string method;
  std::string path;
  size_t length = 0;
  std::string sha256;
  bool has_content_length = false;
  std::string host;  // as the request's Host header named it
};

bool HttpRequest(const std::string& method, const std::string& path, const std::string& body, int& status,
                 std::string& response);
// Makes GET /file/<name> answer `bytes`.
bool StoreFixtureFile(const std::string& name, const std::string& bytes);
// The fixture's path that redirects with `code` to `to` (absolute or relative).
std::string RedirectPath(int code, const std::string& to);
// The requests the server recorded whose path contains `contains`.
std::vector<FixtureRequest> FixtureRequests(const std::string& contains);
std::string Sha256Hex(const std::string& bytes);
// A loopback port where nothing listens.
int ClosedLoopbackPort();

}  // namespace talvex::test
