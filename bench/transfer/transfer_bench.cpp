// On-demand figures for the file transfers (not part of the test suite):
//   transfer_bench time <download|upload> <bytes> <runs>
//       the library and the minimal client in turns, one transfer each per round; medians and bests
//   transfer_bench memory <library|direct> <download|upload> <bytes>
//       one transfer after an untimed first exchange, with the peak working set and private bytes;
//       each such process measures one side alone, so that the peak is its own
// "library" calls DownloadFile/UploadFile of the registered file control by name, as a page script
// does; "direct" is the minimal client a page would be without the library: the platform's HTTP
// component straight, the body written to or read from a file. The fixture server's port comes
// from TALVEX_HTTP_PORT.
#include "bench/common/stopwatch.h"
#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const IID kIID_IXMLHTTPRequest = {0xED8C108D, 0x4349, 0x11D2, {0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8}};

std::string g_base;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

[[noreturn]] void Fail(const char* what, long code = 0) {
  std::printf("FAIL: %s (0x%lX)\n", what, static_cast<unsigned long>(code));
  std::exit(1);
}

// --- the library, called by name as a script does ---------------------------------------------
IDispatch* g_control = nullptr;

void Invoke(const wchar_t* method, const std::vector<std::string>& args) {
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(method);
  if (FAILED(g_control->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) Fail("GetIDsOfNames");
  std::vector<VARIANT> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {  // automation passes the last argument first
    VARIANT& v = values[args.size() - 1 - i];
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocString(Wide(args[i]).c_str());
  }
  DISPPARAMS params = {values.data(), nullptr, static_cast<UINT>(values.size()), 0};
  const HRESULT hr = g_control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                       nullptr);
  for (VARIANT& v : values) ::VariantClear(&v);
  if (FAILED(hr)) Fail("Invoke", hr);
}

void LibraryDownload(const std::string& url, const std::string& file) { Invoke(L"DownloadFile", {url, file}); }
void LibraryUpload(const std::string& url, const std::string& file, const std::string& reply) {
  Invoke(L"UploadFile", {url, file, reply});
}

// --- the minimal client: the platform's component straight ------------------------------------
IXMLHTTPRequest* NewRequest() {
  CLSID clsid;
  IXMLHTTPRequest* request = nullptr;
  if (FAILED(::CLSIDFromProgID(L"Msxml2.XMLHTTP", &clsid)) ||
      FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_IXMLHTTPRequest,
                                reinterpret_cast<void**>(&request))))
    Fail("CoCreateInstance");
  return request;
}

void WriteArray(const std::string& file, VARIANT& body) {
  LONG lower = 0, upper = -1;
  ::SafeArrayGetLBound(body.parray, 1, &lower);
  ::SafeArrayGetUBound(body.parray, 1, &upper);
  void* data = nullptr;
  ::SafeArrayAccessData(body.parray, &data);
  HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(h, data, static_cast<DWORD>(upper + 1 - lower), &written, nullptr);
  ::CloseHandle(h);
  ::SafeArrayUnaccessData(body.parray);
}

void Exchange(const char* method, const std::string& url, VARIANT body, const std::string& response_file) {
  IXMLHTTPRequest* request = NewRequest();
  BSTR m = ::SysAllocString(Wide(method).c_str());
  BSTR u = ::SysAllocString(Wide(url).c_str());
  VARIANT synchronous, empty;
  synchronous.vt = VT_I2;
  synchronous.iVal = 0;
  empty.vt = VT_BSTR;
  empty.bstrVal = ::SysAllocString(L"");
  if (FAILED(request->open(m, u, synchronous, empty, empty))) Fail("open");
  if (FAILED(request->send(body))) Fail("send");
  VARIANT response;
  ::VariantInit(&response);
  LONG status = 0;
  if (FAILED(request->get_responseBody(&response)) || FAILED(request->get_status(&status)) || status != 200)
    Fail("response", status);
  WriteArray(response_file, response);
  ::VariantClear(&response);
  ::VariantClear(&empty);
  ::SysFreeString(m);
  ::SysFreeString(u);
  request->Release();
}

void DirectDownload(const std::string& url, const std::string& file) {
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  Exchange("GET", url, none, file);
}

void DirectUpload(const std::string& url, const std::string& file, const std::string& reply) {
  HANDLE h = ::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD size = ::GetFileSize(h, nullptr);
  VARIANT body;
  body.vt = VT_ARRAY | VT_UI1;
  body.parray = ::SafeArrayCreateVector(VT_UI1, 0, size);
  void* data = nullptr;
  ::SafeArrayAccessData(body.parray, &data);
  DWORD read = 0;
  ::ReadFile(h, data, size, &read, nullptr);
  ::SafeArrayUnaccessData(body.parray);
  ::CloseHandle(h);
  Exchange("POST", url, body, reply);
  ::VariantClear(&body);
}

// --- measuring ---------------------------------------------------------------------------------
using talvex::bench::Seconds;

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

double MiB(SIZE_T bytes) { return double(bytes) / (1024.0 * 1024.0); }

LONGLONG FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (LONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Written in small pieces, so that making the file does not raise the peak being measured.
void MakeFile(const std::string& path, size_t size) {
  char piece[65536];
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  for (size_t done = 0; done < size;) {
    const size_t n = std::min(sizeof piece, size - done);
    for (size_t i = 0; i < n; ++i) piece[i] = static_cast<char>((done + i) * 7 + ((done + i) >> 8));
    DWORD written = 0;
    ::WriteFile(h, piece, static_cast<DWORD>(n), &written, nullptr);
    done += n;
  }
  ::CloseHandle(h);
}

struct Bench {
  std::string op;
  size_t size = 0;
  std::string local, reply, small;

  bool download() const { return op == "download"; }
  void Transfer(bool library, size_t bytes, const std::string& file) const {
    if (download()) {
      const std::string url = g_base + "/bytes/" + std::to_string(bytes);
      library ? LibraryDownload(url, file) : DirectDownload(url, file);
    } else {
      // A small reply, and a server route that neither records nor hashes: the upload is timed.
      const std::string url = g_base + "/_sink";
      library ? LibraryUpload(url, file, reply) : DirectUpload(url, file, reply);
    }
  }
  void Check() const {
    if (download() && FileSize(local) != LONGLONG(size)) Fail("downloaded size", long(FileSize(local)));
    if (!download() && FileSize(reply) != 10) Fail("reply size", long(FileSize(reply)));
  }
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (!((what == "time" && argc == 5) || (what == "memory" && argc == 5))) {
    std::printf("usage: transfer_bench time <download|upload> <bytes> <runs>\n"
                "       transfer_bench memory <library|direct> <download|upload> <bytes>\n");
    return 2;
  }
  const bool timing = what == "time";
  const std::string mode = timing ? "both" : argv[2];
  Bench bench;
  bench.op = timing ? argv[2] : argv[3];
  bench.size = std::strtoul(timing ? argv[3] : argv[4], nullptr, 10);
  const int runs = timing ? std::atoi(argv[4]) : 1;
  const char* port = std::getenv("TALVEX_HTTP_PORT");
  if (!port) Fail("TALVEX_HTTP_PORT");
  g_base = std::string("http://127.0.0.1:") + port;
  char temp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, temp);
  bench.local = std::string(temp) + "bench-" + mode + "-" + bench.op + ".bin";
  bench.reply = std::string(temp) + "bench-" + mode + "-reply.bin";
  bench.small = std::string(temp) + "bench-" + mode + "-small.bin";
  MakeFile(bench.small, 1024);
  if (!bench.download()) MakeFile(bench.local, bench.size);

  if (FAILED(::CoInitialize(nullptr))) Fail("CoInitialize");
  const bool uses_library = timing || mode == "library";
  if (uses_library) {
    CLSID clsid;
    if (FAILED(::CLSIDFromProgID(L"Talvex.QuorFileCtrl", &clsid)) ||
        FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&g_control))))
      Fail("Talvex.QuorFileCtrl");
  }
  // The first exchanges load the platform's components; they are not measured.
  if (uses_library) bench.Transfer(true, 1024, bench.small);
  if (mode != "library") bench.Transfer(false, 1024, bench.small);

  if (timing) {
    std::vector<double> library, direct;
    for (int i = 0; i < runs; ++i) {
      library.push_back(Seconds([&] { bench.Transfer(true, bench.size, bench.local); }));
      bench.Check();
      direct.push_back(Seconds([&] { bench.Transfer(false, bench.size, bench.local); }));
      bench.Check();
    }
    std::printf("time %s %zu library %.4f direct %.4f library_best %.4f direct_best %.4f runs %d\n",
                bench.op.c_str(), bench.size, Median(library), Median(direct),
                *std::min_element(library.begin(), library.end()), *std::min_element(direct.begin(), direct.end()),
                runs);
  } else {
    const PROCESS_MEMORY_COUNTERS before = Memory();
    bench.Transfer(mode == "library", bench.size, bench.local);
    bench.Check();
    const PROCESS_MEMORY_COUNTERS after = Memory();
    std::printf("memory %s %s %zu peak_ws %.1f base_ws %.1f peak_private %.1f base_private %.1f\n", mode.c_str(),
                bench.op.c_str(), bench.size, MiB(after.PeakWorkingSetSize), MiB(before.WorkingSetSize),
                MiB(after.PeakPagefileUsage), MiB(before.PagefileUsage));
  }
  if (g_control) g_control->Release();
  ::CoUninitialize();
  ::DeleteFileA(bench.local.c_str());
  ::DeleteFileA(bench.reply.c_str());
  ::DeleteFileA(bench.small.c_str());
  return 0;
}
