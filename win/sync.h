#pragma once
// A critical section, its scoped lock and a condition to wait for under it.
#include <windows.h>

namespace talvex::win {

class CriticalSection {
 public:
  CriticalSection() noexcept { ::InitializeCriticalSection(&section_); }
  ~CriticalSection() { ::DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void lock() noexcept { ::EnterCriticalSection(&section_); }
  void unlock() noexcept { ::LeaveCriticalSection(&section_); }
  CRITICAL_SECTION* native() noexcept { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& section) noexcept : section_(section) { section_.lock(); }
  ~ScopedLock() { section_.unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& section_;
};

// Needs no clean-up: the platform's condition variables hold no resources.
class ConditionVariable {
 public:
  ConditionVariable() noexcept { ::InitializeConditionVariable(&variable_); }
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Called with `section` held; holds it again on return. False when the time ran out.
  bool Wait(CriticalSection& section, DWORD timeout_ms = INFINITE) noexcept {
    return ::SleepConditionVariableCS(&variable_, section.native(), timeout_ms) != FALSE;
  }
  void WakeAll() noexcept { ::WakeAllConditionVariable(&variable_); }

 private:
  CONDITION_VARIABLE variable_;
};

}  // namespace talvex::win
