// On-demand figures for the base64 codec (not part of the test suite). Builds natively and as
// Windows code; decodes 4 KiB, 1 MiB and 16 MiB of text, unbroken and with a line break every 76
// characters, by
//   codec       Base64Codec as the product uses it (the block path)
//   per-group   the same codec through its per-group path (any subclass takes it), the old speed
//   crypt32     CryptStringToBinaryA, the platform's decoder (Windows builds only)
//   best        a bare table decoder that only writes the bytes: the best possible here
// Times are medians of rounds that alternate the contenders; GB/s counts text bytes (1e9).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

#include "seal/base64_codec.h"

namespace {

using talvex::seal::Base64Codec;

class PerGroupCodec : public Base64Codec {};

const int kRounds = 15;

// The yardstick: standard base64 with line breaks skipped, no buffers kept, nothing cleared.
struct BareDecoder {
  uint32_t place[4][256];

  BareDecoder() {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (auto& p : place) std::fill(p, p + 256, 0u);
    for (uint32_t i = 0; i < 64; ++i) {
      const unsigned char c = static_cast<unsigned char>(alphabet[i]);
      place[0][c] = i << 18;
      place[1][c] = i << 12;
      place[2][c] = i << 6;
      place[3][c] = i;
    }
  }

  size_t Decode(const char* text, size_t length, unsigned char* out) const {
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = c + length;
    unsigned char* o = out;
    while (end - c >= 4) {
      if (c[0] == '\r' || c[0] == '\n') {
        ++c;
        continue;
      }
      const uint32_t w = place[0][c[0]] | place[1][c[1]] | place[2][c[2]] | place[3][c[3]];
      o[0] = static_cast<unsigned char>(w >> 16);
      o[1] = static_cast<unsigned char>(w >> 8);
      o[2] = static_cast<unsigned char>(w);
      o += 3;
      c += 4;
    }
    return static_cast<size_t>(o - out);
  }
};

double Seconds(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Text(size_t text_size, bool line_breaks, std::vector<unsigned char>& data) {
  data.resize(text_size / 4 * 3);
  std::mt19937 random(7);
  for (unsigned char& b : data) b = static_cast<unsigned char>(random());
  Base64Codec codec;
  codec.Encode(data.data(), static_cast<uint32_t>(data.size()));
  const std::string plain(codec.GetText(), codec.GetTextLength());
  if (!line_breaks) return plain;
  std::string broken;
  for (size_t i = 0; i < plain.size(); i += 76) broken.append(plain, i, 76).append("\r\n");
  return broken;
}

struct Contender {
  const char* name;
  std::function<bool()> run;  // one decoding; false when the bytes are wrong
};

}  // namespace

int main() {
  std::printf("%-8s %-6s | %9s %9s %9s %9s | %7s %7s %7s\n", "text", "breaks", "codec", "per-group",
              "crypt32", "best", "c/pg", "c/cr", "c/best");
  const BareDecoder bare;
  for (size_t size : {size_t(4) << 10, size_t(1) << 20, size_t(16) << 20}) {
    for (bool breaks : {false, true}) {
      std::vector<unsigned char> data;
      const std::string text = Text(size, breaks, data);
      const uint32_t length = static_cast<uint32_t>(text.size());
      auto same = [&](const unsigned char* bytes, size_t n) {
        return n == data.size() && std::memcmp(bytes, data.data(), n) == 0;
      };
      Base64Codec codec;
      PerGroupCodec per_group;
      std::vector<unsigned char> out(data.size() + 3);
      std::vector<Contender> contenders = {
          {"codec", [&] { codec.Decode(text.data(), length); return same(codec.GetData(), codec.GetDataLength()); }},
          {"per-group", [&] { per_group.Decode(text.data(), length); return same(per_group.GetData(), per_group.GetDataLength()); }},
#ifdef _WIN32
          {"crypt32", [&] {
             DWORD n = static_cast<DWORD>(out.size());
             return ::CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, out.data(), &n, nullptr, nullptr) &&
                    same(out.data(), n);
           }},
#endif
          {"best", [&] { return same(out.data(), bare.Decode(text.data(), text.size(), out.data())); }},
      };
      // Enough repetitions per sample that a sample lasts a few milliseconds.
      const int repeat = static_cast<int>(std::max<size_t>(1, (size_t(8) << 20) / size));
      std::vector<std::vector<double>> samples(contenders.size());
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
          bool ok = true;
          const double s = Seconds([&] {
            for (int r = 0; r < repeat; ++r) ok = contenders[i].run() && ok;
          });
          if (!ok) {
            std::printf("%s: wrong bytes\n", contenders[i].name);
            return 1;
          }
          samples[i].push_back(s / repeat);
        }
      }
      auto rate = [&](const char* name) {
        for (size_t i = 0; i < contenders.size(); ++i)
          if (std::strcmp(contenders[i].name, name) == 0) return double(length) / Median(samples[i]) / 1e9;
        return 0.0;
      };
      const double c = rate("codec"), pg = rate("per-group"), cr = rate("crypt32"), best = rate("best");
      std::printf("%5zu KiB %-6s | %9.3f %9.3f %9.3f %9.3f | %7.2f %7.2f %7.2f\n", size >> 10,
                  breaks ? "76" : "none", c, pg, cr, best, c / pg, cr > 0 ? c / cr : 0.0, c / best);
    }
  }
  std::printf("GB/s of text (1e9 bytes), medians of %d alternating rounds; crypt32 0 = not on this platform\n",
              kRounds);
  return 0;
}
