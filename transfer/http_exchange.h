#pragma once
// One synchronous HTTP exchange through the platform's HTTP component.
#include <windows.h>
#include <oleauto.h>

#include "policy/checks.h"

namespace talvex::transfer {

// Sends `body` (a byte array for "POST", the missing-argument marker for "GET") to `url` and
// leaves the response body in `response`, which the caller supplies empty and always clears.
// Answers 0 for a whole 200 response, otherwise the failing HRESULT or the status the server gave.
// Only http and https URLs are fetched; no answer at all (status 0) and a body shorter than the
// announced length are failures, so that no caller ever saves what the server did not send.
// `gate` is the calling method's site policy: a URL it refuses is never requested.
long XMLHttpRequest(const policy::ServerGate& gate, const char* method, const char* url, const VARIANT& body,
                    VARIANT* response) noexcept;

// The body argument of a request that sends none.
VARIANT NoRequestBody() noexcept;

}  // namespace talvex::transfer
