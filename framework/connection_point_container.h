#pragma once
// IConnectionPointContainer over the control's fixed list of connection points.
#include <windows.h>
#include <ocidl.h>

#include "framework/connection_point.h"

namespace talvex::fw {

class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override { return points_.Enumerate(out); }
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override { return points_.Find(iid, out); }

 protected:
  ConnectionPointList points_;
};

}  // namespace talvex::fw
