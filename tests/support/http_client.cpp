#include "tests/support/http_client.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/test_env.h"

namespace talvex::test {
namespace {

struct WinsockScope {
  WinsockScope() {
    WSADATA data;
    ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockScope() {
    if (ok) ::WSACleanup();
  }
  bool ok = false;
};

sockaddr_in Loopback(int port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

bool HttpRequest(const std::string& method, const std::string& path, const std::string& body, int& status,
                 std::string& response) {
  status = 0;
  response.clear();
  WinsockScope winsock;
  if (!winsock.ok) return false;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in address = Loopback(std::atoi(EnvOr("TALVEX_HTTP_PORT", "1").c_str()));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (ok) {
    std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    ok = ::send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size());
  }
  std::string raw;
  char buffer[8192];
  int got;
  while (ok && (got = ::recv(s, buffer, sizeof(buffer), 0)) > 0) raw.append(buffer, static_cast<size_t>(got));
  ::closesocket(s);
  const size_t header_end = raw.find("\r\n\r\n");
  if (!ok || header_end == std::string::npos) return false;
  std::sscanf(raw.c_str(), "HTTP/%*s %d", &status);
  response = raw.substr(header_end + 4);
  return true;
}

bool StoreFixtureFile(const std::string& name, const std::string& bytes) {
  int status = 0;
  std::string response;
  return HttpRequest("POST", "/_store/" + name, bytes, status, response) && status == 200;
}

std::string RedirectPath(int code, const std::string& to) {
  std::string path = "/redirect/" + std::to_string(code) + "?to=";
  for (unsigned char c : to) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      path += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof(escape), "%%%02X", c);
      path += escape;
    }
  }
  return path;
}

std::vector<FixtureRequest> FixtureRequests(const std::string& contains) {
  std::vector<FixtureRequest> requests;
  int status = 0;
  std::string response;
  if (!HttpRequest("GET", "/_requests?format=lines&contains=" + contains, "", status, response) || status != 200)
    return requests;
  std::istringstream lines(response);
  FixtureRequest r;
  int has_length = 0;
  while (lines >> r.method >> r.path >> r.length >> r.sha256 >> has_length >> r.host) {
    r.has_content_length = has_length != 0;
    requests.push_back(r);
  }
  return requests;
}

std::string Sha256Hex(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return hex;
  if (::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
    BYTE digest[32];
    DWORD size = sizeof(digest);
    if (::CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
        ::CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
      char two[3];
      for (DWORD i = 0; i < size; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
      }
    }
    ::CryptDestroyHash(hash);
  }
  ::CryptReleaseContext(provider, 0);
  return hex;
}

int ClosedLoopbackPort() {
  WinsockScope winsock;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(0);
  int port = 9;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    int size = sizeof(address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ::closesocket(s);  // nothing listens there once closed
  return port;
}

}  // namespace talvex::test
