#include "tests/containers/document/document_world.h"

#include <functional>

#include "tests/containers/controls/control_helpers.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/test_env.h"

namespace talvex::test {
namespace {

const char kAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe";
const char kProductKey[] = "Software\\Brastel\\Corvina";

void SetDefault(HKEY root, const std::string& key, const std::string& value) {
  HKEY k = nullptr;
  if (::RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  ::RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  ::RegCloseKey(k);
}

}  // namespace

DocumentWorld::DocumentWorld() : standin_(StandIn::Path()) {}

DocumentWorld::~DocumentWorld() {
  RemoveWordProcessor();
  if (associated_) {
    for (const char* key : {".doc", ".xls", "TalvexTest.document"}) ::RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
  }
  DeleteActiveXWindow();
}

void DocumentWorld::InstallWordProcessor() { RegisterWordProcessorAs(standin_); }

void DocumentWorld::RegisterWordProcessorAs(const std::string& registered) {
  SetDefault(HKEY_LOCAL_MACHINE, kAppPath, registered);
}

void DocumentWorld::RemoveWordProcessor() { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAppPath); }

void DocumentWorld::AssociateDocumentTypes() {
  associated_ = true;
  SetDefault(HKEY_CLASSES_ROOT, ".doc", "TalvexTest.document");
  SetDefault(HKEY_CLASSES_ROOT, ".xls", "TalvexTest.document");
  SetDefault(HKEY_CLASSES_ROOT, "TalvexTest.document\\shell\\open\\command", "\"" + standin_ + "\" \"%1\"");
}

void DocumentWorld::Instruct(const std::string& signal, const std::string& upload_url) {
  standin_process_.Instruct(signal, upload_url);
}

std::vector<std::string> DocumentWorld::StandInRecord() const { return standin_process_.Record(); }

bool DocumentWorld::WaitForStandIn(size_t starts, DWORD timeout_ms) const {
  bool done = false;
  Pump(timeout_ms, [&] { return done = standin_process_.Finished() >= starts; });
  return done;
}

void DocumentWorld::ServeDocument(const std::string& document, const std::string& property) {
  document_name_ = UniqueName("doc");
  property_name_ = UniqueName("prop");
  document_ = document;
  StoreFixtureFile(document_name_, document);
  StoreFixtureFile(property_name_, property);
}

std::string DocumentWorld::document_url() const { return FixtureUrl("/file/" + document_name_ + "?id=7"); }
std::string DocumentWorld::property_url() const { return FixtureUrl("/file/" + property_name_ + "?id=7"); }

long long ReadActiveXWindow() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof(value), type = 0;
  const LONG r = ::RegQueryValueExA(key, "ActiveXWindow", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_DWORD && size == 4 ? static_cast<long long>(value) : -1;
}

void WriteActiveXWindow(DWORD value) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  ::RegSetValueExA(key, "ActiveXWindow", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  ::RegCloseKey(key);
}

void DeleteActiveXWindow() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  ::RegDeleteValueA(key, "ActiveXWindow");
  ::RegCloseKey(key);
}

std::string StemOf(const std::string& path) {
  const std::string::size_type at = path.find("&time=");
  return at == std::string::npos ? std::string() : path.substr(at + 6);
}

}  // namespace talvex::test
