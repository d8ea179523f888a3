#pragma once
// COM initialised for the calling thread as a single-threaded apartment, balanced at scope end.
#include <windows.h>
#include <objbase.h>

namespace talvex::win {

class ComApartmentScope {
 public:
  ComApartmentScope() noexcept : result_(::CoInitialize(nullptr)) {}
  ~ComApartmentScope() {
    // S_FALSE (already initialised) must be balanced like a first initialisation.
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartmentScope(const ComApartmentScope&) = delete;
  ComApartmentScope& operator=(const ComApartmentScope&) = delete;
  HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

}  // namespace talvex::win
