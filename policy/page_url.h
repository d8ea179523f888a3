#pragma once
// The URL of the page that hosts a control, as its container tells it.
#include <windows.h>
#include <ole2.h>

#include "win/automation.h"

namespace talvex::policy {

// The container's moniker first, then the web browser object the site offers as a service; an
// empty owner when the site tells neither.
win::unique_bstr PageUrlOf(IOleClientSite* site) noexcept;

}  // namespace talvex::policy
