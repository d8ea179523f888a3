#pragma once
// Owner of one interface pointer.
#include <windows.h>
#include <unknwn.h>

namespace talvex::win {

template <typename T>
class com_ptr {
 public:
  com_ptr() noexcept = default;
  // Takes a new reference to `p`.
  explicit com_ptr(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ~com_ptr() { reset(); }
  com_ptr(const com_ptr& other) noexcept : com_ptr(other.p_) {}
  com_ptr(com_ptr&& other) noexcept : p_(other.release()) {}
  com_ptr& operator=(com_ptr other) noexcept {
    T* old = p_;
    p_ = other.p_;
    other.p_ = old;
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void reset() noexcept {
    if (p_) {
      T* old = p_;
      p_ = nullptr;
      old->Release();
    }
  }
  // Adopts a reference the caller already owns.
  void attach(T* p) noexcept {
    if (p == p_) {
      // The caller hands over a second reference to what is held already.
      if (p) p->Release();
      return;
    }
    reset();
    p_ = p;
  }
  T* release() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  // QueryInterface into another owner, asking for U's own IID, so the two cannot disagree.
  template <typename U>
  HRESULT query(com_ptr<U>& out) const noexcept {
    return query(__uuidof(U), out);
  }
  // For interfaces whose headers declare no IID for __uuidof.
  template <typename U>
  HRESULT query(REFIID iid, com_ptr<U>& out) const noexcept {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, out.put_void());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace talvex::win
