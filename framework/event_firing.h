#pragma once
// Firing an event to the sinks of a connection point.
#include <windows.h>
#include <oaidl.h>

#include "framework/connection_point.h"

namespace talvex::fw {

// Calls every connected sink's IDispatch::Invoke with `id` and no arguments, in slot order. The
// slot count is taken once; empty slots are skipped; what the sinks answer is ignored.
void FireEvent(const ConnectionPoint& point, DISPID id) noexcept;

}  // namespace talvex::fw
