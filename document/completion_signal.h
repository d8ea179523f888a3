#pragma once
// The word-processor side of the completion channel: posts to the window named in the registry.
#include <windows.h>

namespace talvex::document {

HRESULT PostMsg() noexcept;
HRESULT PostCancelMsg() noexcept;

}  // namespace talvex::document
