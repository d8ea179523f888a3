// The bridge benchmark's library call made in-process, as a page's script engine makes it: the
// file control created once, its dispatch id looked up once, then each call timed alone. What the
// method itself costs, so that the bridge host's share of a library call over the pipe shows.
//   in_process_call <calls>   prints the median of the calls in milliseconds
#include "bench/common/stopwatch.h"
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 300;
  if (calls < 1 || FAILED(::CoInitialize(nullptr))) return 2;
  CLSID clsid;
  IDispatch* object = nullptr;
  if (FAILED(::CLSIDFromProgID(L"Talvex.QuorFileCtrl", &clsid)) ||
      FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object))))
    return 3;
  LPOLESTR name = const_cast<LPOLESTR>(L"PostCancelMsg");
  DISPID id = 0;
  if (FAILED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return 4;
  std::vector<double> times;
  for (int i = 0; i < calls; ++i) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    ::VariantInit(&result);
    times.push_back(talvex::bench::Seconds([&] {
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    }));
    ::VariantClear(&result);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.6f\n", times[times.size() / 2] * 1000);
  object->Release();
  ::CoUninitialize();
  return 0;
}
