#include "seal/base64_codec.h"

#include <cstring>
#include <new>

namespace talvex::seal {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const unsigned char kOutsideAlphabet = 254;
const unsigned char kPad = 255;
const uint32_t kBufferStep = 4096;

struct DecodingTable {
  unsigned char entries[256];
};

constexpr DecodingTable MakeDecodingTable() {
  DecodingTable table{};
  for (unsigned char& entry : table.entries) entry = kOutsideAlphabet;
  for (unsigned char i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(kAlphabet[i]);
    table.entries[c] = i;
    table.entries[c | 0x80] = i;
  }
  table.entries['='] = kPad;
  table.entries['=' | 0x80] = kPad;
  return table;
}

// Built by the compiler: no thread sees it half-built, and the DLL needs no run-time guard for it.
constexpr DecodingTable kDecodingTable = MakeDecodingTable();

// A failed allocation leaves no buffer and capacity 0; the operations then
// see a buffer smaller than they need and produce an empty result instead of
// writing past it.
template <typename T>
void PrepareBuffer(std::unique_ptr<T[]>& buffer, uint32_t& capacity, uint32_t& length,
                   uint32_t size) {
  if (capacity < size) {
    buffer.reset();
    capacity = 0;
    const uint64_t grown = ((static_cast<uint64_t>(size) / kBufferStep) + 1) * kBufferStep;
    if (grown <= UINT32_MAX) {
      buffer.reset(new (std::nothrow) T[static_cast<size_t>(grown)]);
      if (buffer) capacity = static_cast<uint32_t>(grown);
    }
  }
  if (capacity != 0) std::memset(buffer.get(), 0, capacity);
  length = 0;
}

}  // namespace

Base64Codec::~Base64Codec() = default;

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
  const unsigned char* table = kDecodingTable.entries;
  if (text == nullptr) length = 0;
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
    const bool thirdPad = group.values[2] == kPad;
    const bool fourthPad = group.values[3] == kPad;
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
      group.values[i] = value == kPad ? 0 : value;
    }
    group.count = static_cast<unsigned char>(left);
    DecodeGroup(group, data_.get() + dataLength_);
    dataLength_ += left - 1;
  }
}

const unsigned char* Base64Codec::GetData() const { return data_.get(); }

const char* Base64Codec::GetText() const { return text_.get(); }

uint32_t Base64Codec::GetDataLength() const { return dataLength_; }

uint32_t Base64Codec::GetTextLength() const { return textLength_; }

void Base64Codec::PrepareTextBuffer(uint32_t size) {
  PrepareBuffer(text_, textCapacity_, textLength_, size);
}

void Base64Codec::PrepareDataBuffer(uint32_t size) {
  PrepareBuffer(data_, dataCapacity_, dataLength_, size);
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
  for (int i = 0; i < 4; ++i) characters[i] = kAlphabet[values[i]];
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
  bytes[0] = static_cast<unsigned char>((values[0] << 2) | ((values[1] >> 4) & 0x03));
  bytes[1] = static_cast<unsigned char>((values[1] << 4) | ((values[2] >> 2) & 0x0F));
  bytes[2] = static_cast<unsigned char>((values[2] << 6) | (values[3] & 0x3F));
}

bool Base64Codec::IsSkippedCharacter(unsigned char character) const {
  return (character >= 7 && character <= 13) || character == 32;
}

}  // namespace talvex::seal
