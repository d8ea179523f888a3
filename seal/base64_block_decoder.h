#pragma once
// Base64Codec's decoding done in one pass over blocks of the input, for plain codec objects.
#include <cstdint>

namespace talvex::seal {

struct Base64BlockDecoding {
  uint32_t textLength = 0;  // characters kept in the text
  uint32_t dataLength = 0;  // bytes the groups carry
  uint32_t dataEnd = 0;     // end of the bytes the groups meant to write, three each
};

// Copies `input` less the bytes 7-13 and 32 into `text` and decodes the kept characters into
// `data` exactly as the codec's per-group path does (the same values for pads and for bytes
// outside the alphabet, the same short final group). `data` may be null: then only the text is
// kept. `text` must hold `length` bytes and `data` 3 * (length / 4) + 3. Bytes of `text` beyond
// its kept characters and of `data` from `dataEnd` on may have been written and must be cleared.
Base64BlockDecoding DecodeBase64Blocks(const unsigned char* input, uint32_t length, char* text,
                                       unsigned char* data);

}  // namespace talvex::seal
