#pragma once
// The setup control's one method: install the listed templates and record the version.
#include <windows.h>

namespace talvex::setup {

HRESULT SetupQuorClient(BSTR SetupList) noexcept;

}  // namespace talvex::setup
