// What the site policy costs per call: the file control made and called with and without a policy
// (the policy visible to this process only), in alternating rounds; medians printed. With a policy
// every download goes the checked way (each redirect hop checked), so the rows compare the two ways
// of downloading: a small body, a large one, and one that comes after a redirect.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/stopwatch.h"

namespace {

const wchar_t kPolicyPath[] = L"Software\\Policies\\Brastel\\Corvina";

HKEY ScratchRoot(const wchar_t* name) {
  HKEY key = nullptr;
  const std::wstring path = L"Software\\TalvexBench\\" + std::wstring(name);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

IDispatch* CreateUnder(HKEY machine, HKEY user) {
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine);
  ::RegOverridePredefKey(HKEY_CURRENT_USER, user);
  CLSID clsid;
  IDispatch* object = nullptr;
  if (SUCCEEDED(::CLSIDFromProgID(L"Talvex.QuorFileCtrl", &clsid)))
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  return object;
}

HRESULT Download(IDispatch* object, const std::wstring& url, const std::wstring& local) {
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"DownloadFile");
  if (FAILED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return E_FAIL;
  VARIANT args[2];
  args[0].vt = VT_BSTR;
  args[0].bstrVal = ::SysAllocString(local.c_str());
  args[1].vt = VT_BSTR;
  args[1].bstrVal = ::SysAllocString(url.c_str());
  DISPPARAMS params = {args, nullptr, 2, 0};
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                    nullptr);
  ::VariantClear(&args[0]);
  ::VariantClear(&args[1]);
  return hr;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 40;
  const char* port = std::getenv("TALVEX_HTTP_PORT");
  if (!port) return 2;
  ::CoInitialize(nullptr);
  const std::wstring origin = L"http://127.0.0.1:" + std::wstring(port, port + std::strlen(port));
  const struct {
    const char* what;
    std::wstring url;
    int calls;
  } kinds[] = {
      {"DownloadFile 16 B", origin + L"/bytes/16", calls},
      {"DownloadFile 1 MiB", origin + L"/bytes/1048576", calls / 4 > 0 ? calls / 4 : 1},
      {"after one hop", origin + L"/redirect/302?to=%2Fbytes%2F16", calls},
  };
  const size_t kKinds = sizeof(kinds) / sizeof(kinds[0]);
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring local = std::wstring(temp) + L"policy-bench.bin";

  HKEY none_machine = ScratchRoot(L"none-machine"), none_user = ScratchRoot(L"none-user");
  HKEY set_machine = ScratchRoot(L"set-machine"), set_user = ScratchRoot(L"set-user");
  HKEY policy = nullptr;
  ::RegCreateKeyExW(set_machine, kPolicyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &policy, nullptr);
  std::wstring sites = L"https://oa.example.com" + std::wstring(1, L'\0') + origin + std::wstring(2, L'\0');
  ::RegSetValueExW(policy, L"AllowedSites", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(sites.data()),
                   static_cast<DWORD>(sites.size() * sizeof(wchar_t)));
  ::RegCloseKey(policy);

  // An untimed first call of each kind brings in every module either path needs.
  for (HKEY machine : {none_machine, set_machine}) {
    IDispatch* object = CreateUnder(machine, machine == set_machine ? set_user : none_user);
    if (!object) return 3;
    for (const auto& kind : kinds)
      if (FAILED(Download(object, kind.url, local))) return 3;
    object->Release();
  }

  std::vector<double> create[2];
  std::vector<std::vector<double>> call[2] = {std::vector<std::vector<double>>(kKinds),
                                              std::vector<std::vector<double>>(kKinds)};
  for (int round = 0; round < rounds; ++round) {
    for (int mode = 0; mode < 2; ++mode) {
      HKEY machine = mode ? set_machine : none_machine, user = mode ? set_user : none_user;
      IDispatch* object = nullptr;
      create[mode].push_back(talvex::bench::Seconds([&] { object = CreateUnder(machine, user); }));
      for (size_t k = 0; k < kKinds; ++k)
        for (int i = 0; i < kinds[k].calls; ++i)
          call[mode][k].push_back(talvex::bench::Seconds([&] { Download(object, kinds[k].url, local); }));
      object->Release();
    }
  }
  std::printf("%-20s %14s %14s\n", "", "no policy", "policy set");
  std::printf("%-20s %11.1f us %11.1f us\n", "creation", Median(create[0]) * 1e6, Median(create[1]) * 1e6);
  for (size_t k = 0; k < kKinds; ++k)
    std::printf("%-20s %11.1f us %11.1f us\n", kinds[k].what, Median(call[0][k]) * 1e6, Median(call[1][k]) * 1e6);
  std::printf("medians over %d alternating rounds; DownloadFile on loopback, %d calls of each small kind and %d of\n"
              "the large one per round, each timed alone\n",
              rounds, calls, kinds[1].calls);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TalvexBench");
  ::CoUninitialize();
  return 0;
}
