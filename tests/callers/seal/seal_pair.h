#pragma once
// The two writers of the seal-file race test: each its own picture, ink and trailer, so that the
// seal file tells whose picture and whose trailer it holds.
#include <windows.h>

#include <string>

#include "tests/fixtures/seal/seal_expectation.h"

namespace talvex::test {

struct SealWriter {
  int width;
  int height;
  LONG colour;
  LONG trailer_width;
  LONG trailer_height;
};

inline const SealWriter kSealWriters[] = {{40, 20, 0x0000FF, 1, 2}, {72, 33, 0x00FF00, 3, 4}};

inline std::wstring SealText(const SealWriter& writer) {
  const std::string text = seal::fixture::Base64(seal::fixture::Picture(writer.width, writer.height));
  return std::wstring(text.begin(), text.end());
}

inline std::string ExpectedSeal(const SealWriter& writer) {
  return seal::fixture::ExpectedSealFile(writer.width, writer.height, static_cast<uint32_t>(writer.colour),
                                         writer.trailer_width, writer.trailer_height);
}

}  // namespace talvex::test
