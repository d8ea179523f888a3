#pragma once
// Owners of automation values: BSTR, VARIANT, SAFEARRAY and its data lock.
#include <windows.h>
#include <oleauto.h>

#include "win/unique_any.h"

namespace talvex::win {

namespace traits {
struct Bstr {
  using type = BSTR;
  static type invalid() noexcept { return nullptr; }
  static void close(type s) noexcept { ::SysFreeString(s); }
};
struct SafeArray {
  using type = SAFEARRAY*;
  static type invalid() noexcept { return nullptr; }
  static void close(type a) noexcept { ::SafeArrayDestroy(a); }
};
}  // namespace traits

using unique_bstr = unique_any<traits::Bstr>;
using unique_safearray = unique_any<traits::SafeArray>;

// A BSTR copied from a wide string; null when the copy could not be made.
inline unique_bstr MakeBstr(const wchar_t* text) noexcept { return unique_bstr(::SysAllocString(text)); }

class ScopedVariant {
 public:
  ScopedVariant() noexcept { ::VariantInit(&value_); }
  ~ScopedVariant() { reset(); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* get() noexcept { return &value_; }
  const VARIANT* get() const noexcept { return &value_; }
  VARTYPE type() const noexcept { return value_.vt; }
  void reset() noexcept {
    ::VariantClear(&value_);
  }
  // For out-parameters: cleared first.
  VARIANT* put() noexcept {
    reset();
    return &value_;
  }

  // Typed setters: what was held is cleared first.
  void SetShort(SHORT value) noexcept {
    reset();
    value_.vt = VT_I2;
    value_.iVal = value;
  }
  void SetBool(bool value) noexcept {
    reset();
    value_.vt = VT_BOOL;
    value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  void SetError(SCODE code) noexcept {
    reset();
    value_.vt = VT_ERROR;
    value_.scode = code;
  }
  // Takes the string over; an empty owner leaves the variant empty and answers false.
  bool SetBstr(unique_bstr text) noexcept {
    reset();
    if (!text) return false;
    value_.vt = VT_BSTR;
    value_.bstrVal = text.release();
    return true;
  }
  // A copy of `text`; false when it could not be made.
  bool SetText(const wchar_t* text) noexcept { return SetBstr(MakeBstr(text)); }
  // Takes the array over as an array of `element`.
  bool SetArray(VARTYPE element, unique_safearray array) noexcept {
    reset();
    if (!array) return false;
    value_.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    value_.parray = array.release();
    return true;
  }
  // Hands the value over to the caller, who clears it; the owner is left empty.
  VARIANT release() noexcept {
    VARIANT value = value_;
    ::VariantInit(&value_);
    return value;
  }

 private:
  VARIANT value_;
};

// Keeps a safe array's data locked for direct access while in scope.
class SafeArrayDataLock {
 public:
  explicit SafeArrayDataLock(SAFEARRAY* array) noexcept : array_(array) {
    result_ = ::SafeArrayAccessData(array_, &data_);
  }
  ~SafeArrayDataLock() {
    if (SUCCEEDED(result_)) ::SafeArrayUnaccessData(array_);
  }
  SafeArrayDataLock(const SafeArrayDataLock&) = delete;
  SafeArrayDataLock& operator=(const SafeArrayDataLock&) = delete;

  HRESULT result() const noexcept { return result_; }
  void* data() const noexcept { return data_; }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
  HRESULT result_;
};

}  // namespace talvex::win
