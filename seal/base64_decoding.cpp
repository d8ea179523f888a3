#include "seal/base64_decoding.h"

#include <cstring>

namespace talvex::seal {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

struct DecodingTable {
  unsigned char entries[256];

  DecodingTable() {
    std::memset(entries, kBase64OutsideAlphabet, sizeof entries);
    for (unsigned char i = 0; i < 64; ++i) {
      const unsigned char c = static_cast<unsigned char>(kBase64Alphabet[i]);
      entries[c] = i;
      entries[c | 0x80] = i;
    }
    entries['='] = kBase64Pad;
    entries['=' | 0x80] = kBase64Pad;
  }
};

}  // namespace

const unsigned char* Base64DecodingTable() {
  static const DecodingTable table;
  return table.entries;
}

void JoinBase64Values(unsigned char bytes[3], const unsigned char values[4]) {
  bytes[0] = static_cast<unsigned char>((values[0] << 2) | ((values[1] >> 4) & 0x03));
  bytes[1] = static_cast<unsigned char>((values[1] << 4) | ((values[2] >> 2) & 0x0F));
  bytes[2] = static_cast<unsigned char>((values[2] << 6) | (values[3] & 0x3F));
}

}  // namespace talvex::seal
