// Checks arbitrary bytes as a picture; for an accepted one, reads every byte
// that the platform's bitmap support would read, so that ASan catches a check
// that lets a read past the end through.
#include <cstdint>
#include <cstdlib>

#include "seal/picture_check.h"

namespace {

using namespace talvex::seal;

void Require(bool condition) {
  if (!condition) std::abort();
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

volatile uint32_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const PictureVerdict verdict = CheckSourcePicture(input, size);
  if (verdict.fault != PictureFault::None) return 0;
  const SourcePicture& picture = verdict.picture;
  Require(picture.width > 0 && picture.width <= kMaxPictureSide);
  Require(picture.height > 0 && picture.height <= kMaxPictureSide);
  Require(picture.seal_row_size % 4 == 0 && picture.seal_row_size * 8 >= uint32_t(picture.width));
  Require(picture.seal_image_size == picture.seal_row_size * uint32_t(picture.height));

  // Recomputed here from the raw header rather than taken from the verdict.
  const uint8_t* info = input + 14;
  const uint32_t headerSize = Le32(info);
  const uint32_t bitCount = info[14] | (info[15] << 8);
  const uint32_t compression = Le32(info + 16);
  const uint32_t coloursUsed = Le32(info + 32);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < headerSize; ++i) sum += info[i];

  const uint8_t* table = info + headerSize;
  if (compression == 3) {
    for (int i = 0; i < 12; ++i) sum += table[i];
    table += 12;
  }
  const uint64_t entries = coloursUsed ? coloursUsed : (bitCount <= 8 ? (1u << bitCount) : 0);
  for (uint64_t i = 0; i < 4 * entries; ++i) sum += table[i];

  const uint64_t stride = (uint64_t(picture.width) * bitCount + 31) / 32 * 4;
  const uint8_t* pixels = input + Le32(input + 10);
  for (int32_t row = 0; row < picture.height; ++row)
    for (uint64_t i = 0; i < stride; ++i) sum += pixels[row * stride + i];
  g_sink = sum;
  return 0;
}
