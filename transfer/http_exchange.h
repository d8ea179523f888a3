#pragma once
// One synchronous HTTP exchange through the platform's HTTP component.
#include <windows.h>
#include <oleauto.h>

namespace talvex::transfer {

// Sends `body` (a byte array for "POST", the missing-argument marker for "GET") to `url` and
// leaves the response body in `response`, which the caller supplies empty and always clears.
// Answers 0 for a 200 response, otherwise the failing HRESULT or the status the server gave.
long XMLHttpRequest(const char* method, const char* url, const VARIANT& body, VARIANT* response) noexcept;

// The body argument of a request that sends none.
VARIANT NoRequestBody() noexcept;

}  // namespace talvex::transfer
