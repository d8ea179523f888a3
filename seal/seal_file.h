#pragma once
// Writing the seal file: the 1-bit bitmap, then the size trailer behind it.
#include <windows.h>

#include "seal/monochrome_conversion.h"

namespace talvex::seal {

// Creates the file anew (truncating what was there): file header, information block, pixels.
bool WriteMonochromeBitmap(const char* fileName, const MonochromeInfo& info,
                           const unsigned char* pixels) noexcept;

// Appends nWidth then nHeight to the existing file.
bool WriteAppendInfo(const char* fileName, LONG nWidth, LONG nHeight) noexcept;

}  // namespace talvex::seal
