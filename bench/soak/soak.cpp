// On-demand soak (not part of the test suite): one kind of cycle repeated many times in this
// process, with the process's handles, GDI objects, windows and heap bytes counted at the start
// (after one untimed cycle), at 10% and at the end.
//   soak transfer <library|direct> <cycles>   DownloadFile + UploadFile of 4 KB through the file
//                                             control, or the same straight through the platform's
//                                             HTTP component
//   soak seal <cycles>                        PrepareSealSign and StringToImage in turn
//   soak controls <cycles>                    a lifetime of each control in the project's container:
//                                             created, in-place activated with its own window, closed
// Under Wine 8 GetProcessHandleCount, GetGuiResources and the private-bytes counter answer 0, so
// handles are counted with GetHandleInformation over the handle range, GDI objects with
// GetObjectType over the handle table's indexes, windows by enumeration (message-only ones too)
// and heap bytes with HeapWalk. The fixture server's port comes from TALVEX_HTTP_PORT.
#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "talvex.h"
#include "tests/containers/controls/control_helpers.h"
#include "tests/containers/controls/test_site.h"
#include "tests/fixtures/seal/seal_expectation.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace {

using talvex::win::com_ptr;

const IID kIID_IXMLHTTPRequest = {0xED8C108D, 0x4349, 0x11D2, {0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8}};

[[noreturn]] void Fail(const char* what, long code = 0) {
  std::printf("FAIL: %s (0x%lX)\n", what, static_cast<unsigned long>(code));
  std::exit(1);
}

// --- counting ---------------------------------------------------------------------------------
struct Counts {
  long handles = 0, gdi = 0, windows = 0;
  long long heap = 0;
};

long CountHandles() {
  long count = 0;
  DWORD flags = 0;
  for (ULONG_PTR value = 4; value < 0x40000; value += 4)
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  return count;
}

long CountGdiObjects() {
  long count = 0;
  for (ULONG_PTR index = 0; index < 0x10000; ++index)
    if (::GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++count;
  return count;
}

BOOL CALLBACK CountChild(HWND, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM count) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<long*>(count);
  ::EnumChildWindows(window, CountChild, count);
  return TRUE;
}

long CountWindows() {
  long count = 0;
  ::EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
  for (HWND window = ::FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
       window = ::FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr)) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId()) ++count;
  }
  return count;
}

long long HeapBytes() {
  HANDLE heaps[64];
  const DWORD count = ::GetProcessHeaps(64, heaps);
  long long bytes = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!::HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    ::HeapUnlock(heaps[i]);
  }
  return bytes;
}

Counts Take() { return {CountHandles(), CountGdiObjects(), CountWindows(), HeapBytes()}; }

void Print(const char* kind, const char* at, int cycle, const Counts& c) {
  std::printf("soak %s %s cycle %d handles %ld gdi %ld windows %ld heap %lld\n", kind, at, cycle, c.handles, c.gdi,
              c.windows, c.heap);
}

void Soak(const char* kind, int cycles, const std::function<void(int)>& cycle) {
  cycle(-1);  // caches and first-use allocations are not growth
  const Counts start = Take();
  Print(kind, "start", 0, start);
  const int tenth = cycles / 10;
  Counts at_tenth = start;
  const DWORD began = ::GetTickCount();
  for (int i = 0; i < cycles; ++i) {
    cycle(i);
    if (i + 1 == tenth) {
      at_tenth = Take();
      Print(kind, "10%", i + 1, at_tenth);
    }
  }
  const Counts end = Take();
  Print(kind, "end", cycles, end);
  const double after = cycles - tenth;
  std::printf("soak %s growth per cycle after 10%%: handles %.4f gdi %.4f windows %.4f heap %.1f bytes (%.1f s)\n", kind,
              (end.handles - at_tenth.handles) / after, (end.gdi - at_tenth.gdi) / after,
              (end.windows - at_tenth.windows) / after, (end.heap - at_tenth.heap) / after,
              (::GetTickCount() - began) / 1000.0);
}

// --- the cycles ---------------------------------------------------------------------------------
talvex::win::unique_bstr Bstr(const std::string& text) { return talvex::win::MakeBstr(talvex::test::Widen(text).c_str()); }

HRESULT Exchange(const wchar_t* method, const std::string& url, VARIANT body, VARIANT& response) {
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(L"Msxml2.XMLHTTP", &clsid);
  if (FAILED(hr)) return hr;
  com_ptr<IXMLHTTPRequest> request;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_IXMLHTTPRequest, request.put_void());
  if (FAILED(hr)) return hr;
  VARIANT async, empty;
  async.vt = VT_BOOL;
  async.boolVal = VARIANT_FALSE;
  empty.vt = VT_BSTR;
  empty.bstrVal = nullptr;
  const talvex::win::unique_bstr bstr_method = talvex::win::MakeBstr(method), bstr_url = Bstr(url);
  hr = request->open(bstr_method.get(), bstr_url.get(), async, empty, empty);
  if (SUCCEEDED(hr)) hr = request->send(body);
  if (SUCCEEDED(hr)) hr = request->get_responseBody(&response);
  return hr;
}

void DirectTransfer(const std::string& url, const std::string& local, const std::string& reply) {
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  talvex::win::ScopedVariant got;
  if (FAILED(Exchange(L"GET", url, none, *got.get()))) Fail("direct GET");
  SAFEARRAY* array = got.get()->parray;
  void* data = nullptr;
  ::SafeArrayAccessData(array, &data);
  talvex::test::WriteBytes(local, std::string(static_cast<char*>(data), array->rgsabound[0].cElements));
  ::SafeArrayUnaccessData(array);

  std::string bytes;
  talvex::test::ReadBytes(local, bytes);
  talvex::win::ScopedVariant body;
  body.get()->vt = VT_ARRAY | VT_UI1;
  body.get()->parray = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  ::SafeArrayAccessData(body.get()->parray, &data);
  std::memcpy(data, bytes.data(), bytes.size());
  ::SafeArrayUnaccessData(body.get()->parray);
  talvex::win::ScopedVariant echoed;
  if (FAILED(Exchange(L"POST", talvex::test::FixtureUrl("/echo"), *body.get(), *echoed.get()))) Fail("direct POST");
  ::SafeArrayAccessData(echoed.get()->parray, &data);
  talvex::test::WriteBytes(reply, std::string(static_cast<char*>(data), echoed.get()->parray->rgsabound[0].cElements));
  ::SafeArrayUnaccessData(echoed.get()->parray);
}

void TransferSoak(bool library, int cycles) {
  const std::string body(4096, 'b');
  const std::string name = talvex::test::UniqueName("soak");
  if (!talvex::test::StoreFixtureFile(name, body)) Fail("fixture server");
  const std::string url = talvex::test::FixtureUrl("/file/" + name);
  const std::string local = talvex::test::TempDir() + "soak-download.bin", reply = talvex::test::TempDir() + "soak-reply.bin";
  com_ptr<IQuorFileCtrl> control;
  if (library && FAILED(talvex::test::CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control.put_void())))
    Fail("file control");
  const auto bstr_url = Bstr(url), bstr_local = Bstr(local), bstr_reply = Bstr(reply), echo = Bstr(talvex::test::FixtureUrl("/echo"));
  Soak(library ? "transfer-library" : "transfer-direct", cycles, [&](int) {
    if (library) {
      control->DownloadFile(bstr_url.get(), bstr_local.get());
      control->UploadFile(echo.get(), bstr_local.get(), bstr_reply.get());
    } else {
      DirectTransfer(url, local, reply);
    }
  });
  std::string check;
  if (!talvex::test::ReadBytes(reply, check) || check != body) Fail("transfer result");
}

void SealSoak(int cycles) {
  com_ptr<IQuorFileCtrl> control;
  if (FAILED(talvex::test::CreateByProgId(L"Talvex.QuorFileCtrl", IID_IQuorFileCtrl, control.put_void())))
    Fail("file control");
  const std::string picture = talvex::seal::fixture::Picture(100, 50);
  const std::string path = talvex::test::TempDir() + "soak-picture.bmp";
  const auto bstr_path = Bstr(path), text = Bstr(talvex::seal::fixture::Base64(picture));
  Soak("seal", cycles, [&](int i) {
    HRESULT hr;
    if (i % 2) {
      hr = control->StringToImage(text.get(), 255, 1, 2);
    } else {
      talvex::test::WriteBytes(path, picture);
      hr = control->PrepareSealSign(bstr_path.get(), 255, 1, 2);
    }
    if (hr != S_OK) Fail("seal conversion", hr);
  });
}

void ControlSoak(int cycles) {
  talvex::win::unique_hwnd host = talvex::test::CreateHostWindow();
  if (!host) Fail("host window");
  const RECT position = {10, 10, 210, 110};
  Soak("controls", cycles, [&](int) {
    for (const wchar_t* progid : {talvex::test::kWordCtrl, talvex::test::kSetupCtrl}) {
      talvex::test::TestSite site(talvex::test::SiteKind::kInPlace, host.get(), position);
      com_ptr<IUnknown> control = talvex::test::CreateControl(progid);
      com_ptr<IOleObject> object = talvex::test::Query<IOleObject>(control.get(), IID_IOleObject);
      if (!object) Fail("control");
      object->SetClientSite(&site);
      RECT rect = position;
      const HRESULT hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, host.get(), &rect);
      if (FAILED(hr)) Fail("in-place activation", hr);
      talvex::test::Pump(0);
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
    }
    talvex::test::Pump(0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: soak transfer <library|direct> <cycles> | seal <cycles> | controls <cycles>");
  talvex::test::ComScope com(true);
  const std::string kind = argv[1];
  if (kind == "transfer" && argc == 4) {
    TransferSoak(std::strcmp(argv[2], "library") == 0, std::atoi(argv[3]));
  } else if (kind == "seal") {
    SealSoak(std::atoi(argv[2]));
  } else if (kind == "controls") {
    ControlSoak(std::atoi(argv[2]));
  } else {
    Fail("unknown soak");
  }
  return 0;
}
