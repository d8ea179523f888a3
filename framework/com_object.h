#pragma once
// Object base with aggregation. A class derives from ObjectRoot and its interfaces and answers
// `void* FindInterface(REFIID)` with its interface table; ComObject<T> supplies the one IUnknown
// that all of T's interfaces share, delegating to the outer object when aggregated.
#include <windows.h>
#include <unknwn.h>

#include <new>

#include "framework/module.h"

namespace talvex::fw {

class ObjectRoot {
 public:
  ObjectRoot() noexcept { Module::Get().Lock(); }
  virtual ~ObjectRoot() { Module::Get().Unlock(); }
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  // The object's identity: the outer object when aggregated, otherwise its own unknown.
  IUnknown* controlling_unknown() const noexcept { return controlling_; }

  // Runs once after construction; a failure destroys the object.
  HRESULT FinalConstruct() noexcept { return S_OK; }

 protected:
  IUnknown* controlling_ = nullptr;
};

template <class T>
class ComObject final : public T {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && !::IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    // A constructor may allocate (tables of connection points and the like); what it throws ends
    // here as E_OUTOFMEMORY instead of crossing the caller's COM boundary.
    ComObject* object = nullptr;
    try {
      object = new (std::nothrow) ComObject(outer);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (!object) return E_OUTOFMEMORY;
    object->inner_.AddRef();  // keeps the object alive through FinalConstruct and the query
    HRESULT hr = E_OUTOFMEMORY;
    try {
      hr = object->FinalConstruct();
    } catch (...) {
    }
    if (SUCCEEDED(hr)) hr = object->inner_.QueryInterface(iid, out);
    object->inner_.Release();
    return hr;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return this->controlling_->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return this->controlling_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return this->controlling_->Release(); }

 private:
  // The non-delegating unknown: the reference count and the interface table.
  class Inner final : public IUnknown {
   public:
    explicit Inner(ComObject* object) noexcept : object_(object) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (::IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IUnknown*>(this);
      } else {
        *out = object_->FindInterface(iid);
      }
      if (!*out) return E_NOINTERFACE;
      static_cast<IUnknown*>(*out)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
      const LONG refs = ::InterlockedDecrement(&refs_);
      if (refs == 0) {
        refs_ = 1;  // guards against re-entry while the object tears down
        delete object_;
      }
      return static_cast<ULONG>(refs);
    }

   private:
    ComObject* object_;
    volatile LONG refs_ = 0;
  };

  // May throw: T's constructor may allocate.
  explicit ComObject(IUnknown* outer) : inner_(this) {
    this->controlling_ = outer ? outer : static_cast<IUnknown*>(&inner_);
  }

  Inner inner_;
};

}  // namespace talvex::fw
