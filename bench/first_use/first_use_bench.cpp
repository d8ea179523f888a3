// On-demand figures for first use (not part of the test suite): the whole life of a fresh process
// that creates one object by its ProgID and makes a first call on it, against the same for a
// built-in scripting object.
//   first_use_bench rounds <n> <progid>...   each round starts one process per ProgID, in turn;
//                                            medians of the process times, and what each loaded
//   first_use_bench once <progid>            the process measured: create, call, exit
// The first call asks the object's dispatch for the id of its first method and invokes it with no
// arguments: the type information is loaded and the call is dispatched; for the three classes the
// dispatch refuses the missing arguments before any method runs, so no call has side effects.
#include "bench/common/stopwatch.h"
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t* FirstMethod(const std::wstring& progid) {
  if (progid == L"Talvex.QuorFileCtrl") return L"DownloadFile";
  if (progid == L"Talvex.QuorSetupCtrl") return L"SetupQuorClient";
  if (progid == L"Talvex.QuorWordCtrl") return L"OpenDocument";
  return L"Count";
}

// Exit code: 0 when created and called; the libraries of interest loaded are listed on stdout.
int Once(const char* progid_text) {
  const std::string narrow(progid_text);
  const std::wstring progid(narrow.begin(), narrow.end());
  if (FAILED(::CoInitialize(nullptr))) return 2;
  CLSID clsid;
  IDispatch* object = nullptr;
  if (FAILED(::CLSIDFromProgID(progid.c_str(), &clsid)) ||
      FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object))))
    return 3;
  LPOLESTR name = const_cast<LPOLESTR>(FirstMethod(progid));
  DISPID id = 0;
  if (FAILED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return 4;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  ::VariantInit(&result);
  object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                 &result, nullptr, nullptr);
  ::VariantClear(&result);
  std::string loaded;
  for (const char* dll : {"shell32.dll", "comdlg32.dll", "version.dll"})
    if (::GetModuleHandleA(dll)) loaded += std::string(" ") + dll;
  std::printf("loaded:%s\n", loaded.empty() ? " -" : loaded.c_str());
  object->Release();
  ::CoUninitialize();
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Start to exit of one child process, and what it printed.
double Child(const std::string& progid, std::string& output) {
  char self[MAX_PATH];
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = "\"" + std::string(self) + "\" once " + progid;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ::CreatePipe(&read, &write, &inherit, 0);
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = write;
  start.hStdError = write;
  start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  DWORD code = 1;
  const double seconds = talvex::bench::Seconds([&] {
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
      return;
    ::WaitForSingleObject(process.hProcess, INFINITE);
  });
  ::CloseHandle(write);
  char buffer[512];
  DWORD got = 0;
  output.clear();
  while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got) output.append(buffer, got);
  ::CloseHandle(read);
  if (process.hProcess) {
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  if (code != 0) {
    std::printf("FAIL: %s exited with %lu\n", progid.c_str(), static_cast<unsigned long>(code));
    std::exit(1);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return seconds;
}

int Rounds(int rounds, const std::vector<std::string>& progids) {
  std::vector<std::vector<double>> times(progids.size());
  std::vector<std::string> loaded(progids.size());
  for (size_t i = 0; i < progids.size(); ++i) Child(progids[i], loaded[i]);  // warms the file cache
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < progids.size(); ++i) times[i].push_back(Child(progids[i], loaded[i]));
  const double reference = Median(times.back());
  std::printf("%-24s %10s %8s  %s\n", "object", "ms", "ratio", "of shell32, comdlg32, version");
  for (size_t i = 0; i < progids.size(); ++i)
    std::printf("%-24s %10.2f %8.2f  %s\n", progids[i].c_str(), Median(times[i]) * 1e3,
                Median(times[i]) / reference, loaded[i].c_str());
  std::printf("ms = median whole-process time of %d alternating rounds; ratio against the last row\n", rounds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "once" && argc == 3) return Once(argv[2]);
  if (mode == "rounds" && argc >= 4)
    return Rounds(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
  std::printf("usage: first_use_bench rounds <n> <progid>... | once <progid>\n");
  return 2;
}
