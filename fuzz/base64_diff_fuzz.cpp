// The codec's block decoding against its per-group path: the same lengths, the same capacities and
// the same bytes over the whole of both buffers, also when the buffers hold an earlier result; and
// the block decoding at every vector level this processor has, each writing nothing beyond the
// bytes it says it may have written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <string>

#include "seal/base64_block_decoder.h"
#include "seal/base64_codec.h"

namespace {

using talvex::seal::Base64Codec;

// Any subclass takes the per-group path, which stays the reference.
class PerGroupCodec : public Base64Codec {};

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameBytes(const void* a, const void* b, uint32_t size) {
  if (size == 0) return true;
  return a != nullptr && b != nullptr && std::memcmp(a, b, size) == 0;
}

void RequireSame(const Base64Codec& blocks, const Base64Codec& groups) {
  Require(blocks.GetDataLength() == groups.GetDataLength());
  Require(blocks.GetTextLength() == groups.GetTextLength());
  Require(blocks.GetDataCapacity() == groups.GetDataCapacity());
  Require(blocks.GetTextCapacity() == groups.GetTextCapacity());
  Require((blocks.GetData() == nullptr) == (groups.GetData() == nullptr));
  Require((blocks.GetText() == nullptr) == (groups.GetText() == nullptr));
  Require(SameBytes(blocks.GetData(), groups.GetData(), blocks.GetDataCapacity()));
  Require(SameBytes(blocks.GetText(), groups.GetText(), blocks.GetTextCapacity()));
}

const unsigned char kUntouched = 0xA5;
const size_t kLarge = 300000;

bool UntouchedFrom(const std::vector<unsigned char>& buffer, uint32_t from) {
  for (size_t i = from; i < buffer.size(); ++i)
    if (buffer[i] != kUntouched) return false;
  return true;
}

void RequireEveryLevelSame(const char* text, uint32_t length, const Base64Codec& groups) {
  using talvex::seal::Base64VectorLevel;
  const Base64VectorLevel here = talvex::seal::DetectBase64VectorLevel();
  for (Base64VectorLevel level : {Base64VectorLevel::None, Base64VectorLevel::Ssse3, Base64VectorLevel::Avx2}) {
    if (level > here) break;
    std::vector<unsigned char> kept(length + 64, kUntouched);
    std::vector<unsigned char> data(3 * (length / 4) + 3 + 64, kUntouched);
    const talvex::seal::Base64BlockDecoding result = talvex::seal::DecodeBase64Blocks(
        reinterpret_cast<const unsigned char*>(text), length, reinterpret_cast<char*>(kept.data()), data.data(), level);
    Require(result.textLength == groups.GetTextLength());
    Require(result.dataLength == groups.GetDataLength());
    Require(SameBytes(kept.data(), groups.GetText(), result.textLength));
    Require(SameBytes(data.data(), groups.GetData(), result.dataEnd));
    Require(result.textWritten <= length && UntouchedFrom(kept, result.textWritten));
    Require(result.dataWritten <= 3 * (length / 4) + 3 && UntouchedFrom(data, result.dataWritten));
  }
}

}  // namespace

// The first byte says where the input splits into an earlier text and the text under test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  const size_t rest = size - 1;
  const size_t split = rest == 0 ? 0 : (input[0] * rest) / 255;
  const char* earlier = reinterpret_cast<const char*>(input + 1);
  const char* text = earlier + split;
  const uint32_t earlierLength = static_cast<uint32_t>(split);
  const uint32_t textLength = static_cast<uint32_t>(rest - split);

  Base64Codec blocks;
  PerGroupCodec groups;
  blocks.Decode(text, textLength);
  groups.Decode(text, textLength);
  RequireSame(blocks, groups);
  RequireEveryLevelSame(text, textLength, groups);

  // Reused after a longer or shorter earlier decoding, and after an encoding.
  Base64Codec reusedBlocks;
  PerGroupCodec reusedGroups;
  reusedBlocks.Decode(earlier, earlierLength);
  reusedGroups.Decode(earlier, earlierLength);
  RequireSame(reusedBlocks, reusedGroups);
  reusedBlocks.Decode(text, textLength);
  reusedGroups.Decode(text, textLength);
  RequireSame(reusedBlocks, reusedGroups);
  reusedBlocks.Encode(input, static_cast<uint32_t>(size));
  reusedGroups.Encode(input, static_cast<uint32_t>(size));
  reusedBlocks.Decode(earlier, earlierLength);
  reusedGroups.Decode(earlier, earlierLength);
  RequireSame(reusedBlocks, reusedGroups);

  // One run in eight: both texts repeated to many blocks, the earlier one decoded by a codec that
  // has ended, the other by a new codec in the memory it gave back.
  if (textLength != 0 && earlierLength != 0 && input[0] % 8 == 0) {
    std::string largeEarlier, large;
    while (largeEarlier.size() <= kLarge) largeEarlier.append(earlier, earlierLength);
    while (large.size() <= kLarge) large.append(text, textLength);
    {
      Base64Codec ended;
      ended.Decode(largeEarlier.data(), static_cast<uint32_t>(largeEarlier.size()));
    }
    Base64Codec next;
    next.Decode(large.data(), static_cast<uint32_t>(large.size()));
    PerGroupCodec reference;
    reference.Decode(large.data(), static_cast<uint32_t>(large.size()));
    RequireSame(next, reference);
  }
  return 0;
}
