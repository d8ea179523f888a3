#pragma once

#include <cstdint>
#include <memory>

namespace talvex::seal {

// One base64 group on its way through the codec: up to three data bytes when
// encoding, four table values when decoding.
struct Base64Group {
  unsigned char values[4];
  unsigned char count;
};

// Base64 encoder/decoder that keeps its last result in two growable buffers.
// Decoding never rejects: bytes outside the alphabet still contribute their bits.
// Portable on purpose (no platform headers) so it can be fuzzed natively.
class Base64Codec {
 public:
  Base64Codec() = default;
  Base64Codec(const Base64Codec&) = delete;
  Base64Codec& operator=(const Base64Codec&) = delete;

  virtual ~Base64Codec();
  virtual void EncodeString(const char* text);
  virtual void Encode(const unsigned char* data, uint32_t length);
  virtual void DecodeString(const char* text);
  virtual void Decode(const char* text, uint32_t length);
  virtual const unsigned char* GetData() const;
  virtual const char* GetText() const;
  virtual uint32_t GetDataLength() const;
  virtual uint32_t GetTextLength() const;
  virtual void PrepareTextBuffer(uint32_t size);
  virtual void PrepareDataBuffer(uint32_t size);
  virtual void LoadText(const char* text, uint32_t length);
  virtual void LoadData(const unsigned char* data, uint32_t length);
  virtual void EncodeGroup(const Base64Group& group, char characters[4]) const;
  virtual void DecodeGroup(const Base64Group& group, unsigned char bytes[3]) const;
  virtual void SplitGroup(unsigned char values[4], const unsigned char bytes[3]) const;
  virtual void JoinGroup(unsigned char bytes[3], const unsigned char values[4]) const;
  virtual bool IsSkippedCharacter(unsigned char character) const;

  // Capacities are exposed for callers that check the growth rule.
  uint32_t GetDataCapacity() const { return dataCapacity_; }
  uint32_t GetTextCapacity() const { return textCapacity_; }

 private:
  // Decoding of a plain codec object whose input lies outside its buffers goes through one pass
  // over blocks, with exactly the per-group path's result; any subclass takes the per-group path.
  bool TakesBlockPath(const char* text, uint32_t length) const;
  void DecodeByBlocks(const char* text, uint32_t length);

  // Allocated already cleared, so that a new buffer is not written twice and the pages of it that
  // an operation leaves alone are never touched; given to the next codec when this one ends.
  struct FreeBuffer {
    void operator()(void* buffer) const;
  };
  std::unique_ptr<unsigned char[], FreeBuffer> data_;
  std::unique_ptr<char[], FreeBuffer> text_;
  uint32_t dataCapacity_ = 0;
  uint32_t textCapacity_ = 0;
  uint32_t dataLength_ = 0;
  uint32_t textLength_ = 0;
  // Where each buffer is zero from, so that clearing writes only what is not zero yet.
  uint32_t dataDirty_ = 0;
  uint32_t textDirty_ = 0;
};

}  // namespace talvex::seal
