#include "seal/base64_decoding.h"

namespace talvex::seal {

namespace {

struct DecodingTable {
  unsigned char entries[256];
};

constexpr DecodingTable MakeDecodingTable() {
  DecodingTable table{};
  for (unsigned char& entry : table.entries) entry = kBase64OutsideAlphabet;
  for (unsigned char i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(kBase64Alphabet[i]);
    table.entries[c] = i;
    table.entries[c | 0x80] = i;
  }
  constexpr unsigned char pad = '=';
  table.entries[pad] = kBase64Pad;
  table.entries[pad | 0x80] = kBase64Pad;
  return table;
}

// Built by the compiler: no thread sees it half-built, and the DLL needs no run-time guard for it.
constexpr DecodingTable kDecodingTable = MakeDecodingTable();

}  // namespace

const unsigned char* Base64DecodingTable() { return kDecodingTable.entries; }

uint32_t Base64LowestBit(uint32_t mask) {
  static const unsigned char kPositions[32] = {0,  1,  28, 2,  29, 14, 24, 3, 30, 22, 20,
                                               15, 25, 17, 4,  8,  31, 27, 13, 23, 21, 19,
                                               16, 7,  26, 12, 18, 6,  11, 5,  10, 9};
  return kPositions[((mask & (0u - mask)) * 0x077CB531u) >> 27];
}

void JoinBase64Values(unsigned char bytes[3], const unsigned char values[4]) {
  bytes[0] = static_cast<unsigned char>((values[0] << 2) | ((values[1] >> 4) & 0x03));
  bytes[1] = static_cast<unsigned char>((values[1] << 4) | ((values[2] >> 2) & 0x0F));
  bytes[2] = static_cast<unsigned char>((values[2] << 6) | (values[3] & 0x3F));
}

}  // namespace talvex::seal
