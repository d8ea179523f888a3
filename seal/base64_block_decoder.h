#pragma once
// Base64Codec's decoding done in one pass over blocks of the input, for plain codec objects.
#include <cstdint>

#include "seal/base64_vector_runs.h"

namespace talvex::seal {

struct Base64BlockDecoding {
  uint32_t textLength = 0;   // characters kept in the text
  uint32_t dataLength = 0;   // bytes the groups carry
  uint32_t dataEnd = 0;      // end of the bytes the groups meant to write, three each
  uint32_t textWritten = 0;  // bytes of `text` that may have been written
  uint32_t dataWritten = 0;  // bytes of `data` that may have been written
};

// Copies `input` less the bytes 7-13 and 32 into `text` and decodes the kept characters into
// `data` exactly as the codec's per-group path does (the same values for pads and for bytes
// outside the alphabet, the same short final group), with the vector steps of `level` where the
// text allows them. `data` may be null: then only the text is kept. `text` must hold `length`
// bytes and `data` 3 * (length / 4) + 3. Bytes of `text` from `textLength` to `textWritten` and
// of `data` from `dataEnd` to `dataWritten` may have been written and must be cleared; nothing
// beyond them is touched.
Base64BlockDecoding DecodeBase64Blocks(const unsigned char* input, uint32_t length, char* text,
                                       unsigned char* data, Base64VectorLevel level);

}  // namespace talvex::seal
