// Transfers over TLS to the loopback fixture server, whose certificates the harness makes at every
// run: with the test root trusted in the prefix's machine Root store, the bytes arrive exactly
// both ways; a certificate for another host, a self-signed one, or a root not trusted fail at
// send() and write nothing.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "policy/site_policy.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "tests/unit/transfer/transfer_test_support.h"
#include "transfer/transfer_routines.h"

namespace talvex::test {
namespace {

using transfer::GetUrlToFile;
using transfer::PostFileToUrl;
using transfer::PostTextToUrl;

// The harness's certificate folder, as this prefix sees it.
std::string TlsFile(const char* name) {
  std::string folder = "Z:" + EnvOr("TALVEX_TLS_DIR", "");
  for (char& c : folder) c = c == '/' ? '\\' : c;
  return folder + "\\" + name;
}

// The TLS ports: a certificate for 127.0.0.1 from the test root, one from the root for another
// host, and a self-signed one.
struct TlsPorts {
  std::string trusted, wrong_host, untrusted;
};
TlsPorts Ports() {
  TlsPorts ports;
  std::istringstream(EnvOr("TALVEX_HTTPS_PORTS", "")) >> ports.trusted >> ports.wrong_host >> ports.untrusted;
  return ports;
}

std::string HttpsUrl(const std::string& port, const std::string& path) { return "https://127.0.0.1:" + port + path; }

// The test root in the machine's Root store for this object's lifetime. The store is closed at
// once: Wine writes a registry store back only then, and its certificate chain engine reads the
// Root store from the registry when it starts.
class TrustedTestRoot {
 public:
  TrustedTestRoot() {
    std::string der;
    if (!ReadBytes(TlsFile("root.der"), der)) return;
    HCERTSTORE store = OpenRoot();
    if (!store) return;
    PCCERT_CONTEXT root = nullptr;
    added_ = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW, &root) != FALSE;
    if (root) {
      hash_size_ = sizeof(hash_);
      if (!::CertGetCertificateContextProperty(root, CERT_SHA1_HASH_PROP_ID, hash_, &hash_size_)) hash_size_ = 0;
      ::CertFreeCertificateContext(root);
    }
    ::CertCloseStore(store, 0);
  }
  ~TrustedTestRoot() {
    if (!added_ || hash_size_ == 0) return;
    HCERTSTORE store = OpenRoot();
    if (!store) return;
    CRYPT_HASH_BLOB hash = {hash_size_, hash_};
    PCCERT_CONTEXT root =
        ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
    if (root) ::CertDeleteCertificateFromStore(root);  // frees the context too
    ::CertCloseStore(store, 0);
    // Wine 8 keeps the deleted certificate's registry key: the key is the store's entry.
    std::string key = "Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
    for (DWORD i = 0; i < hash_size_; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02X", hash_[i]);
      key += hex;
    }
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
  }
  TrustedTestRoot(const TrustedTestRoot&) = delete;
  TrustedTestRoot& operator=(const TrustedTestRoot&) = delete;
  bool added() const { return added_; }

 private:
  static HCERTSTORE OpenRoot() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  }
  BYTE hash_[20] = {};
  DWORD hash_size_ = 0;
  bool added_ = false;
};

std::string FileText(const std::string& path) {
  std::string bytes;
  return ReadBytes(path, bytes) ? bytes : "<no file>";
}

class Https : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_FALSE(ports_.untrusted.empty()) << "the harness serves no TLS (TALVEX_HTTPS_PORTS)";
  }
  std::string NewPath(const char* stem) { return TempDir() + UniqueName(stem); }

  // A download and an upload to `port`, both of which must fail at send() without writing.
  void ExpectRefused(const std::string& port) {
    const policy::ServerGate checked(listed_);
    for (const policy::ServerGate* gate : {&NoPolicy(), &checked}) {
      SCOPED_TRACE(gate == &checked ? "under a site policy" : "without a policy");
      const std::string name = UniqueName("https-refused");
      ASSERT_TRUE(StoreFixtureFile(name, "must not arrive"));
      const std::string kept = NewPath("https-kept");
      const std::string absent = NewPath("https-absent");
      ASSERT_TRUE(WriteBytes(kept, "before"));
      const std::string get_url = HttpsUrl(port, "/file/" + name);
      const std::string post_url = HttpsUrl(port, "/echo?" + name);
      ClearLog();
      EXPECT_FALSE(GetUrlToFile(*gate, get_url.c_str(), kept.c_str()));
      EXPECT_FALSE(GetUrlToFile(*gate, get_url.c_str(), absent.c_str()));
      EXPECT_FALSE(PostTextToUrl(*gate, post_url.c_str(), "secret text", kept.c_str()));
      EXPECT_EQ(FileText(kept), "before");
      EXPECT_FALSE(FileExists(absent));
      EXPECT_TRUE(FixtureRequests(name).empty()) << "a request went over a connection that is not trusted";
      const std::vector<std::string> logged = Logged();
      ASSERT_EQ(logged.size(), 3u);
      const std::string send_failed = "XMLHttpRequest -- IXMLHTTPRequestPtr->send() failed, HRESULT = 8";
      const std::string urls[] = {get_url, get_url, post_url};
      const char* methods[] = {"GET", "GET", "POST"};
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(logged[i].substr(0, send_failed.size()), send_failed) << logged[i];
        const std::string request = std::string(" \n Method: ") + methods[i] + " , Server: " + urls[i];
        EXPECT_EQ(logged[i].substr(send_failed.size() + 7), request) << logged[i];
      }
      RemoveFile(kept);
    }
  }

  TlsPorts ports_ = Ports();
  // Every TLS port listed: under it the requests go the way that checks each hop.
  const policy::SitePolicy listed_ = policy::SitePolicy::FromEntries(
      {Widen(HttpsUrl(ports_.trusted, "")), Widen(HttpsUrl(ports_.wrong_host, "")), Widen(HttpsUrl(ports_.untrusted, ""))});
};

TEST_F(Https, TheExactBytesGoBothWaysUnderTheTrustedRoot) {
  TrustedTestRoot root;
  ASSERT_TRUE(root.added());
  const std::string name = UniqueName("https-file");
  ASSERT_TRUE(StoreFixtureFile(name, BinarySample()));
  const policy::ServerGate checked(listed_);
  for (const policy::ServerGate* gate : {&NoPolicy(), &checked}) {
    SCOPED_TRACE(gate == &checked ? "under a site policy" : "without a policy");
    const std::string local = NewPath("https-download");
    EXPECT_TRUE(GetUrlToFile(*gate, HttpsUrl(ports_.trusted, "/file/" + name).c_str(), local.c_str()));
    EXPECT_TRUE(FileText(local) == BinarySample());
    const size_t large = 3 * 65536 + 11;
    EXPECT_TRUE(GetUrlToFile(*gate, HttpsUrl(ports_.trusted, "/bytes/" + std::to_string(large)).c_str(), local.c_str()));
    EXPECT_TRUE(FileText(local) == PatternBytes(large));

    const std::string upload = NewPath("https-upload");
    const std::string response = NewPath("https-response");
    const std::string body = BinarySample() + PatternBytes(65536 + 3);
    ASSERT_TRUE(WriteBytes(upload, body));
    const std::string posted = UniqueName("https-post");
    EXPECT_TRUE(PostFileToUrl(*gate, HttpsUrl(ports_.trusted, "/echo?" + posted).c_str(), upload.c_str(), response.c_str()));
    EXPECT_TRUE(FileText(response) == body);
    const std::vector<FixtureRequest> seen = FixtureRequests(posted);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].length, body.size());
    EXPECT_EQ(seen[0].sha256, Sha256Hex(body));
    const std::string text = "caf\xE9\r\n\x80";
    EXPECT_TRUE(PostTextToUrl(*gate, HttpsUrl(ports_.trusted, "/echo?" + posted).c_str(), text.c_str(), response.c_str()));
    EXPECT_EQ(FileText(response), text);
    EXPECT_EQ(Logged(), std::vector<std::string>{});
    for (const std::string* path : {&local, &upload, &response}) RemoveFile(*path);
  }
}

TEST_F(Https, AnotherHostsOrASelfSignedCertificateIsRefused) {
  TrustedTestRoot root;
  ASSERT_TRUE(root.added());
  {
    SCOPED_TRACE("issued by the trusted root for another host");
    ExpectRefused(ports_.wrong_host);
  }
  {
    SCOPED_TRACE("self-signed");
    ExpectRefused(ports_.untrusted);
  }
}

TEST_F(Https, ARootNotTrustedInThePrefixIsRefused) { ExpectRefused(ports_.trusted); }

}  // namespace
}  // namespace talvex::test
