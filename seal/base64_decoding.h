#pragma once
// What the codec's decoding paths share: the table of one value per text byte, the joining of
// four values into three bytes, and finding the lowest bit of a mask.

#include <cstdint>

namespace talvex::seal {

const unsigned char kBase64OutsideAlphabet = 254;
const unsigned char kBase64Pad = 255;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built by the compiler, so no decoding can see it half-built.
const unsigned char* Base64DecodingTable();

// The place of the lowest bit set in a mask that is not 0, without a processor instruction for it
// (AVX2 does not bring one).
uint32_t Base64LowestBit(uint32_t mask);

// Every result cut to eight bits, so only the low six bits of each value count.
void JoinBase64Values(unsigned char bytes[3], const unsigned char values[4]);

}  // namespace talvex::seal
