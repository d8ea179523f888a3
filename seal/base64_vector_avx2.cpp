// Built with AVX2 enabled (see CMakeLists.txt): nothing here may be called unless the processor
// has it. No inline function of a shared header is used here, so that none built for AVX2 can be
// picked by the linker for the rest of the program.
#include <immintrin.h>

#include <cstdint>

#include "seal/base64_decoding.h"
#include "seal/base64_vector_runs.h"

namespace talvex::seal {

namespace {

const uint32_t kChunk = 32;

// One bit per byte that decoding drops: 7 to 13 and 32.
uint32_t SkippedBytes(__m256i v) {
  const __m256i below = _mm256_sub_epi8(v, _mm256_set1_epi8(7));
  const __m256i controls = _mm256_cmpeq_epi8(_mm256_min_epu8(below, _mm256_set1_epi8(6)), below);
  const __m256i spaces = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(32));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(controls, spaces)));
}

}  // namespace

uint32_t KeepRunsAvx2(const unsigned char* input, uint32_t length, char* text, uint32_t* kept) {
  uint32_t out = *kept;
  uint32_t i = 0;
  // A dropped byte moves the rest of its chunk down by one: a second load from just behind it,
  // which may reach into the next chunk, hence the two chunks of room.
  for (; length - i >= 2 * kChunk; i += kChunk) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + out), v);
    uint32_t skipped = SkippedBytes(v);
    uint32_t dropped = 0;
    while (skipped != 0) {
      const uint32_t at = Base64LowestBit(skipped);
      skipped &= skipped - 1;
      const __m256i rest = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + i + at + 1));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + out + at - dropped), rest);
      ++dropped;
    }
    out += kChunk - dropped;
  }
  *kept = out;
  return i;
}

uint32_t DecodeCleanRunsAvx2(const unsigned char* text, uint32_t length, unsigned char* data, char* copy) {
  // Each byte's class by its low and its high four bits: a byte is one of the 64 characters when
  // the two classes share no bit. Then the amount that turns each character into its value.
  const __m256i low_classes = _mm256_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i high_classes = _mm256_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slash = _mm256_set1_epi8(0x2F);  // also the mask of the four bits pshufb reads
  const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                          2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  uint32_t i = 0;
  uint32_t out = 0;
  for (; length - i >= kChunk; i += kChunk, out += kChunk / 4 * 3) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(v, 4), slash);
    const __m256i low = _mm256_and_si256(v, slash);
    const __m256i outside = _mm256_and_si256(_mm256_shuffle_epi8(low_classes, low),
                                             _mm256_shuffle_epi8(high_classes, high));
    if (!_mm256_testz_si256(outside, outside)) break;
    if (copy != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + i), v);
    const __m256i shift = _mm256_shuffle_epi8(shifts, _mm256_add_epi8(_mm256_cmpeq_epi8(v, slash), high));
    const __m256i values = _mm256_add_epi8(v, shift);
    // Pairs of six-bit values into twelve bits, pairs of those into 24, then the three bytes of
    // each group side by side.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, gather), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(data + out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return i;
}

}  // namespace talvex::seal
