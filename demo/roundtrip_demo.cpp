// The document round trip as a demonstration: the project's test container plays the page, the
// loopback web server serves a sample document with its property file, and the stand-in word
// processor edits, sends the document back and tells the page it has finished.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/containers/document/document_world.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/test_env.h"

using namespace talvex::test;
namespace win = talvex::win;

namespace {

void Step(const std::string& text) { std::printf("%s\n", text.c_str()); std::fflush(stdout); }

HRESULT CallOpenDocument(IUnknown* control, const std::string& document, const std::string& property) {
  return InvokeWithTexts(Query<IDispatch>(control, IID_IDispatch).get(), L"OpenDocument", {document, property});
}

std::string Hex(long value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

int main() {
  ComScope com(true);
  DocumentWorld world;
  if (IsSpreadsheetVariant()) {
    world.AssociateDocumentTypes();
    Step("setup: \".doc\" and \".xls\" open with the stand-in word processor " + world.standin_path());
  } else {
    world.InstallWordProcessor();
    Step("setup: \"winword.exe\" is the stand-in word processor " + world.standin_path());
  }
  const std::string upload = "/echo?returned=" + UniqueName("demo");
  world.Instruct("finish", FixtureUrl(upload));

  const RECT rect = {10, 10, 310, 110};
  win::unique_hwnd host = CreateHostWindow();
  TestSite site(SiteKind::kInPlace, host.get(), rect);
  std::vector<EventCall> journal;
  EventSink sink("page", journal);
  win::com_ptr<IUnknown> control = CreateControl(kWordCtrl);
  if (!control) {
    Step("page: Talvex.QuorWordCtrl could not be created");
    return 1;
  }
  auto ole = Query<IOleObject>(control.get(), IID_IOleObject);
  ole->SetClientSite(&site);
  const DWORD cookie = Connect(control.get(), DIID__IQuorWordCtrlEvents, &sink);
  Step("page: embeds Talvex.QuorWordCtrl and connects its event sink (cookie " + std::to_string(cookie) + ")");

  const std::string document = FixtureUrl("/file/demo-document.doc?id=7");
  const std::string property = FixtureUrl("/file/demo-property.xml?id=7");
  Step("page: OpenDocument(\"" + document + "\", \"" + property + "\")");
  const HRESULT hr = CallOpenDocument(control.get(), document, property);
  Step("page: OpenDocument answered " + Hex(hr));

  const auto requests = FixtureRequests("/file/demo-document.doc");
  const std::string stem = requests.empty() ? std::string() : StemOf(requests.back().path);
  for (const auto& r : FixtureRequests("time=" + stem)) Step("server: " + r.method + " " + r.path);
  std::string bytes;
  if (ReadBytes(TempDir() + stem + ".doc", bytes))
    Step("client: " + TempDir() + stem + ".doc holds " + std::to_string(bytes.size()) + " bytes");
  if (ReadBytes(TempDir() + stem + ".xml", bytes))
    Step("client: " + TempDir() + stem + ".xml holds " + std::to_string(bytes.size()) + " bytes");
  Step("registry: HKCU\\Software\\Brastel\\Corvina ActiveXWindow = " + Hex(static_cast<long>(ReadActiveXWindow())));

  const bool finished = world.WaitForStandIn(1, 30000);
  for (const std::string& line : world.StandInRecord()) Step("word processor: " + line);
  for (const auto& r : FixtureRequests(upload))
    Step("server: " + r.method + " " + r.path + " <- " + std::to_string(r.length) + " bytes sent back");

  Pump(5000, [&] { return !journal.empty(); });
  for (DISPID id : Fired(journal))
    Step(std::string("page: event ") + (id == 1 ? "ExcuteFinish" : id == 2 ? "ExcuteCancel" : "?") + " fired");

  Disconnect(control.get(), DIID__IQuorWordCtrlEvents, cookie);
  ole->Close(OLECLOSE_NOSAVE);
  ole->SetClientSite(nullptr);
  const bool ok = SUCCEEDED(hr) && finished && Fired(journal) == std::vector<DISPID>{1};
  Step(ok ? "round trip complete" : "round trip INCOMPLETE");
  return ok ? 0 : 1;
}
