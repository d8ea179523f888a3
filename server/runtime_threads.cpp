// Stands in, through the linker's --wrap, for pthread_once and the pthread_key calls that the C++
// runtime (exception state, emulated thread-locals, static guards) makes: a once-only flag of its
// own and the platform's thread-local slots, whose values are ended by a thread-end callback.
#include "server/runtime_threads.h"

#include <windows.h>

#include <errno.h>
#include <pthread.h>

namespace {

using Destructor = void (*)(void*);

struct KeyEntry {
  volatile LONG claimed;
  volatile LONG ready;
  DWORD slot;
  Destructor destructor;
};

// The runtime asks for one or two keys; a fixed table needs neither allocation nor a lock to read.
constexpr unsigned kMaxKeys = 16;
// As many passes as posix promises, for destructors that store values again.
constexpr int kDestructorPasses = 4;
KeyEntry g_keys[kMaxKeys];

enum : LONG { kOnceNotRun = 0, kOnceRunning = 1, kOnceDone = 2 };

// Keys are entry numbers from 1, so a key whose slot was given back is never read again.
KeyEntry* EntryOf(pthread_key_t key) {
  if (key == 0 || key > kMaxKeys) return nullptr;
  KeyEntry* entry = &g_keys[key - 1];
  return ::InterlockedCompareExchange(&entry->ready, 1, 1) == 1 ? entry : nullptr;
}

void EndThreadValues() {
  for (int pass = 0; pass < kDestructorPasses; ++pass) {
    bool ended_any = false;
    for (KeyEntry& entry : g_keys) {
      if (::InterlockedCompareExchange(&entry.ready, 1, 1) != 1 || !entry.destructor) continue;
      void* value = ::TlsGetValue(entry.slot);
      if (!value) continue;
      ::TlsSetValue(entry.slot, nullptr);
      entry.destructor(value);
      ended_any = true;
    }
    if (!ended_any) return;
  }
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH) EndThreadValues();
}

}  // namespace

// In the loader's thread-callback list, which runs at every thread end while the DLL is loaded.
extern "C" __attribute__((section(".CRT$XLD"), used)) const PIMAGE_TLS_CALLBACK talvex_runtime_thread_callback =
    OnThreadEvent;

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
  if (::InterlockedCompareExchange(once, kOnceRunning, kOnceNotRun) == kOnceNotRun) {
    init();
    ::InterlockedExchange(once, kOnceDone);
    return 0;
  }
  while (::InterlockedCompareExchange(once, kOnceDone, kOnceDone) != kOnceDone) ::SwitchToThread();
  return 0;
}

extern "C" int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  for (unsigned i = 0; i < kMaxKeys; ++i) {
    KeyEntry& entry = g_keys[i];
    if (::InterlockedCompareExchange(&entry.claimed, 1, 0) != 0) continue;
    entry.slot = ::TlsAlloc();
    if (entry.slot == TLS_OUT_OF_INDEXES) {
      ::InterlockedExchange(&entry.claimed, 0);
      return EAGAIN;
    }
    entry.destructor = destructor;
    ::InterlockedExchange(&entry.ready, 1);
    *key = i + 1;
    return 0;
  }
  return EAGAIN;
}

extern "C" int __wrap_pthread_key_delete(pthread_key_t key) {
  KeyEntry* entry = EntryOf(key);
  if (!entry) return EINVAL;
  ::InterlockedExchange(&entry->ready, 0);
  ::TlsFree(entry->slot);
  ::InterlockedExchange(&entry->claimed, 0);
  return 0;
}

// The runtime reads its exception state here after failed calls whose last error is still wanted.
extern "C" void* __wrap_pthread_getspecific(pthread_key_t key) {
  const KeyEntry* entry = EntryOf(key);
  if (!entry) return nullptr;
  const DWORD last_error = ::GetLastError();
  void* value = ::TlsGetValue(entry->slot);
  ::SetLastError(last_error);
  return value;
}

extern "C" int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
  const KeyEntry* entry = EntryOf(key);
  if (!entry) return EINVAL;
  return ::TlsSetValue(entry->slot, const_cast<void*>(value)) ? 0 : ENOMEM;
}

namespace talvex::server {

void ReleaseRuntimeThreadData() noexcept {
  EndThreadValues();
  // The runtime never deletes its keys; left allocated, every load would cost a slot for good.
  for (unsigned i = 0; i < kMaxKeys; ++i) {
    if (EntryOf(i + 1)) __wrap_pthread_key_delete(i + 1);
  }
}

}  // namespace talvex::server
