#include "tests/unit/framework/failing_allocator.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace talvex::test {
namespace {

DWORD g_armed_thread = 0;
long g_left = 0;
bool g_refused = false;

bool ShouldFail() noexcept {
  if (g_armed_thread == 0 || g_armed_thread != ::GetCurrentThreadId()) return false;
  if (g_left > 0) {
    --g_left;
    return false;
  }
  g_refused = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) throw std::bad_alloc();
  void* memory = std::malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void* AllocateOrNull(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

FailingAllocations::FailingAllocations(long succeeding) noexcept {
  g_left = succeeding;
  g_refused = false;
  g_armed_thread = ::GetCurrentThreadId();
}

FailingAllocations::~FailingAllocations() { g_armed_thread = 0; }

bool FailingAllocations::refused() noexcept { return g_refused; }

}  // namespace talvex::test

void* operator new(std::size_t size) { return talvex::test::Allocate(size); }
void* operator new[](std::size_t size) { return talvex::test::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return talvex::test::AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return talvex::test::AllocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
