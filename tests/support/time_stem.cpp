#include "tests/support/time_stem.h"

#include <cstdio>

namespace talvex::test {

std::string TimeStem(const FILETIME& time) {
  char text[24];
  std::snprintf(text, sizeof(text), "%lx%lx", static_cast<unsigned long>(time.dwHighDateTime),
                static_cast<unsigned long>(time.dwLowDateTime));
  return text;
}

size_t StemLengthNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return TimeStem(now).size();
}

}  // namespace talvex::test
