#pragma once
// Snapshot enumerators of connections and connection points.
#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace talvex::fw {

HRESULT CreateConnectionsEnumerator(const std::vector<CONNECTDATA>& items, IEnumConnections** out) noexcept;
HRESULT CreateConnectionPointsEnumerator(const std::vector<IConnectionPoint*>& items,
                                         IEnumConnectionPoints** out) noexcept;

}  // namespace talvex::fw
