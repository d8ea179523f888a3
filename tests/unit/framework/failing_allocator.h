#pragma once
// A global allocator for this test program that can be told to fail: every allocation of the
// arming thread from the n-th on throws std::bad_alloc (or answers null for the nothrow forms).
#include <cstddef>

namespace talvex::test {

class FailingAllocations {
 public:
  // Allocations 0 .. n-1 of this thread still succeed.
  explicit FailingAllocations(long succeeding) noexcept;
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  // Whether an allocation was refused since arming.
  static bool refused() noexcept;
};

}  // namespace talvex::test
