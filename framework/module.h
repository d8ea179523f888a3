#pragma once
// The module record: one per process, set up at load and torn down at unload.
#include <windows.h>

#include <vector>

#include "win/sync.h"

namespace talvex::fw {

class Module {
 public:
  using TermFunc = void (*)(void* data);

  static Module& Get() noexcept;

  void Init(HINSTANCE instance, const GUID& libid) noexcept;
  // Runs the clean-up actions, each once, the last registered first.
  void Term() noexcept;
  // Frees the record and deletes its locks; only at a real unload, after Term.
  static void Destroy() noexcept;

  HINSTANCE instance() const noexcept { return instance_; }
  const GUID& libid() const noexcept { return libid_; }

  LONG Lock() noexcept { return ::InterlockedIncrement(&lock_count_); }
  LONG Unlock() noexcept { return ::InterlockedDecrement(&lock_count_); }
  LONG lock_count() const noexcept { return lock_count_; }

  // Serialises the creation of class objects.
  win::CriticalSection& object_lock() noexcept { return object_lock_; }
  // Serialises the one-time loading of dispatch type information.
  win::CriticalSection& type_info_lock() noexcept { return type_info_lock_; }
  // Serialises the one-time registration of the control window class.
  win::CriticalSection& window_class_lock() noexcept { return window_class_lock_; }

  // Clean-up actions registered at run time (released type information and the like).
  bool AddTermFunc(TermFunc func, void* data) noexcept;

  // Hand-over of a window being created to its object: the creator registers the object for its
  // thread before CreateWindow, and the window's first message takes it back out. The newest entry
  // of the thread goes first, so a window created in between (a hook, a nested creation) takes its
  // own. False when the entry could not be stored; the window must then not be created.
  bool AddCreateWndData(void* object) noexcept;
  void* ExtractCreateWndData() noexcept;

 private:
  struct TermEntry {
    TermFunc func;
    void* data;
  };
  struct CreateWndEntry {
    DWORD thread_id;
    void* object;
  };

  HINSTANCE instance_ = nullptr;
  GUID libid_ = {};
  volatile LONG lock_count_ = 0;
  win::CriticalSection object_lock_;
  win::CriticalSection type_info_lock_;
  win::CriticalSection window_lock_;
  win::CriticalSection window_class_lock_;
  win::CriticalSection term_lock_;
  std::vector<TermEntry> term_funcs_;
  std::vector<CreateWndEntry> create_wnd_;
};

}  // namespace talvex::fw
