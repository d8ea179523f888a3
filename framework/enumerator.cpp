/*
 * Hands out COM enumerators over a fixed copy of a list of connections or connection points. One
 * class template serves both kinds: Create copies the items and takes a reference on each, so
 * later changes to the source list do not show and the objects outlive their removal from it.
 * Next, Skip and Reset move a single position through that copy, and Clone runs Create again from
 * the current position. The reference count guards only the object's lifetime; the position has no
 * lock.
 */
#include "framework/enumerator.h"

#include <new>

#include "win/com_ptr.h"

namespace talvex::fw {
namespace {

// These overloads let the template reach the counted object in either kind of item.
IUnknown* UnknownOf(const CONNECTDATA& item) { return item.pUnk; }
IUnknown* UnknownOf(IConnectionPoint* item) { return item; }

// Each enumerator holds its own references to the items it captured.
template <class EnumInterface, class Item>
class Enumerator final : public EnumInterface {
 public:
  static HRESULT Create(const std::vector<Item>& items, size_t position, EnumInterface** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    Enumerator* enumerator = new (std::nothrow) Enumerator();
    if (!enumerator) return E_OUTOFMEMORY;
    // Copying the vectors can throw, and an exception must not cross a COM call. No one else holds
    // the object yet, so it is deleted directly, which also drops the references gathered so far.
    try {
      enumerator->items_ = items;
      enumerator->references_.reserve(items.size());
      for (const Item& item : items) enumerator->references_.emplace_back(UnknownOf(item));
    } catch (...) {
      delete enumerator;
      return E_OUTOFMEMORY;
    }
    enumerator->position_ = position;
    *out = enumerator;
    return S_OK;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, InterfaceId())) {
      *out = static_cast<EnumInterface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The decremented value is kept in a local, because refs_ no longer exists after the delete.
    const LONG refs = ::InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
    // `fetched` may be null only when at most one item is asked for; otherwise the caller could
    // not tell how many entries were filled.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < items_.size()) {
      out[done] = items_[position_++];
      // This reference belongs to the caller and is separate from the one in references_, so the
      // item stays valid after the enumerator is released.
      UnknownOf(out[done])->AddRef();
      ++done;
    }
    if (fetched) *fetched = done;
    // With three items and the position at 2, a request for 5 gives one item, sets `fetched` to 1
    // and answers S_FALSE.
    return done == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // position_ never passes the size, so this cannot wrap. With five items at position 3, two are
    // left: Skip(4) stops at the end with S_FALSE, while Skip(2) gets there with S_OK.
    const size_t left = items_.size() - position_;
    if (count > left) {
      position_ = items_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(EnumInterface** out) override { return Create(items_, position_, out); }

 private:
  Enumerator() = default;
  // Private, so that outside code has to end the object through Release.
  ~Enumerator() = default;
  // Specialised below for each interface; another instantiation needs its own definition or it
  // will not link.
  static const IID& InterfaceId();

  std::vector<Item> items_;
  // The enumerator's own references to what the items point to.
  std::vector<win::com_ptr<IUnknown>> references_;
  size_t position_ = 0;
  // Starts at 1: that first reference is the one Create gives to its caller.
  volatile LONG refs_ = 1;
};

template <>
const IID& Enumerator<IEnumConnections, CONNECTDATA>::InterfaceId() {
  return IID_IEnumConnections;
}
template <>
const IID& Enumerator<IEnumConnectionPoints, IConnectionPoint*>::InterfaceId() {
  return IID_IEnumConnectionPoints;
}

}  // namespace

// Every pUnk must be non-null, as Next calls AddRef on it unchecked.
HRESULT CreateConnectionsEnumerator(const std::vector<CONNECTDATA>& items, IEnumConnections** out) noexcept {
  return Enumerator<IEnumConnections, CONNECTDATA>::Create(items, 0, out);
}

HRESULT CreateConnectionPointsEnumerator(const std::vector<IConnectionPoint*>& items,
                                         IEnumConnectionPoints** out) noexcept {
  return Enumerator<IEnumConnectionPoints, IConnectionPoint*>::Create(items, 0, out);
}

}  // namespace talvex::fw
