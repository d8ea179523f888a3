#pragma once
// One generic owner for platform handles. Each handle kind is a traits struct with the value
// that means "nothing held" and the call that gives the handle back.
#include <windows.h>

namespace talvex::win {

// Failure messages report GetLastError() after the fact, so clean-up on the way out must not
// overwrite it.
class LastErrorKeeper {
 public:
  LastErrorKeeper() noexcept : error_(::GetLastError()) {}
  ~LastErrorKeeper() { ::SetLastError(error_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD error_;
};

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
  bool is_valid() const noexcept { return value_ != Traits::invalid(); }
  explicit operator bool() const noexcept { return is_valid(); }

  void reset(value_type value = Traits::invalid()) noexcept {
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
  value_type value_;
};

}  // namespace talvex::win
