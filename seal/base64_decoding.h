#pragma once
// What the codec's decoding paths share: the table of one value per text byte, and the joining
// of four values into three bytes.

namespace talvex::seal {

const unsigned char kBase64OutsideAlphabet = 254;
const unsigned char kBase64Pad = 255;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built by the compiler, so no decoding can see it half-built.
const unsigned char* Base64DecodingTable();

// Every result cut to eight bits, so only the low six bits of each value count.
void JoinBase64Values(unsigned char bytes[3], const unsigned char values[4]);

}  // namespace talvex::seal
