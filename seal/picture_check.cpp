#include "seal/picture_check.h"

namespace talvex::seal {

namespace {

const size_t kFileHeaderSize = 14;
const uint32_t kInfoHeaderSize = 40;
const uint32_t kRgb = 0;
const uint32_t kBitFields = 3;
const uint64_t kBitFieldMasksSize = 12;

uint32_t ReadUint32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadInt32(const unsigned char* p) {
  const uint32_t value = ReadUint32(p);
  return value <= INT32_MAX ? static_cast<int32_t>(value) : -static_cast<int32_t>(~value) - 1;
}

uint16_t ReadUint16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Row sizes round bits up to whole 32-bit words.
uint64_t RowSize(uint64_t width, uint64_t bitCount) { return (width * bitCount + 31) / 32 * 4; }

bool IsDrawableFormat(uint32_t bitCount, uint32_t compression) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      return compression == kRgb;
    case 16:
    case 32:
      return compression == kRgb || compression == kBitFields;
    default:
      return false;
  }
}

// Bytes that the platform may read after the information header: the bit
// masks of a bit-field picture, then as many colour entries as the header
// announces (or the full palette of a paletted picture that announces none).
uint64_t ColourTableSize(uint32_t bitCount, uint32_t compression, uint32_t coloursUsed) {
  uint64_t entries = coloursUsed;
  if (entries == 0 && bitCount <= 8) entries = uint64_t(1) << bitCount;
  const uint64_t masks = compression == kBitFields ? kBitFieldMasksSize : 0;
  return masks + 4 * entries;
}

PictureVerdict Refuse(PictureFault fault) {
  PictureVerdict verdict = {};
  verdict.fault = fault;
  return verdict;
}

}  // namespace

PictureVerdict CheckSourcePicture(const unsigned char* bytes, size_t size) {
  if (bytes == nullptr || size < kFileHeaderSize + kInfoHeaderSize)
    return Refuse(PictureFault::TooShort);

  const unsigned char* info = bytes + kFileHeaderSize;
  const uint32_t headerSize = ReadUint32(info);
  const uint64_t headerEnd = kFileHeaderSize + static_cast<uint64_t>(headerSize);
  if (headerSize < kInfoHeaderSize || headerEnd > size) return Refuse(PictureFault::HeaderSize);

  const int32_t width = ReadInt32(info + 4);
  const int32_t height = ReadInt32(info + 8);
  const uint16_t planes = ReadUint16(info + 12);
  const uint16_t bitCount = ReadUint16(info + 14);
  const uint32_t compression = ReadUint32(info + 16);
  const uint32_t coloursUsed = ReadUint32(info + 32);

  if (width <= 0 || width > kMaxPictureSide) return Refuse(PictureFault::Width);
  if (height < 0) return Refuse(PictureFault::TopDown);
  if (height == 0 || height > kMaxPictureSide) return Refuse(PictureFault::Height);
  if (planes != 1) return Refuse(PictureFault::Planes);
  if (!IsDrawableFormat(bitCount, compression)) return Refuse(PictureFault::Format);

  if (headerEnd + ColourTableSize(bitCount, compression, coloursUsed) > size)
    return Refuse(PictureFault::ColourTable);

  // Sides are bounded, so none of these products can overflow 64 bits.
  const uint32_t pixelOffset = ReadUint32(bytes + 10);
  const uint64_t sourceRowSize = RowSize(static_cast<uint64_t>(width), bitCount);
  const uint64_t pixelEnd = pixelOffset + sourceRowSize * static_cast<uint64_t>(height);
  if (pixelEnd > size) return Refuse(PictureFault::PixelRows);

  PictureVerdict verdict = {};
  verdict.fault = PictureFault::None;
  SourcePicture& picture = verdict.picture;
  picture.pixel_offset = pixelOffset;
  picture.width = width;
  picture.height = height;
  picture.bit_count = bitCount;
  picture.compression = compression;
  picture.source_row_size = static_cast<uint32_t>(sourceRowSize);
  picture.seal_row_size = static_cast<uint32_t>(RowSize(static_cast<uint64_t>(width), 1));
  picture.seal_image_size = picture.seal_row_size * static_cast<uint32_t>(height);
  return verdict;
}

const char* DescribePictureFault(PictureFault fault) {
  switch (fault) {
    case PictureFault::None:
      return "none";
    case PictureFault::TooShort:
      return "shorter than its headers";
    case PictureFault::HeaderSize:
      return "information header size";
    case PictureFault::Width:
      return "width";
    case PictureFault::Height:
      return "height";
    case PictureFault::TopDown:
      return "top-down rows";
    case PictureFault::Planes:
      return "planes";
    case PictureFault::Format:
      return "bit depth or compression";
    case PictureFault::ColourTable:
      return "colour table beyond the end";
    case PictureFault::PixelRows:
      return "pixel rows beyond the end";
  }
  return "unknown";
}

}  // namespace talvex::seal
