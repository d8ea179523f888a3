#include "framework/connection_point.h"

#include <new>
#include <utility>

#include "framework/enumerator.h"
#include "win/com_ptr.h"

namespace talvex::fw {

// The sinks are released after the slots are gone: a sink's Release may call back in.
void ConnectionPoint::UnadviseAll() noexcept {
  std::vector<win::com_ptr<IUnknown>> sinks;
  sinks.swap(sinks_);
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IConnectionPoint)) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  container_->AddRef();
  *container = container_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  win::com_ptr<IUnknown> connected;
  if (FAILED(sink->QueryInterface(iid_, connected.put_void()))) return CONNECT_E_CANNOTCONNECT;
  // The first free slot is used again, so a new sink takes the place of one that left.
  for (size_t i = 0; i < sinks_.size(); ++i) {
    if (!sinks_[i]) {
      sinks_[i] = std::move(connected);
      *cookie = static_cast<DWORD>(i + 1);
      return S_OK;
    }
  }
  try {
    sinks_.push_back(std::move(connected));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *cookie = static_cast<DWORD>(sinks_.size());
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  if (cookie == 0 || cookie > sinks_.size() || !sinks_[cookie - 1]) return CONNECT_E_NOCONNECTION;
  // Released once the slot is empty: the sink's Release may call back in.
  win::com_ptr<IUnknown> leaving(std::move(sinks_[cookie - 1]));
  return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  *connections = nullptr;
  try {
    std::vector<CONNECTDATA> data;
    for (size_t i = 0; i < sinks_.size(); ++i) {
      if (sinks_[i]) data.push_back({sinks_[i].get(), static_cast<DWORD>(i + 1)});
    }
    return CreateConnectionsEnumerator(data, connections);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ConnectionPointList::Find(REFIID iid, IConnectionPoint** out) const noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* point = Get(iid);
  if (!point) return CONNECT_E_NOCONNECTION;
  point->AddRef();
  *out = point;
  return S_OK;
}

ConnectionPoint* ConnectionPointList::Get(REFIID iid) const noexcept {
  for (ConnectionPoint* point : points_) {
    if (::IsEqualIID(point->iid(), iid)) return point;
  }
  return nullptr;
}

HRESULT ConnectionPointList::Enumerate(IEnumConnectionPoints** out) const noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    std::vector<IConnectionPoint*> points(points_.begin(), points_.end());
    return CreateConnectionPointsEnumerator(points, out);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace talvex::fw
