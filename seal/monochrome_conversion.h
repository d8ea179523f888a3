#pragma once
// Turns a BMP file image in memory into the 1-bit seal bitmap through the platform's GDI.
#include <windows.h>

#include <cstddef>
#include <memory>

namespace talvex::seal {

// Bytes 14 to 61 of a seal file: the information header and the two colour entries.
struct MonochromeInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[2];
};
static_assert(sizeof(MonochromeInfo) == 48, "the information block is 48 bytes on disk");

struct MonochromeBitmap {
  MonochromeInfo info = {};
  std::unique_ptr<unsigned char[]> pixels;  // info.header.biSizeImage bytes
};

// Checks the picture, draws it into a working bitmap of the display's format and reads it back
// as 1 bit per pixel, with colour 0 set to the ink colour (a COLORREF; bits 24 to 31 ignored).
// Logs its own failures under ChangeToMonochromeBitmap.
bool ConvertToMonochrome(const unsigned char* picture, size_t size, LONG colour,
                         MonochromeBitmap& result) noexcept;

}  // namespace talvex::seal
