#include "seal/base64_block_decoder.h"

#include <cstddef>
#include <cstring>

#include "seal/base64_decoding.h"

namespace talvex::seal {
namespace {

// Input decoded per block, so the kept text is still in the cache when its groups are decoded.
const uint32_t kBlock = 16384;

// Each place of a group as its share of the three bytes, laid out in memory as the bytes
// themselves, so that the four shares ORed together are the group's bytes in one word whatever the
// byte order of the machine; the fourth byte flags pads. Only the low six bits of a table value
// reach the bytes: a byte outside the alphabet counts as 62 and a pad in the first or second place
// as 63; a pad in the third or fourth place counts as 0 and is flagged.
const unsigned char kThirdIsPad = 0x80;
const unsigned char kFourthIsPad = 0x40;

uint32_t Word(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char flags) {
  const unsigned char bytes[4] = {b0, b1, b2, flags};
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

struct PlaceTables {
  uint32_t place[4][256];
  uint32_t third_pad;
  uint32_t fourth_pad;

  PlaceTables() : third_pad(Word(0, 0, 0, kThirdIsPad)), fourth_pad(Word(0, 0, 0, kFourthIsPad)) {
    const unsigned char* table = Base64DecodingTable();
    for (int c = 0; c < 256; ++c) {
      const unsigned v = table[c] & 0x3Fu;
      const bool pad = table[c] == kBase64Pad;
      place[0][c] = Word(static_cast<unsigned char>(v << 2), 0, 0, 0);
      place[1][c] = Word(static_cast<unsigned char>(v >> 4), static_cast<unsigned char>(v << 4), 0, 0);
      place[2][c] = pad ? third_pad
                        : Word(0, static_cast<unsigned char>(v >> 2), static_cast<unsigned char>(v << 6), 0);
      place[3][c] = pad ? fourth_pad : Word(0, 0, static_cast<unsigned char>(v), 0);
    }
  }
};

// At namespace scope, built before DllMain runs (from the decoding table, which the compiler
// built): a function-local static would pull the C++ runtime's guard into the DLL.
const PlaceTables g_places;

// Without branches: where the line breaks fall is not predictable.
uint32_t Kept(unsigned char c) {
  return 1u ^ (static_cast<uint32_t>(static_cast<unsigned char>(c - 7) <= 6) | static_cast<uint32_t>(c == 32));
}

// True when some byte of the word is below 33, the only bytes that can be skipped.
bool MayHoldSkipped(size_t word) {
  const size_t ones = ~static_cast<size_t>(0) / 255;
  return ((word - ones * 33) & ~word & (ones * 0x80)) != 0;
}

uint32_t KeepCharacters(const unsigned char* input, uint32_t begin, uint32_t end, char* text,
                        uint32_t kept) {
  uint32_t i = begin;
  for (; end - i >= sizeof(size_t); i += sizeof(size_t)) {
    size_t word;
    std::memcpy(&word, input + i, sizeof word);
    std::memcpy(text + kept, &word, sizeof word);
    if (!MayHoldSkipped(word)) {
      kept += sizeof word;
      continue;
    }
    for (size_t k = 0; k < sizeof word; ++k) {
      const unsigned char c = input[i + k];
      text[kept] = static_cast<char>(c);
      kept += Kept(c);
    }
  }
  for (; i < end; ++i) {
    const unsigned char c = input[i];
    text[kept] = static_cast<char>(c);
    kept += Kept(c);
  }
  return kept;
}

struct VectorSteps {
  uint32_t chunk;
  uint32_t (*keep)(const unsigned char*, uint32_t, char*, uint32_t*);
  uint32_t (*decode)(const unsigned char*, uint32_t, unsigned char*, char*);
};

VectorSteps StepsOf(Base64VectorLevel level) {
  switch (level) {
    case Base64VectorLevel::Avx2:
      return {32, KeepRunsAvx2, DecodeCleanRunsAvx2};
    case Base64VectorLevel::Ssse3:
      return {16, KeepRunsSsse3, DecodeCleanRunsSsse3};
    case Base64VectorLevel::None:
      break;
  }
  return {0, nullptr, nullptr};
}

}  // namespace

Base64BlockDecoding DecodeBase64Blocks(const unsigned char* input, uint32_t length, char* text,
                                       unsigned char* data, Base64VectorLevel level) {
  const PlaceTables& places = g_places;
  const uint32_t(&p0)[256] = places.place[0];
  const uint32_t(&p1)[256] = places.place[1];
  const uint32_t(&p2)[256] = places.place[2];
  const uint32_t(&p3)[256] = places.place[3];
  const uint32_t any_pad = places.third_pad | places.fourth_pad;
  const unsigned char* characters = reinterpret_cast<const unsigned char*>(text);
  const VectorSteps vector = StepsOf(level);

  Base64BlockDecoding result;
  uint32_t kept = 0;
  uint32_t decoded = 0;  // characters of the text already decoded
  uint32_t out = 0;
  uint32_t end = 0;
  // Where a vector step that found a chunk it cannot take is tried again: the scalar steps take at
  // least that chunk first.
  uint32_t vector_from = 0;
  for (uint32_t begin = 0; begin < length;) {
    const uint32_t stop = length - begin > kBlock ? begin + kBlock : length;
    if (vector.decode != nullptr && data != nullptr && kept == decoded) {
      // Text without line breaks is kept and decoded in one pass while it holds nothing else.
      const uint32_t taken = vector.decode(input + begin, stop - begin, data + out, text + kept);
      begin += taken;
      kept += taken;
      decoded += taken;
      out += taken / 4 * 3;
      if (taken != 0) end = out;
    }
    if (vector.keep != nullptr) begin += vector.keep(input + begin, stop - begin, text, &kept);
    kept = KeepCharacters(input, begin, stop, text, kept);
    begin = stop;
    if (data == nullptr) continue;
    while (kept - decoded >= 4) {
      if (vector.decode != nullptr && decoded >= vector_from && kept - decoded >= vector.chunk) {
        const uint32_t taken = vector.decode(characters + decoded, kept - decoded, data + out, nullptr);
        if (taken != 0) {
          decoded += taken;
          out += taken / 4 * 3;
          end = out;
          continue;
        }
        vector_from = decoded + vector.chunk;
      }
      // Four groups at a time while none holds a pad, so that where the next bytes go never
      // waits for the table look-ups of the last group.
      if (kept - decoded >= 16) {
        const unsigned char* c = characters + decoded;
        const uint32_t w0 = p0[c[0]] | p1[c[1]] | p2[c[2]] | p3[c[3]];
        const uint32_t w1 = p0[c[4]] | p1[c[5]] | p2[c[6]] | p3[c[7]];
        const uint32_t w2 = p0[c[8]] | p1[c[9]] | p2[c[10]] | p3[c[11]];
        const uint32_t w3 = p0[c[12]] | p1[c[13]] | p2[c[14]] | p3[c[15]];
        if (((w0 | w1 | w2 | w3) & any_pad) == 0) {
          // Four bytes stored, three meant: the next store or the final clearing overwrites the
          // fourth.
          std::memcpy(data + out, &w0, sizeof w0);
          std::memcpy(data + out + 3, &w1, sizeof w1);
          std::memcpy(data + out + 6, &w2, sizeof w2);
          std::memcpy(data + out + 9, &w3, sizeof w3);
          out += 12;
          end = out;
          decoded += 16;
          continue;
        }
      }
      const unsigned char* c = characters + decoded;
      const uint32_t word = p0[c[0]] | p1[c[1]] | p2[c[2]] | p3[c[3]];
      std::memcpy(data + out, &word, sizeof word);
      end = out + 3;
      // Two trailing pads carry one byte, one trailing pad two, anything else three.
      const uint32_t fourth = (word & places.fourth_pad) != 0;
      const uint32_t third = (word & places.third_pad) != 0;
      out += 3 - fourth - (third & fourth);
      decoded += 4;
    }
  }
  result.textLength = kept;
  // Every store of the text lands at most 32 bytes beyond the characters kept so far.
  result.textWritten = length - kept > 32 ? kept + 32 : length;
  if (data == nullptr) return result;

  const uint32_t left = kept - decoded;
  if (left != 0) {
    // The short final group: every pad counts as 0 and the missing values are 0.
    const unsigned char* table = Base64DecodingTable();
    unsigned char values[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < left; ++i) {
      const unsigned char value = table[characters[decoded + i]];
      values[i] = value == kBase64Pad ? 0 : value;
    }
    JoinBase64Values(data + out, values);
    end = out + 3;
    out += left - 1;
  }
  result.dataLength = out;
  result.dataEnd = end;
  // Every store of the data lands at most four bytes beyond the bytes carried so far.
  const uint32_t data_size = 3 * (length / 4) + 3;
  result.dataWritten = data_size - out > 4 ? out + 4 : data_size;
  return result;
}

}  // namespace talvex::seal
