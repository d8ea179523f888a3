#pragma once
// The library's own product version, the text that marks a completed template setup.
#include <cstddef>

namespace talvex::setup {

// Size of the caller's buffer for the version text, terminator included.
const std::size_t kVersionTextSize = 128;

// Reads "ProductVersion" from the version block of this library's file (not the host process's)
// through the block's first translation pair. A text that would not fit the buffer is refused.
bool GetProductVersion(char (&version)[kVersionTextSize]) noexcept;

}  // namespace talvex::setup
