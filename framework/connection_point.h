#pragma once
// Connection points of a control and their container. Each connection point is a sub-object of
// its control: its references are the control's, and it keeps sinks in numbered slots, so that an
// unadvised sink leaves an empty slot and the cookies of the others stay valid.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

#include "win/com_ptr.h"

namespace talvex::fw {

class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, const IID& iid) noexcept
      : container_(container), iid_(iid) {}
  ~ConnectionPoint() { UnadviseAll(); }
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  const IID& iid() const noexcept { return iid_; }
  // Slots in cookie order; an empty slot holds null.
  size_t slot_count() const noexcept { return sinks_.size(); }
  IUnknown* slot(size_t index) const noexcept { return index < sinks_.size() ? sinks_[index].get() : nullptr; }
  void UnadviseAll() noexcept;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return container_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return container_->Release(); }
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 private:
  IConnectionPointContainer* container_;
  IID iid_;
  std::vector<win::com_ptr<IUnknown>> sinks_;
};

// The container half: `points` lists the control's connection points in their fixed order.
class ConnectionPointList {
 public:
  ConnectionPointList() = default;
  void Add(ConnectionPoint* point) { points_.push_back(point); }
  HRESULT Find(REFIID iid, IConnectionPoint** out) const noexcept;
  HRESULT Enumerate(IEnumConnectionPoints** out) const noexcept;
  ConnectionPoint* Get(REFIID iid) const noexcept;

 private:
  std::vector<ConnectionPoint*> points_;
};

}  // namespace talvex::fw
