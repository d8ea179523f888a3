// A DLL built with the product's own thread runtime whose one call throws and catches, so that the
// calling thread gets the runtime's per-thread exception data, which must go when the thread ends.
// Its other calls use a key of its own as the runtime does, to see what the key's owner sees.
#include <windows.h>

#include <stdexcept>

#if defined(__MINGW32__)
#include <pthread.h>
#endif

extern "C" __declspec(dllexport) int RaiseAndCatch() {
  try {
    throw std::runtime_error("probe");
  } catch (const std::exception&) {
    return 1;
  }
}

// The last error the caller set, as a catch handler sees it after the throw.
extern "C" __declspec(dllexport) DWORD LastErrorInACatchAfter(DWORD error) {
  ::SetLastError(error);
  try {
    throw std::runtime_error("probe");
  } catch (const std::exception&) {
    return ::GetLastError();
  }
}

#if defined(__MINGW32__)
namespace {

pthread_key_t g_key;
volatile LONG g_destructor_calls = 0;
volatile LONG g_values_still_set = 0;  // destructor calls that found the value still stored

void CountEnd(void*) {
  ::InterlockedIncrement(&g_destructor_calls);
  if (pthread_getspecific(g_key)) ::InterlockedIncrement(&g_values_still_set);
}

int g_value;

}  // namespace

extern "C" __declspec(dllexport) int CreateCountedKey() { return pthread_key_create(&g_key, CountEnd) == 0; }

// Stores a value for the calling thread, whose end must run the destructor once.
extern "C" __declspec(dllexport) int SetCountedValue() { return pthread_setspecific(g_key, &g_value) == 0; }

extern "C" __declspec(dllexport) LONG CountedEnds() { return g_destructor_calls; }
extern "C" __declspec(dllexport) LONG CountedEndsWithTheValueStillSet() { return g_values_still_set; }

// The last error the caller set, after a read of the key.
extern "C" __declspec(dllexport) DWORD LastErrorAfterAKeyRead(DWORD error) {
  ::SetLastError(error);
  pthread_getspecific(g_key);
  return ::GetLastError();
}
#endif
