#include "seal/picture_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/fixtures/seal/bmp_writer.h"

namespace {

using namespace talvex::seal;

using Bytes = std::vector<unsigned char>;
using talvex::seal::fixture::BmpLayout;
using talvex::seal::fixture::PutUint16;
using talvex::seal::fixture::PutUint32;

Bytes Picture(int32_t width, int32_t height, uint16_t bits = 24, uint32_t compression = 0,
              uint32_t headerSize = 40) {
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitCount = bits;
  layout.compression = compression;
  layout.headerSize = headerSize;
  return talvex::seal::fixture::WriteBmp(layout,
                                         [](int x, int y) { return static_cast<uint32_t>(x + y); });
}

PictureFault FaultOf(const Bytes& bytes) {
  return CheckSourcePicture(bytes.data(), bytes.size()).fault;
}

struct Accepted {
  const char* what;
  Bytes bytes;
};

TEST(SealPictureCheck, AcceptsEveryFormatItDraws) {
  const Accepted cases[] = {
      {"1 bit", Picture(9, 3, 1)},
      {"4 bits", Picture(5, 2, 4)},
      {"8 bits", Picture(3, 3, 8)},
      {"16 bits", Picture(3, 2, 16)},
      {"16 bits with masks", Picture(3, 2, 16, 3)},
      {"24 bits", Picture(4, 3)},
      {"32 bits", Picture(2, 2, 32)},
      {"32 bits with masks", Picture(2, 2, 32, 3)},
      {"108-byte header", Picture(7, 2, 24, 0, 108)},
      {"124-byte header with masks", Picture(7, 2, 32, 3, 124)},
  };
  for (const Accepted& c : cases) EXPECT_EQ(FaultOf(c.bytes), PictureFault::None) << c.what;
}

TEST(SealPictureCheck, ReportsWhatTheDrawingNeeds) {
  struct Expect {
    int32_t width;
    uint32_t sealRow;
  };
  for (const Expect& e : {Expect{100, 16}, Expect{32, 4}, Expect{33, 8}, Expect{1, 4}}) {
    const Bytes bytes = Picture(e.width, 50);
    const PictureVerdict verdict = CheckSourcePicture(bytes.data(), bytes.size());
    ASSERT_EQ(verdict.fault, PictureFault::None) << e.width;
    EXPECT_EQ(verdict.picture.pixel_offset, 54u);
    EXPECT_EQ(verdict.picture.width, e.width);
    EXPECT_EQ(verdict.picture.height, 50);
    EXPECT_EQ(verdict.picture.bit_count, 24u);
    EXPECT_EQ(verdict.picture.seal_row_size, e.sealRow) << e.width;
    EXPECT_EQ(verdict.picture.seal_image_size, e.sealRow * 50) << e.width;
  }
}

TEST(SealPictureCheck, IgnoresBytesAfterThePixelRows) {
  Bytes bytes = Picture(10, 10);
  bytes.resize(bytes.size() + 8, 0xEE);  // the trailer of an earlier seal file
  EXPECT_EQ(FaultOf(bytes), PictureFault::None);
}

struct Refused {
  const char* what;
  std::function<void(Bytes&)> spoil;
  PictureFault fault;
};

TEST(SealPictureCheck, RefusesWhatThePlatformWouldReadPastOrCannotDraw) {
  const Refused cases[] = {
      {"nothing", [](Bytes& b) { b.clear(); }, PictureFault::TooShort},
      {"53 bytes", [](Bytes& b) { b.resize(53); }, PictureFault::TooShort},
      {"core header", [](Bytes& b) { PutUint32(b, 14, 12); }, PictureFault::HeaderSize},
      {"header size 0", [](Bytes& b) { PutUint32(b, 14, 0); }, PictureFault::HeaderSize},
      {"header past the end", [](Bytes& b) { PutUint32(b, 14, static_cast<uint32_t>(b.size())); },
       PictureFault::HeaderSize},
      {"header size wraps", [](Bytes& b) { PutUint32(b, 14, 0xFFFFFFF8); },
       PictureFault::HeaderSize},
      {"width 0", [](Bytes& b) { PutUint32(b, 18, 0); }, PictureFault::Width},
      {"negative width", [](Bytes& b) { PutUint32(b, 18, 0xFFFFFFFF); }, PictureFault::Width},
      {"width over the limit", [](Bytes& b) { PutUint32(b, 18, kMaxPictureSide + 1); },
       PictureFault::Width},
      {"height 0", [](Bytes& b) { PutUint32(b, 22, 0); }, PictureFault::Height},
      {"height over the limit", [](Bytes& b) { PutUint32(b, 22, kMaxPictureSide + 1); },
       PictureFault::Height},
      {"top-down", [](Bytes& b) { PutUint32(b, 22, static_cast<uint32_t>(-4)); },
       PictureFault::TopDown},
      {"no plane", [](Bytes& b) { PutUint16(b, 26, 0); }, PictureFault::Planes},
      {"2 bits", [](Bytes& b) { PutUint16(b, 28, 2); }, PictureFault::Format},
      {"0 bits", [](Bytes& b) { PutUint16(b, 28, 0); }, PictureFault::Format},
      {"64 bits", [](Bytes& b) { PutUint16(b, 28, 64); }, PictureFault::Format},
      {"run-length", [](Bytes& b) { PutUint32(b, 30, 1); }, PictureFault::Format},
      {"masks on 24 bits", [](Bytes& b) { PutUint32(b, 30, 3); }, PictureFault::Format},
      {"embedded JPEG", [](Bytes& b) { PutUint32(b, 30, 4); }, PictureFault::Format},
      {"colour count past the end", [](Bytes& b) { PutUint32(b, 46, 0xFFFFFFFF); },
       PictureFault::ColourTable},
      {"pixel offset past the end", [](Bytes& b) { PutUint32(b, 10, 0xFFFFFFFF); },
       PictureFault::PixelRows},
      {"last row one byte short", [](Bytes& b) { b.pop_back(); }, PictureFault::PixelRows},
      {"rows of a huge picture",
       [](Bytes& b) {
         PutUint32(b, 18, kMaxPictureSide);
         PutUint32(b, 22, kMaxPictureSide);
       },
       PictureFault::PixelRows},
  };
  for (const Refused& c : cases) {
    Bytes bytes = Picture(6, 4);
    c.spoil(bytes);
    const PictureVerdict verdict = CheckSourcePicture(bytes.data(), bytes.size());
    EXPECT_EQ(verdict.fault, c.fault) << c.what << ": " << DescribePictureFault(verdict.fault);
  }
}

TEST(SealPictureCheck, RefusesTruncatedColourTablesAndMasks) {
  Bytes paletted = Picture(2, 1, 8);  // 256 entries follow the header
  paletted.resize(14 + 40 + 255 * 4);
  EXPECT_EQ(FaultOf(paletted), PictureFault::ColourTable);

  Bytes masked = Picture(2, 1, 32, 3);
  masked.resize(14 + 40 + 8);  // masks need 12
  EXPECT_EQ(FaultOf(masked), PictureFault::ColourTable);

  Bytes announced = Picture(2, 1, 24);  // a true-colour picture announcing a palette
  PutUint32(announced, 46, 16);
  EXPECT_EQ(FaultOf(announced), PictureFault::ColourTable);
}

TEST(SealPictureCheck, NullBufferIsTooShort) {
  EXPECT_EQ(CheckSourcePicture(nullptr, 100).fault, PictureFault::TooShort);
}

}  // namespace
