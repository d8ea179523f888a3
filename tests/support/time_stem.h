#pragma once
// The name stem the library makes from the system time ("%0x%0x" of its two halves), whose length
// moves with the time; tests at an exact text limit hold it steady.
#include <windows.h>

#include <cstddef>
#include <string>

namespace talvex::test {

// The stem as the library would write it for `time`.
std::string TimeStem(const FILETIME& time);
// The length of the stem of this moment.
size_t StemLengthNow();

// Calls `attempt(stem_length)` with the stem length of the moment until the length was the same
// before and after the call, so that the call's own stem had it; at most a few tries. Answers
// whether a call ran with a steady length; `attempt`'s last result is its own to keep.
template <typename Attempt>
bool WithSteadyStemLength(Attempt&& attempt) {
  for (int tries = 0; tries < 5; ++tries) {
    const size_t before = StemLengthNow();
    attempt(before);
    if (StemLengthNow() == before) return true;
  }
  return false;
}

}  // namespace talvex::test
