#include "framework/module.h"

#include <iterator>
#include <new>

namespace talvex::fw {

namespace {

alignas(Module) unsigned char g_module_storage[sizeof(Module)];
volatile LONG g_module_state = 0;  // 0: not built, 1: being built, 2: built

}  // namespace

// Built on first use and never destroyed by the runtime: at process termination its destructor
// would free memory and delete locks that threads the system has already killed may hold. A real
// unload destroys it explicitly. Built under an interlocked flag rather than as a function-local
// static, whose guard would pull the C++ runtime's thread library into the DLL.
Module& Module::Get() noexcept {
  if (g_module_state != 2) {
    if (::InterlockedCompareExchange(&g_module_state, 1, 0) == 0) {
      new (g_module_storage) Module();
      ::InterlockedExchange(&g_module_state, 2);
    } else {
      while (g_module_state != 2) ::SwitchToThread();
    }
  }
  return *reinterpret_cast<Module*>(g_module_storage);
}

void Module::Destroy() noexcept {
  if (g_module_state != 2) return;
  reinterpret_cast<Module*>(g_module_storage)->~Module();
  ::InterlockedExchange(&g_module_state, 0);
}

void Module::Init(HINSTANCE instance, const GUID& libid) noexcept {
  instance_ = instance;
  libid_ = libid;
  lock_count_ = 0;
}

void Module::Term() noexcept {
  std::vector<TermEntry> funcs;
  {
    win::ScopedLock lock(term_lock_);
    funcs.swap(term_funcs_);
  }
  for (auto it = funcs.rbegin(); it != funcs.rend(); ++it) it->func(it->data);
}

bool Module::AddTermFunc(TermFunc func, void* data) noexcept {
  try {
    win::ScopedLock lock(term_lock_);
    term_funcs_.push_back({func, data});
    return true;
  } catch (...) {
    return false;
  }
}

bool Module::AddCreateWndData(void* object) noexcept {
  try {
    win::ScopedLock lock(window_lock_);
    create_wnd_.push_back({::GetCurrentThreadId(), object});
    return true;
  } catch (...) {
    return false;
  }
}

void* Module::ExtractCreateWndData() noexcept {
  win::ScopedLock lock(window_lock_);
  const DWORD thread = ::GetCurrentThreadId();
  for (auto it = create_wnd_.rbegin(); it != create_wnd_.rend(); ++it) {
    if (it->thread_id == thread) {
      void* object = it->object;
      create_wnd_.erase(std::next(it).base());
      return object;
    }
  }
  return nullptr;
}

}  // namespace talvex::fw
