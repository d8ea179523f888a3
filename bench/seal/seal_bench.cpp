// On-demand figures for the seal pictures (not part of the test suite), on a 2480 x 3508 24-bit
// picture (A4 at 300 dpi):
//   seal_bench time <rounds>     medians of rounds that alternate the three contenders below
//   seal_bench picture           writes the picture that a memory run reads
//   seal_bench memory <which>    one run of one contender in a process of its own, with its peak
//                                working set (the anonymous peak is taken from outside, see run.sh)
// The contenders do the same file I/O as PrepareSealSign (read the whole picture, write the 1-bit
// bitmap over it, append the size trailer):
//   product    PrepareSealSign itself
//   platform   a bare SetDIBits/GetDIBits round trip, the platform's own bitmap steps
//   best       a direct 24-bit to 1-bit conversion in plain C++ (a yardstick only: the product keeps
//              the platform's steps)
#include "bench/common/stopwatch.h"
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "seal/seal_file.h"
#include "seal/seal_sign.h"
#include "tests/fixtures/seal/bmp_writer.h"
#include "win/automation.h"
#include "win/handles.h"

namespace {

namespace fixture = talvex::seal::fixture;
using talvex::seal::MonochromeInfo;

const int kA4Width = 2480;
const int kA4Height = 3508;
const LONG kColour = 255;

double PeakMiB() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

std::vector<unsigned char> A4Picture() {
  fixture::BmpLayout layout;
  layout.width = kA4Width;
  layout.height = kA4Height;
  return fixture::WriteBmp(layout, [](int x, int y) {
    return ((x / 40 + y / 40) % 2) ? 0xF0E0D0u : static_cast<uint32_t>((x * 7 + y * 3) & 0x3F3F3F);
  });
}

bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  talvex::win::unique_hfile file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Read as PrepareSealSign reads: the whole file into a buffer of its size, then closed.
std::unique_ptr<unsigned char[]> ReadPicture(const std::string& path, DWORD& size) {
  talvex::win::unique_hfile file(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  size = ::GetFileSize(file.get(), nullptr);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]());
  DWORD read = 0;
  if (!::ReadFile(file.get(), buffer.get(), size, &read, nullptr) || read != size) return nullptr;
  return buffer;
}

MonochromeInfo OneBitInfo() {
  MonochromeInfo info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = kA4Width;
  info.header.biHeight = kA4Height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biSizeImage = (kA4Width + 31) / 32 * 4 * kA4Height;
  info.colours[1] = {255, 255, 255, 0};
  return info;
}

bool WriteSeal(const std::string& path, MonochromeInfo info, const unsigned char* pixels) {
  info.colours[0].rgbBlue = GetBValue(kColour);
  info.colours[0].rgbGreen = GetGValue(kColour);
  info.colours[0].rgbRed = GetRValue(kColour);
  return talvex::seal::WriteMonochromeBitmap(path.c_str(), info, pixels) &&
         talvex::seal::WriteAppendInfo(path.c_str(), 1, 1);
}

bool Product(const std::string& path) {
  const std::wstring wide(path.begin(), path.end());
  talvex::win::unique_bstr name = talvex::win::MakeBstr(wide.c_str());
  return talvex::seal::PrepareSealSign(name.get(), kColour, 1, 1) == S_OK;
}

bool Platform(const std::string& path) {
  DWORD size = 0;
  std::unique_ptr<unsigned char[]> picture = ReadPicture(path, size);
  if (!picture) return false;
  const BITMAPINFO* source = reinterpret_cast<const BITMAPINFO*>(picture.get() + 14);
  const unsigned char* bits = picture.get() + *reinterpret_cast<const DWORD*>(picture.get() + 10);
  MonochromeInfo info = OneBitInfo();
  std::unique_ptr<unsigned char[]> pixels(new unsigned char[info.header.biSizeImage]());
  {
    talvex::win::WindowDc screen(nullptr);
    talvex::win::unique_mem_hdc memory(::CreateCompatibleDC(screen.get()));
    talvex::win::unique_hbitmap working(::CreateCompatibleBitmap(screen.get(), kA4Width, kA4Height));
    talvex::win::SelectObjectScope selected(memory.get(), working.get());
    ::SetDIBits(memory.get(), working.get(), 0, kA4Height, bits, source, DIB_RGB_COLORS);
    BITMAPINFO* read_back = reinterpret_cast<BITMAPINFO*>(&info);
    ::GetDIBits(memory.get(), working.get(), 0, kA4Height, nullptr, read_back, DIB_RGB_COLORS);
    if (::GetDIBits(memory.get(), working.get(), 0, kA4Height, pixels.get(), read_back, DIB_RGB_COLORS) !=
        kA4Height)
      return false;
  }
  picture.reset();
  return WriteSeal(path, info, pixels.get());
}

// Each pixel to the nearer of black and white by the sum of its channels, eight to a byte.
bool Best(const std::string& path) {
  DWORD size = 0;
  std::unique_ptr<unsigned char[]> picture = ReadPicture(path, size);
  if (!picture) return false;
  const unsigned char* bits = picture.get() + *reinterpret_cast<const DWORD*>(picture.get() + 10);
  const MonochromeInfo info = OneBitInfo();
  const size_t in_row = (size_t(kA4Width) * 3 + 3) / 4 * 4;
  const size_t out_row = (kA4Width + 31) / 32 * 4;
  std::unique_ptr<unsigned char[]> pixels(new unsigned char[info.header.biSizeImage]());
  for (int y = 0; y < kA4Height; ++y) {
    const unsigned char* in = bits + y * in_row;
    unsigned char* out = pixels.get() + y * out_row;
    for (int x = 0; x < kA4Width; x += 8) {
      unsigned byte = 0;
      for (int k = 0; k < 8 && x + k < kA4Width; ++k) {
        const unsigned char* p = in + 3 * (x + k);
        byte |= (p[0] + p[1] + p[2] >= 383 ? 1u : 0u) << (7 - k);
      }
      out[x / 8] = static_cast<unsigned char>(byte);
    }
  }
  picture.reset();
  return WriteSeal(path, info, pixels.get());
}

struct Contender {
  const char* name;
  std::function<bool(const std::string&)> run;
};

const Contender kContenders[] = {{"product", Product}, {"platform", Platform}, {"best", Best}};

std::string PicturePath() {
  char folder[MAX_PATH];
  ::GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "seal_bench.bmp";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Time(int rounds) {
  const std::vector<unsigned char> picture = A4Picture();
  const std::string path = PicturePath();
  std::vector<std::vector<double>> samples(3);
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 3; ++i) {
      if (!WriteWholeFile(path, picture)) return 1;
      bool ok = false;
      samples[i].push_back(talvex::bench::Seconds([&] { ok = kContenders[i].run(path); }));
      if (!ok) {
        std::printf("%s failed\n", kContenders[i].name);
        return 1;
      }
    }
  }
  ::DeleteFileA(path.c_str());
  std::printf("time product %.2f platform %.2f best %.2f rounds %d\n", Median(samples[0]) * 1e3,
              Median(samples[1]) * 1e3, Median(samples[2]) * 1e3, rounds);
  return 0;
}

// The picture is made by another process, so that making it does not set this one's peak.
int Memory(const std::string& which) {
  const std::string path = PicturePath();
  const double before = PeakMiB();
  for (const Contender& c : kContenders) {
    if (which != c.name) continue;
    if (!c.run(path)) return 1;
    ::DeleteFileA(path.c_str());
    std::printf("memory %s peak_ws %.1f before_ws %.1f\n", c.name, PeakMiB(), before);
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "time") return Time(std::atoi(argv[2]));
  if (argc == 2 && std::string(argv[1]) == "picture") return WriteWholeFile(PicturePath(), A4Picture()) ? 0 : 1;
  if (mode == "memory") return Memory(argv[2]);
  std::printf("usage: seal_bench time <rounds> | picture | memory product|platform|best\n");
  return 2;
}
