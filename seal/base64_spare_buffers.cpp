#include "seal/base64_spare_buffers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace talvex::seal {

namespace {

// What a kept buffer says of itself, in its first bytes.
struct Record {
  uint32_t size;
  uint32_t dirty;
};

// Constant-initialised, without a destructor: nothing runs for them when the library loads or
// unloads but FreeSpareBuffers.
std::atomic<void*> g_kept[2] = {{nullptr}, {nullptr}};
std::atomic<unsigned> g_next_replaced{0};

}  // namespace

SpareBuffer TakeSpareBuffer(uint32_t size) {
  SpareBuffer taken;
  for (std::atomic<void*>& slot : g_kept) {
    void* bytes = slot.exchange(nullptr, std::memory_order_acquire);
    if (bytes == nullptr) continue;
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    if (record.size >= size && record.size / 2 <= size) {
      taken.bytes = bytes;
      taken.dirty = record.dirty < size ? record.dirty : size;
      return taken;
    }
    // Kept for a codec of another size: codecs of this size are the ones coming now.
    std::free(bytes);
  }
  return taken;
}

void KeepSpareBuffer(void* bytes, uint32_t size, uint32_t dirty) {
  if (bytes == nullptr) return;
  const Record record = {size, dirty > sizeof(Record) ? dirty : static_cast<uint32_t>(sizeof(Record))};
  std::memcpy(bytes, &record, sizeof record);
  for (std::atomic<void*>& slot : g_kept) {
    void* empty = nullptr;
    if (slot.compare_exchange_strong(empty, bytes, std::memory_order_acq_rel)) return;
  }
  // Both kept: this one in place of one of them, each in turn.
  const unsigned replaced = g_next_replaced.fetch_add(1, std::memory_order_relaxed) % 2;
  std::free(g_kept[replaced].exchange(bytes, std::memory_order_acq_rel));
}

void FreeSpareBuffers() {
  for (std::atomic<void*>& slot : g_kept) std::free(slot.exchange(nullptr, std::memory_order_acquire));
}

}  // namespace talvex::seal
