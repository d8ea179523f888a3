// Built with SSSE3 enabled (see CMakeLists.txt): nothing here may be called unless the processor
// has it. No inline function of a shared header is used here, so that none built for SSSE3 can be
// picked by the linker for the rest of the program.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "seal/base64_decoding.h"
#include "seal/base64_vector_runs.h"

namespace talvex::seal {

namespace {

const uint32_t kChunk = 16;

// One bit per byte that decoding drops: 7 to 13 and 32.
uint32_t SkippedBytes(__m128i v) {
  const __m128i below = _mm_sub_epi8(v, _mm_set1_epi8(7));
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(below, _mm_set1_epi8(6)), below);
  const __m128i spaces = _mm_cmpeq_epi8(v, _mm_set1_epi8(32));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(controls, spaces)));
}

}  // namespace

uint32_t KeepRunsSsse3(const unsigned char* input, uint32_t length, char* text, uint32_t* kept) {
  uint32_t out = *kept;
  uint32_t i = 0;
  // As the AVX2 step: a dropped byte moves the rest of its chunk down with a second load.
  for (; length - i >= 2 * kChunk; i += kChunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + out), v);
    uint32_t skipped = SkippedBytes(v);
    uint32_t dropped = 0;
    while (skipped != 0) {
      const uint32_t at = Base64LowestBit(skipped);
      skipped &= skipped - 1;
      const __m128i rest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i + at + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text + out + at - dropped), rest);
      ++dropped;
    }
    out += kChunk - dropped;
  }
  *kept = out;
  return i;
}

uint32_t DecodeCleanRunsSsse3(const unsigned char* text, uint32_t length, unsigned char* data, char* copy) {
  // The AVX2 step's classes and shifts, sixteen bytes at a time.
  const __m128i low_classes = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i high_classes = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                             0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i shifts = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i slash = _mm_set1_epi8(0x2F);
  const __m128i gather = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  uint32_t out = 0;
  for (; length - i >= kChunk; i += kChunk, out += kChunk / 4 * 3) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(v, 4), slash);
    const __m128i low = _mm_and_si128(v, slash);
    const __m128i outside = _mm_and_si128(_mm_shuffle_epi8(low_classes, low),
                                          _mm_shuffle_epi8(high_classes, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, zero)) != 0xFFFF) break;
    if (copy != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + i), v);
    const __m128i shift = _mm_shuffle_epi8(shifts, _mm_add_epi8(_mm_cmpeq_epi8(v, slash), high));
    const __m128i values = _mm_add_epi8(v, shift);
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(groups, gather);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(data + out), bytes);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(data + out + 8, &last, sizeof last);
  }
  return i;
}

}  // namespace talvex::seal
