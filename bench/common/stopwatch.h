#pragma once
// Wall time of one step, for the on-demand benchmarks.
#include <windows.h>

#include <functional>

namespace talvex::bench {

inline double Seconds(const std::function<void()>& step) {
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  step();
  ::QueryPerformanceCounter(&end);
  return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace talvex::bench
