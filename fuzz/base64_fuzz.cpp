// Decodes arbitrary text and round-trips arbitrary data through one codec.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "seal/base64_codec.h"

namespace {

using namespace talvex::seal;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireBufferRule(const Base64Codec& codec) {
  Require(codec.GetDataCapacity() % 4096 == 0);
  Require(codec.GetTextCapacity() % 4096 == 0);
  Require(codec.GetDataLength() <= codec.GetDataCapacity());
  Require(codec.GetTextLength() <= codec.GetTextCapacity());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > 1 << 20) return 0;
  const uint32_t length = static_cast<uint32_t>(size);
  Base64Codec codec;

  codec.Decode(reinterpret_cast<const char*>(input), length);
  RequireBufferRule(codec);
  Require(codec.GetDataLength() <= length);
  // Whatever the text, a decoding of it with its skipped characters
  // already removed gives the same bytes.
  std::vector<char> filtered;
  for (size_t i = 0; i < size; ++i)
    if (!codec.IsSkippedCharacter(input[i])) filtered.push_back(static_cast<char>(input[i]));
  const std::vector<unsigned char> first(codec.GetData(), codec.GetData() + codec.GetDataLength());
  Base64Codec other;
  other.Decode(filtered.data(), static_cast<uint32_t>(filtered.size()));
  Require(other.GetDataLength() == first.size());
  Require(first.empty() || std::memcmp(other.GetData(), first.data(), first.size()) == 0);

  // The same codec, reused: encoding then decoding gives the input back.
  codec.Encode(input, length);
  RequireBufferRule(codec);
  Require(codec.GetTextLength() == 4 * ((length + 2) / 3));
  Require(length == 0 || codec.GetText()[codec.GetTextLength()] == '\0');
  const std::vector<char> text(codec.GetText(), codec.GetText() + codec.GetTextLength());
  codec.Decode(text.data(), static_cast<uint32_t>(text.size()));
  Require(codec.GetDataLength() == length);
  Require(length == 0 || std::memcmp(codec.GetData(), input, length) == 0);
  return 0;
}
