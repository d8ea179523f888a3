#pragma once
// The vector steps of the block decoder: whole chunks of 16 (SSSE3) or 32 (AVX2) bytes at a time,
// stopping at the first chunk they cannot take, which the scalar steps then take byte by byte.
// Each lives in a file of its own, built with its instruction set; only the processor's features,
// as DetectBase64VectorLevel reports them, decide whether one may be called.
#include <cstdint>

namespace talvex::seal {

enum class Base64VectorLevel { None, Ssse3, Avx2 };

Base64VectorLevel DetectBase64VectorLevel();

// Copies chunks of `input` to `text` less the bytes 7-13 and 32 while that leaves every chunk whole
// or cut by a few such bytes; returns the input bytes taken. Reads at most `length` bytes, writes
// at most `length` bytes and never beyond the returned kept count plus 32. `*kept` counts the
// characters written so far and grows by those kept.
uint32_t KeepRunsSsse3(const unsigned char* input, uint32_t length, char* text, uint32_t* kept);
uint32_t KeepRunsAvx2(const unsigned char* input, uint32_t length, char* text, uint32_t* kept);

// Decodes chunks of the 64 alphabet characters themselves (no pad, no top bit, nothing outside),
// four characters to three bytes, until a chunk holds anything else; returns the characters
// decoded. Writes exactly three bytes for every four characters decoded and, unless `copy` is
// null, the characters decoded to `copy`.
uint32_t DecodeCleanRunsSsse3(const unsigned char* text, uint32_t length, unsigned char* data, char* copy);
uint32_t DecodeCleanRunsAvx2(const unsigned char* text, uint32_t length, unsigned char* data, char* copy);

}  // namespace talvex::seal
