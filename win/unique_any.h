#pragma once
// One generic owner for platform handles. Each handle kind is a traits struct with the value
// that means "nothing held" and the call that gives the handle back.
#include <windows.h>

#include "win/last_error.h"

namespace talvex::win {

template <typename Traits>
class unique_any {
 public:
  using value_type = typename Traits::type;

  unique_any() noexcept : value_(Traits::invalid()) {}
  explicit unique_any(value_type value) noexcept : value_(value) {}
  ~unique_any() { reset(); }

  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;

  value_type get() const noexcept { return value_; }
  bool is_valid() const noexcept { return !IsEmpty(value_); }
  explicit operator bool() const noexcept { return is_valid(); }

  // Taking over the value already held is a no-op: closing it first would leave a dead handle.
  void reset(value_type value = Traits::invalid()) noexcept {
    if (value == value_) return;
    if (is_valid()) {
      LastErrorKeeper keep;
      Traits::close(value_);
    }
    value_ = value;
  }
  value_type release() noexcept {
    value_type value = value_;
    value_ = Traits::invalid();
    return value;
  }
  // For out-parameters: whatever was held is given back first.
  value_type* put() noexcept {
    reset();
    return &value_;
  }

 private:
  // A kind may know a second value that holds nothing (a file handle: null besides
  // INVALID_HANDLE_VALUE).
  template <typename T>
  static auto IsEmptyOf(value_type value, int) noexcept -> decltype(T::is_empty(value)) {
    return T::is_empty(value);
  }
  template <typename T>
  static bool IsEmptyOf(value_type value, long) noexcept {
    return value == T::invalid();
  }
  static bool IsEmpty(value_type value) noexcept { return IsEmptyOf<Traits>(value, 0); }

  value_type value_;
};

}  // namespace talvex::win
