#include "seal/base64_codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "seal/base64_block_decoder.h"
#include "seal/base64_decoding.h"
#include "seal/base64_spare_buffers.h"

namespace talvex::seal {

namespace {

const uint32_t kBufferStep = 4096;

// Chosen once, before DllMain runs, like the tables: a function-local static would pull the C++
// runtime's guard into the DLL.
const Base64VectorLevel g_vector_level = DetectBase64VectorLevel();

// A failed allocation leaves no buffer and capacity 0; the operations then
// see a buffer smaller than they need and produce an empty result instead of
// writing past it. The contents are not kept: the old buffer is kept for a later codec, and the
// new one is such a kept buffer or memory that is all zero.
template <typename Buffer>
void GrowBuffer(Buffer& buffer, uint32_t& capacity, uint32_t& dirty, uint32_t size) {
  if (capacity >= size) return;
  KeepSpareBuffer(buffer.release(), capacity, dirty);
  capacity = 0;
  dirty = 0;
  const uint64_t grown = ((static_cast<uint64_t>(size) / kBufferStep) + 1) * kBufferStep;
  if (grown > UINT32_MAX) return;
  const SpareBuffer spare = TakeSpareBuffer(static_cast<uint32_t>(grown));
  buffer.reset(static_cast<typename Buffer::pointer>(
      spare.bytes != nullptr ? spare.bytes : std::calloc(static_cast<size_t>(grown), 1)));
  if (!buffer) return;
  capacity = static_cast<uint32_t>(grown);
  dirty = spare.dirty;
}

// Zero from `from` on; only what may not be zero yet is written.
template <typename Buffer>
void ClearFrom(Buffer& buffer, uint32_t& dirty, uint32_t from) {
  if (from >= dirty) return;
  std::memset(buffer.get() + from, 0, dirty - from);
  dirty = from;
}

// What the operation then writes is not followed: the whole capacity counts as written.
template <typename Buffer>
void PrepareBuffer(Buffer& buffer, uint32_t& capacity, uint32_t& dirty, uint32_t& length, uint32_t size) {
  GrowBuffer(buffer, capacity, dirty, size);
  ClearFrom(buffer, dirty, 0);
  dirty = capacity;
  length = 0;
}

bool Overlaps(const void* input, uint32_t length, const void* buffer, uint32_t capacity) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(input);
  const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
  return buffer != nullptr && length != 0 && a < b + capacity && b < a + length;
}

}  // namespace

void Base64Codec::FreeBuffer::operator()(void* buffer) const { std::free(buffer); }

// The text first, which a later decoding also takes first: the text buffer is written in full, so
// the data buffer gets the buffer with the least to clear.
Base64Codec::~Base64Codec() {
  KeepSpareBuffer(text_.release(), textCapacity_, textDirty_);
  KeepSpareBuffer(data_.release(), dataCapacity_, dataDirty_);
}

void Base64Codec::EncodeString(const char* text) {
  if (text == nullptr) return;
  Encode(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(std::strlen(text)));
}

void Base64Codec::Encode(const unsigned char* data, uint32_t length) {
  if (data == nullptr) length = 0;
  LoadData(data, length);
  const uint64_t asked = 2 * static_cast<uint64_t>(length);
  PrepareTextBuffer(asked > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(asked));

  const uint64_t needed = 4 * ((static_cast<uint64_t>(length) + 2) / 3) + 1;
  if (dataLength_ != length || textCapacity_ < needed) return;

  Base64Group group;
  uint32_t position = 0;
  for (; length - position >= 3; position += 3) {
    std::memcpy(group.values, data_.get() + position, 3);
    group.values[3] = 0;
    group.count = 3;
    EncodeGroup(group, text_.get() + textLength_);
    textLength_ += 4;
  }
  const uint32_t left = length - position;
  if (left != 0) {
    std::memset(&group, 0, sizeof group);
    std::memcpy(group.values, data_.get() + position, left);
    group.count = static_cast<unsigned char>(left);
    EncodeGroup(group, text_.get() + textLength_);
    textLength_ += 4;
  }
}

void Base64Codec::DecodeString(const char* text) {
  if (text == nullptr) return;
  Decode(text, static_cast<uint32_t>(std::strlen(text)));
}

void Base64Codec::Decode(const char* text, uint32_t length) {
  const unsigned char* table = Base64DecodingTable();
  if (text == nullptr) length = 0;
  if (TakesBlockPath(text, length)) {
    DecodeByBlocks(text, length);
    return;
  }
  LoadText(text, length);
  PrepareDataBuffer(length);

  // Every group, the short final one too, writes three bytes at the end of the data.
  const uint32_t filtered = textLength_;
  const uint64_t needed = 3 * (static_cast<uint64_t>(filtered) / 4) + 3;
  if (filtered == 0 || dataCapacity_ < needed) return;

  const unsigned char* characters = reinterpret_cast<const unsigned char*>(text_.get());
  Base64Group group;
  uint32_t position = 0;
  for (; filtered - position >= 4; position += 4) {
    for (int i = 0; i < 4; ++i) group.values[i] = table[characters[position + i]];
    group.count = 4;
    const bool thirdPad = group.values[2] == kBase64Pad;
    const bool fourthPad = group.values[3] == kBase64Pad;
    if (thirdPad) group.values[2] = 0;
    if (fourthPad) group.values[3] = 0;
    DecodeGroup(group, data_.get() + dataLength_);
    dataLength_ += (thirdPad && fourthPad) ? 1 : (fourthPad ? 2 : 3);
  }
  const uint32_t left = filtered - position;
  if (left != 0) {
    std::memset(&group, 0, sizeof group);
    for (uint32_t i = 0; i < left; ++i) {
      const unsigned char value = table[characters[position + i]];
      group.values[i] = value == kBase64Pad ? 0 : value;
    }
    group.count = static_cast<unsigned char>(left);
    DecodeGroup(group, data_.get() + dataLength_);
    dataLength_ += left - 1;
  }
}

bool Base64Codec::TakesBlockPath(const char* text, uint32_t length) const {
  // A subclass may have changed any step the per-group path calls; so may an input that lies in
  // the codec's own buffers, which that path clears before it reads them.
  return typeid(*this) == typeid(Base64Codec) && !Overlaps(text, length, text_.get(), textCapacity_) &&
         !Overlaps(text, length, data_.get(), dataCapacity_);
}

void Base64Codec::DecodeByBlocks(const char* text, uint32_t length) {
  // The same allocations in the same order as the per-group path, but only what the result does
  // not overwrite is cleared, and of that only what is not zero already.
  GrowBuffer(text_, textCapacity_, textDirty_, length);
  GrowBuffer(data_, dataCapacity_, dataDirty_, length);
  textLength_ = 0;
  dataLength_ = 0;
  if (textCapacity_ < length) {
    ClearFrom(text_, textDirty_, 0);
    ClearFrom(data_, dataDirty_, 0);
    return;
  }
  const bool decodes = data_ && dataCapacity_ >= 3 * (static_cast<uint64_t>(length) / 4) + 3;
  const Base64BlockDecoding result =
      DecodeBase64Blocks(reinterpret_cast<const unsigned char*>(text), length, text_.get(),
                         decodes ? data_.get() : nullptr, g_vector_level);
  textLength_ = result.textLength;
  dataLength_ = result.dataLength;
  if (textDirty_ < result.textWritten) textDirty_ = result.textWritten;
  if (dataDirty_ < result.dataWritten) dataDirty_ = result.dataWritten;
  ClearFrom(text_, textDirty_, textLength_);
  ClearFrom(data_, dataDirty_, result.dataEnd);
}

const unsigned char* Base64Codec::GetData() const { return data_.get(); }

const char* Base64Codec::GetText() const { return text_.get(); }

uint32_t Base64Codec::GetDataLength() const { return dataLength_; }

uint32_t Base64Codec::GetTextLength() const { return textLength_; }

void Base64Codec::PrepareTextBuffer(uint32_t size) {
  PrepareBuffer(text_, textCapacity_, textDirty_, textLength_, size);
}

void Base64Codec::PrepareDataBuffer(uint32_t size) {
  PrepareBuffer(data_, dataCapacity_, dataDirty_, dataLength_, size);
}

void Base64Codec::LoadText(const char* text, uint32_t length) {
  PrepareTextBuffer(length);
  if (textCapacity_ < length) return;
  for (uint32_t i = 0; i < length; ++i) {
    if (!IsSkippedCharacter(static_cast<unsigned char>(text[i]))) text_[textLength_++] = text[i];
  }
}

void Base64Codec::LoadData(const unsigned char* data, uint32_t length) {
  PrepareDataBuffer(length);
  if (dataCapacity_ < length || length == 0) return;
  std::memcpy(data_.get(), data, length);
  dataLength_ = length;
}

void Base64Codec::EncodeGroup(const Base64Group& group, char characters[4]) const {
  unsigned char values[4];
  SplitGroup(values, group.values);
  for (int i = 0; i < 4; ++i) characters[i] = kBase64Alphabet[values[i]];
  if (group.count == 1) characters[2] = '=';
  if (group.count <= 2) characters[3] = '=';
}

void Base64Codec::DecodeGroup(const Base64Group& group, unsigned char bytes[3]) const {
  JoinGroup(bytes, group.values);
}

void Base64Codec::SplitGroup(unsigned char values[4], const unsigned char bytes[3]) const {
  values[0] = static_cast<unsigned char>(bytes[0] >> 2);
  values[1] = static_cast<unsigned char>(((bytes[0] << 4) & 0x3F) | (bytes[1] >> 4));
  values[2] = static_cast<unsigned char>(((bytes[1] << 2) & 0x3F) | (bytes[2] >> 6));
  values[3] = static_cast<unsigned char>(bytes[2] & 0x3F);
}

void Base64Codec::JoinGroup(unsigned char bytes[3], const unsigned char values[4]) const {
  JoinBase64Values(bytes, values);
}

bool Base64Codec::IsSkippedCharacter(unsigned char character) const {
  return (character >= 7 && character <= 13) || character == 32;
}

}  // namespace talvex::seal
