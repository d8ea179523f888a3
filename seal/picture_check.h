#pragma once

#include <cstddef>
#include <cstdint>

namespace talvex::seal {

// Why a picture image cannot be handed to the platform's bitmap support.
enum class PictureFault {
  None,
  TooShort,     // fewer than the 14 + 40 header bytes
  HeaderSize,   // information header under 40 bytes or running past the end
  Width,        // not positive or beyond the side limit
  Height,       // zero or beyond the side limit
  TopDown,      // negative height
  Planes,       // not a single plane
  Format,       // bit depth and compression that the conversion does not draw
  ColourTable,  // colour table or bit masks beyond the end
  PixelRows,    // pixel offset or rows beyond the end
};

// What the drawing step needs from an accepted picture.
struct SourcePicture {
  uint32_t pixel_offset;
  int32_t width;
  int32_t height;
  uint32_t bit_count;
  uint32_t compression;
  uint32_t source_row_size;  // bytes per source row, padded to 4
  uint32_t seal_row_size;    // bytes per 1-bit row, padded to 4
  uint32_t seal_image_size;  // seal_row_size * height
};

struct PictureVerdict {
  PictureFault fault;
  SourcePicture picture;  // meaningful only when fault is None
};

// Larger sides are refused before any size is computed from them.
const int32_t kMaxPictureSide = 16384;

// Checks a whole BMP file image in memory (file header first) so that the
// platform reads nothing outside it. Bottom-up, uncompressed pictures only.
PictureVerdict CheckSourcePicture(const unsigned char* bytes, size_t size);

// Short English reason for a log line.
const char* DescribePictureFault(PictureFault fault);

}  // namespace talvex::seal
