// Writes seed inputs for the fuzz targets: small pictures of every accepted
// format, and the same pictures as base64 text with line breaks.
#include <cstdio>
#include <string>
#include <vector>

#include "seal/base64_codec.h"
#include "tests/fixtures/seal/bmp_writer.h"

namespace {

using namespace talvex::seal;

bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds PICTURE_DIR TEXT_DIR\n");
    return 2;
  }
  struct Kind {
    uint16_t bits;
    uint32_t compression;
    uint32_t header;
    int32_t w, h;
  };
  const Kind kinds[] = {
      {1, 0, 40, 9, 3},  {4, 0, 40, 5, 2},   {8, 0, 40, 3, 3},
      {16, 0, 40, 3, 2}, {16, 3, 40, 2, 2},  {24, 0, 40, 4, 3},
      {32, 0, 40, 2, 2}, {32, 3, 124, 2, 1}, {24, 0, 108, 33, 2},
  };
  int n = 0;
  for (const Kind& k : kinds) {
    talvex::seal::fixture::BmpLayout layout;
    layout.width = k.w;
    layout.height = k.h;
    layout.bitCount = k.bits;
    layout.compression = k.compression;
    layout.headerSize = k.header;
    const std::vector<unsigned char> bmp = talvex::seal::fixture::WriteBmp(layout, [](int x, int y) {
      return static_cast<uint32_t>((x * 0x3311 + y * 0x110077) & 0xFFFFFF);
    });
    const std::string name = "seed" + std::to_string(n++);
    if (!WriteFile(std::string(argv[1]) + "/" + name + ".bmp", bmp.data(), bmp.size())) return 1;

    Base64Codec codec;
    codec.Encode(bmp.data(), static_cast<uint32_t>(bmp.size()));
    std::string text;
    for (uint32_t i = 0; i < codec.GetTextLength(); i += 76)
      text.append(codec.GetText() + i,
                  codec.GetTextLength() - i < 76 ? codec.GetTextLength() - i : 76)
          .append("\r\n");
    if (!WriteFile(std::string(argv[2]) + "/" + name + ".txt", text.data(), text.size())) return 1;
  }
  return 0;
}
