#pragma once
// The transfer routines on ANSI texts: one HTTP exchange each, the body saved as a file only after
// a 200 response. They log nothing themselves; the failing step does. Each takes the calling
// method's site policy, for every request it makes.

#include "policy/checks.h"

namespace talvex::transfer {

// GETs `url` and saves the body as `local_file`.
bool GetUrlToFile(const policy::ServerGate& gate, const char* url, const char* local_file) noexcept;
// POSTs the bytes of `local_file` to `url` and saves the reply as `response_file`.
bool PostFileToUrl(const policy::ServerGate& gate, const char* url, const char* local_file,
                   const char* response_file) noexcept;
// POSTs the bytes of `text` to `url` and saves the reply as `response_file`.
bool PostTextToUrl(const policy::ServerGate& gate, const char* url, const char* text,
                   const char* response_file) noexcept;

}  // namespace talvex::transfer
