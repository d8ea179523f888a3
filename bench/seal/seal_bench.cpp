// On-demand figures for the seal pictures (not part of the test suite):
//   seal_bench decode      Base64Codec against CryptStringToBinaryA on 1 MiB and 16 MiB of text
//   seal_bench seal        PrepareSealSign on a 2480 x 3508 24-bit picture, with peak memory
//   seal_bench roundtrip   a bare SetDIBits/GetDIBits round trip of the same picture
// Each mode runs in its own process so that its peak working set is its own.
#include "bench/common/stopwatch.h"
#include <windows.h>
#include <psapi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "seal/base64_codec.h"
#include "seal/seal_sign.h"
#include "tests/fixtures/seal/bmp_writer.h"
#include "win/automation.h"
#include "win/handles.h"

namespace {

using talvex::seal::Base64Codec;
namespace fixture = talvex::seal::fixture;

const int kRuns = 5;
const int kA4Width = 2480;
const int kA4Height = 3508;

using talvex::bench::Seconds;

// Best of several runs: the least disturbed by the rest of the machine.
double Best(const std::function<void()>& step) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) best = std::min(best, Seconds(step));
  return best;
}

double PeakMiB() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

std::string Base64Text(size_t text_size, std::vector<unsigned char>& data) {
  data.resize(text_size / 4 * 3);
  std::mt19937 random(7);
  for (unsigned char& b : data) b = static_cast<unsigned char>(random());
  Base64Codec codec;
  codec.Encode(data.data(), static_cast<DWORD>(data.size()));
  return std::string(codec.GetText(), codec.GetTextLength());
}

int Decode() {
  std::printf("%-10s %12s %12s %12s %12s %8s\n", "text", "codec ms", "codec MiB/s", "crypt32 ms",
              "crypt32 MiB/s", "ratio");
  for (size_t mib : {1u, 16u}) {
    std::vector<unsigned char> data;
    const std::string text = Base64Text(mib << 20, data);
    const DWORD length = static_cast<DWORD>(text.size());

    Base64Codec codec;
    const double ours = Best([&] { codec.Decode(text.data(), length); });
    const bool ours_ok = codec.GetDataLength() == data.size() &&
                         std::memcmp(codec.GetData(), data.data(), data.size()) == 0;

    std::vector<BYTE> out(data.size());
    DWORD out_size = 0;
    BOOL theirs_ok = FALSE;
    const double theirs = Best([&] {
      out_size = static_cast<DWORD>(out.size());
      theirs_ok = ::CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, out.data(),
                                         &out_size, nullptr, nullptr);
    });
    theirs_ok = theirs_ok && out_size == data.size() && out == data;
    if (!ours_ok || !theirs_ok) {
      std::printf("decode mismatch (codec %d, crypt32 %d)\n", ours_ok, theirs_ok);
      return 1;
    }
    const double text_mib = double(text.size()) / (1 << 20);
    std::printf("%4zu MiB   %12.2f %12.1f %12.2f %12.1f %8.2f\n", mib, ours * 1e3, text_mib / ours,
                theirs * 1e3, text_mib / theirs, theirs / ours);
  }
  return 0;
}

std::vector<unsigned char> A4Picture() {
  fixture::BmpLayout layout;
  layout.width = kA4Width;
  layout.height = kA4Height;
  return fixture::WriteBmp(layout, [](int x, int y) {
    return ((x / 40 + y / 40) % 2) ? 0xF0E0D0u : static_cast<uint32_t>((x * 7 + y * 3) & 0x3F3F3F);
  });
}

bool WriteWholeFile(const char* path, const std::vector<unsigned char>& bytes) {
  talvex::win::unique_hfile file(::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                             nullptr) &&
         written == bytes.size();
}

int Seal() {
  const std::vector<unsigned char> picture = A4Picture();
  char folder[MAX_PATH];
  ::GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + "seal_bench.bmp";
  const std::wstring wide(path.begin(), path.end());
  talvex::win::unique_bstr name = talvex::win::MakeBstr(wide.c_str());
  const double base_mib = PeakMiB();

  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    if (!WriteWholeFile(path.c_str(), picture)) return 1;
    HRESULT result = E_FAIL;
    best = std::min(best, Seconds([&] { result = talvex::seal::PrepareSealSign(name.get(), 255, 1, 1); }));
    if (result != S_OK) {
      std::printf("PrepareSealSign failed: %lX\n", static_cast<unsigned long>(result));
      return 1;
    }
  }
  ::DeleteFileA(path.c_str());
  std::printf("PrepareSealSign %dx%d 24-bit: %.2f ms, peak working set %.1f MiB (%.1f MiB before)\n",
              kA4Width, kA4Height, best * 1e3, PeakMiB(), base_mib);
  return 0;
}

int RoundTrip() {
  const std::vector<unsigned char> picture = A4Picture();
  const BITMAPINFO* source = reinterpret_cast<const BITMAPINFO*>(picture.data() + 14);
  const unsigned char* bits = picture.data() + fixture::GetUint32(picture, 10);
  const double base_mib = PeakMiB();
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info = {};
  std::vector<unsigned char> pixels((kA4Width + 31) / 32 * 4 * kA4Height);
  int lines = 0;
  const double best = Best([&] {
    talvex::win::WindowDc screen(nullptr);
    talvex::win::unique_mem_hdc memory(::CreateCompatibleDC(screen.get()));
    talvex::win::unique_hbitmap working(::CreateCompatibleBitmap(screen.get(), kA4Width, kA4Height));
    talvex::win::SelectObjectScope selected(memory.get(), working.get());
    ::SetDIBits(memory.get(), working.get(), 0, kA4Height, bits, source, DIB_RGB_COLORS);
    info.header = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kA4Width;
    info.header.biHeight = kA4Height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    BITMAPINFO* read_back = reinterpret_cast<BITMAPINFO*>(&info);
    ::GetDIBits(memory.get(), working.get(), 0, kA4Height, nullptr, read_back, DIB_RGB_COLORS);
    lines = ::GetDIBits(memory.get(), working.get(), 0, kA4Height, pixels.data(), read_back,
                        DIB_RGB_COLORS);
  });
  if (lines != kA4Height) return 1;
  std::printf("SetDIBits/GetDIBits %dx%d 24-bit: %.2f ms, peak working set %.1f MiB (%.1f MiB before)\n",
              kA4Width, kA4Height, best * 1e3, PeakMiB(), base_mib);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "decode") return Decode();
  if (mode == "seal") return Seal();
  if (mode == "roundtrip") return RoundTrip();
  std::printf("usage: seal_bench decode|seal|roundtrip\n");
  return 2;
}
