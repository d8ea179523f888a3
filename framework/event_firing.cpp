#include "framework/event_firing.h"

#include "win/automation.h"
#include "win/com_ptr.h"

namespace talvex::fw {

void FireEvent(const ConnectionPoint& point, DISPID id) noexcept {
  const size_t slots = point.slot_count();
  win::ScopedVariant result;
  for (size_t i = 0; i < slots; ++i) {
    // The connection point keeps each sink as the event interface, a dispatch interface.
    win::com_ptr<IDispatch> sink(static_cast<IDispatch*>(point.slot(i)));
    if (!sink) continue;
    result.reset();
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, result.get(), nullptr, nullptr);
  }
  result.reset();
}

}  // namespace talvex::fw
