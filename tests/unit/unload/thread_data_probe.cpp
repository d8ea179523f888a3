// A DLL built with the product's own thread runtime whose one call throws and catches, so that the
// calling thread gets the runtime's per-thread exception data, which must go when the thread ends.
#include <windows.h>

#include <stdexcept>

extern "C" __declspec(dllexport) int RaiseAndCatch() {
  try {
    throw std::runtime_error("probe");
  } catch (const std::exception&) {
    return 1;
  }
}
