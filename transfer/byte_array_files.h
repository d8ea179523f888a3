#pragma once
// Byte arrays (VT_ARRAY|VT_UI1 variants) to and from files and texts, for the HTTP exchange.
#include <windows.h>
#include <oleauto.h>

namespace talvex::transfer {

// Creates `file_name` anew holding exactly the array's bytes; the array stays the caller's.
bool SaveDataFile(const char* file_name, const VARIANT& data) noexcept;

// Reads a whole file of 1 byte to 32 MiB into a new array stored in `out`, which must be empty
// and stays empty on failure. The caller frees the array.
bool OpenDataFile(const char* file_name, VARIANT* out) noexcept;

// The text's bytes, without the terminating zero, as a new array in `out` (same rules as above).
bool SetDataInfo(const char* text, VARIANT* out) noexcept;

// The largest file OpenDataFile reads.
const DWORD kMaxDataFileSize = 0x2000000;

}  // namespace talvex::transfer
