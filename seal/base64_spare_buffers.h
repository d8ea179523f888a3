#pragma once
// Large codec buffers outlive their codec, for the next one. The seal path makes a new codec for
// every picture, and memory taken anew from the system costs a page fault for every 4 KiB written
// into it: about half of a decoding's time under Wine. Two buffers are kept at most, the newest.
#include <cstdint>

namespace talvex::seal {

struct SpareBuffer {
  void* bytes = nullptr;
  uint32_t dirty = 0;  // bytes from the start that may not be zero; all beyond are
};

// A kept buffer of `size` bytes to twice that, or none; no longer kept once taken. Kept buffers
// looked at on the way that are smaller or more than twice as large are freed.
SpareBuffer TakeSpareBuffer(uint32_t size);

// Keeps a buffer from std::calloc of at least `size` bytes (8 or more), all zero from `dirty` on,
// for a later codec; frees the buffer it replaces. Safe from any thread.
void KeepSpareBuffer(void* bytes, uint32_t size, uint32_t dirty);

// Frees the kept buffers (when the library is unloaded).
void FreeSpareBuffers();

}  // namespace talvex::seal
