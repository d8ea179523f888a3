#pragma once
// The two ways to a seal bitmap file: from a picture file, replaced in place, and from base64 text.
#include <windows.h>

#include "seal/seal_sign.h"

namespace talvex::seal {

// Reads the picture file and writes it back as the 1-bit seal bitmap (no trailer yet).
// A picture that cannot be converted leaves the file untouched.
bool ChangeToMonochromeBitmap(const char* fileName, LONG colour) noexcept;

// Decodes base64 text of a whole BMP file (`length` bytes, up to its terminating zero) and writes
// the seal bitmap at the state's path.
bool DecodeToMonochromeBitmap(const SealState& state, const char* text, size_t length, LONG colour) noexcept;

}  // namespace talvex::seal
