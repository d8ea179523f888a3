// Built with XSAVE enabled (see CMakeLists.txt) for _xgetbv, which runs only once CPUID has said
// the processor and the system have it.
#include <immintrin.h>

#include "seal/base64_vector_runs.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace talvex::seal {

namespace {

struct CpuidResult {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidResult Cpuid(unsigned leaf) {
  CpuidResult r;
#if defined(_MSC_VER)
  int regs[4];
  __cpuidex(regs, static_cast<int>(leaf), 0);
  r.eax = static_cast<unsigned>(regs[0]);
  r.ebx = static_cast<unsigned>(regs[1]);
  r.ecx = static_cast<unsigned>(regs[2]);
  r.edx = static_cast<unsigned>(regs[3]);
#else
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

}  // namespace

Base64VectorLevel DetectBase64VectorLevel() {
  const unsigned highest = Cpuid(0).eax;
  if (highest < 1) return Base64VectorLevel::None;
  const CpuidResult features = Cpuid(1);
  const bool ssse3 = (features.ecx & (1u << 9)) != 0;
  if (!ssse3) return Base64VectorLevel::None;
  // AVX2 needs the system to save the upper halves of the registers, which XCR0 tells.
  const bool osxsave = (features.ecx & (1u << 27)) != 0;
  const bool avx = (features.ecx & (1u << 28)) != 0;
  if (highest >= 7 && osxsave && avx && (_xgetbv(0) & 6) == 6 && (Cpuid(7).ebx & (1u << 5)) != 0)
    return Base64VectorLevel::Avx2;
  return Base64VectorLevel::Ssse3;
}

}  // namespace talvex::seal
