#include "framework/module.h"

namespace talvex::fw {

namespace {
// At namespace scope, built before DllMain runs: a function-local static would pull the C++
// runtime's guard and its thread library into the DLL.
Module g_module;
}  // namespace

Module& Module::Get() noexcept { return g_module; }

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

void Module::AddCreateWndData(void* object) noexcept {
  try {
    win::ScopedLock lock(window_lock_);
    create_wnd_.push_back({::GetCurrentThreadId(), object});
  } catch (...) {
  }
}

void* Module::ExtractCreateWndData() noexcept {
  win::ScopedLock lock(window_lock_);
  const DWORD thread = ::GetCurrentThreadId();
  for (auto it = create_wnd_.begin(); it != create_wnd_.end(); ++it) {
    if (it->thread_id == thread) {
      void* object = it->object;
      create_wnd_.erase(it);
      return object;
    }
  }
  return nullptr;
}

}  // namespace talvex::fw
