// On-demand figures for the base64 codec (not part of the test suite). Builds natively and as
// 32- and 64-bit Windows code; decodes 4 KiB, 1 MiB and 16 MiB of text, unbroken and with CR/LF
// every 76 characters, by
//   reused     one Base64Codec decoding again and again (its buffers stay)
//   as-called  a new Base64Codec for every text, given the text's length, as the seal path calls it
//   string     a new Base64Codec and DecodeString, which measures the text first
//   per-group  the codec's per-group path (any subclass takes it), the speed before the block path
//   plain      a one-character-at-a-time table decoder with the codec's rules, nothing kept
//   avx2       the codec's AVX2 step over the text in place, CR/LF stepped over: valid text only,
//              no copy of the text, the practical limit of this machine (0 without AVX2)
//   memcpy     a copy of the text into a kept buffer
// Times are medians of rounds that alternate the contenders; GB/s counts text bytes (1e9). For
// as-called also the share of its time that the system spent (page faults: a new buffer's every
// 4 KiB is one) and the page faults of one decoding (Wine reports none: 0 there says nothing; its
// system time is counted in clock ticks, so only a share of many milliseconds means anything).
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
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "seal/base64_codec.h"
#include "seal/base64_decoding.h"
#include "seal/base64_vector_runs.h"

namespace {

using namespace talvex::seal;

class PerGroupCodec : public Base64Codec {};

const int kRounds = 15;

// System time in seconds and page faults of this process so far.
struct SystemUse {
  double seconds = 0;
  double faults = 0;
};

SystemUse SystemUseNow() {
  SystemUse use;
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  use.seconds = (double(kernel.dwHighDateTime) * 4294967296.0 + kernel.dwLowDateTime) * 1e-7;
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  use.faults = counters.PageFaultCount;
#else
  rusage usage = {};
  ::getrusage(RUSAGE_SELF, &usage);
  use.seconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  use.faults = double(usage.ru_minflt) + double(usage.ru_majflt);
#endif
  return use;
}

// The codec's rules one character at a time: skipped bytes dropped, pads in the third and fourth
// places carrying fewer bytes, every other value's bits kept, the short final group.
size_t PlainDecode(const unsigned char* text, size_t length, unsigned char* out) {
  const unsigned char* table = Base64DecodingTable();
  unsigned char values[4];
  size_t count = 0, written = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if ((c >= 7 && c <= 13) || c == 32) continue;
    values[count++] = table[c];
    if (count < 4) continue;
    const bool third = values[2] == kBase64Pad, fourth = values[3] == kBase64Pad;
    if (third) values[2] = 0;
    if (fourth) values[3] = 0;
    JoinBase64Values(out + written, values);
    written += (third && fourth) ? 1 : (fourth ? 2 : 3);
    count = 0;
  }
  if (count != 0) {
    for (size_t i = count; i < 4; ++i) values[i] = 0;
    for (size_t i = 0; i < count; ++i)
      if (values[i] == kBase64Pad) values[i] = 0;
    JoinBase64Values(out + written, values);
    written += count - 1;
  }
  return written;
}

// Valid text only: runs of the alphabet through the AVX2 step; where it stops, the groups up to
// the next line break (a padded one too) by the table, and the line break stepped over.
size_t Avx2Decode(const unsigned char* text, size_t length, unsigned char* out) {
  const unsigned char* table = Base64DecodingTable();
  size_t i = 0, written = 0;
  while (length - i >= 4) {
    const uint32_t taken = DecodeCleanRunsAvx2(text + i, static_cast<uint32_t>(length - i), out + written, nullptr);
    i += taken;
    written += taken / 4 * 3;
    for (; length - i >= 4 && text[i] != '\r' && text[i] != '\n'; i += 4) {
      unsigned char values[4];
      for (int k = 0; k < 4; ++k) values[k] = table[text[i + k]] == kBase64Pad ? 0 : table[text[i + k]];
      JoinBase64Values(out + written, values);
      written += text[i + 3] != '=' ? 3 : text[i + 2] != '=' ? 2 : 1;
    }
    while (i < length && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
  return written;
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
  const bool avx2 = DetectBase64VectorLevel() == Base64VectorLevel::Avx2;
  std::printf("%-9s %-5s | %8s %9s %8s %9s %8s %8s %8s | %9s %9s | %6s %7s\n", "text", "CRLF", "reused",
              "as-called", "string", "per-group", "plain", "avx2", "memcpy", "called/av", "reused/av", "sys%",
              "faults");
  for (size_t size : {size_t(4) << 10, size_t(1) << 20, size_t(16) << 20}) {
    for (bool breaks : {false, true}) {
      std::vector<unsigned char> data;
      const std::string text = Text(size, breaks, data);
      const uint32_t length = static_cast<uint32_t>(text.size());
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
      auto same = [&](const unsigned char* decoded, size_t n) {
        return n == data.size() && std::memcmp(decoded, data.data(), n) == 0;
      };
      Base64Codec reused;
      PerGroupCodec per_group;
      std::vector<unsigned char> out(data.size() + 64), copy(text.size());
      std::vector<Contender> contenders = {
          {"reused", [&] { reused.Decode(text.data(), length); return same(reused.GetData(), reused.GetDataLength()); }},
          {"as-called", [&] {
             Base64Codec codec;
             codec.Decode(text.c_str(), length);
             return same(codec.GetData(), codec.GetDataLength());
           }},
          {"string", [&] {
             Base64Codec codec;
             codec.DecodeString(text.c_str());
             return same(codec.GetData(), codec.GetDataLength());
           }},
          {"per-group", [&] { per_group.Decode(text.data(), length); return same(per_group.GetData(), per_group.GetDataLength()); }},
          {"plain", [&] { return same(out.data(), PlainDecode(bytes, length, out.data())); }},
          {"avx2", [&] { return !avx2 || same(out.data(), Avx2Decode(bytes, length, out.data())); }},
          {"memcpy", [&] { std::memcpy(copy.data(), text.data(), length); return copy[length / 2] == bytes[length / 2]; }},
      };
      // Enough repetitions per sample that a sample lasts a few milliseconds.
      const int repeat = static_cast<int>(std::max<size_t>(1, (size_t(8) << 20) / size));
      std::vector<std::vector<double>> samples(contenders.size());
      // Two rounds first that are not counted: the first codecs find no memory given back yet, and
      // the kept codecs' first decodings take what the new ones gave back.
      for (int warm = 0; warm < 2; ++warm)
        for (const Contender& c : contenders) c.run();
      SystemUse called_use;
      double called_seconds = 0;
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
          const bool called = std::strcmp(contenders[i].name, "as-called") == 0;
          bool ok = true;
          const SystemUse before = SystemUseNow();
          const auto start = std::chrono::steady_clock::now();
          for (int r = 0; r < repeat; ++r) ok = contenders[i].run() && ok;
          const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          if (called) {
            const SystemUse after = SystemUseNow();
            called_use.seconds += after.seconds - before.seconds;
            called_use.faults += after.faults - before.faults;
            called_seconds += s;
          }
          if (!ok) {
            std::printf("%s: wrong bytes\n", contenders[i].name);
            return 1;
          }
          samples[i].push_back(s / repeat);
        }
      }
      std::vector<double> rate(contenders.size());
      for (size_t i = 0; i < contenders.size(); ++i) rate[i] = double(length) / Median(samples[i]) / 1e9;
      const size_t yardstick = 5;
      if (!avx2) rate[yardstick] = 0;
      std::printf("%6zu KiB %-5s | %8.3f %9.3f %8.3f %9.3f %8.3f %8.3f %8.3f | %9.2f %9.2f | %5.1f%% %7.0f\n", size >> 10,
                  breaks ? "76" : "none", rate[0], rate[1], rate[2], rate[3], rate[4], rate[5], rate[6],
                  rate[yardstick] / rate[1], rate[yardstick] / rate[0],
                  100.0 * called_use.seconds / called_seconds, called_use.faults / (kRounds * repeat));
    }
  }
  std::printf("GB/s of text (1e9 bytes), medians of %d alternating rounds; called/av and reused/av: time\n"
              "against avx2; sys%%: system time in as-called; faults: page faults per as-called decoding\n",
              kRounds);
  return 0;
}
