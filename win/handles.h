#pragma once
// Owners of kernel, registry, module and GDI handles.
#include <windows.h>

#include "win/unique_any.h"

namespace talvex::win {

namespace traits {
struct File {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type h) noexcept { ::CloseHandle(h); }
};
struct Handle {
  using type = HANDLE;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::CloseHandle(h); }
};
struct Find {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type h) noexcept { ::FindClose(h); }
};
struct Key {
  using type = HKEY;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::RegCloseKey(h); }
};
struct Module {
  using type = HMODULE;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::FreeLibrary(h); }
};
struct GdiObject {
  using type = HGDIOBJ;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::DeleteObject(h); }
};
struct MemoryDc {
  using type = HDC;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::DeleteDC(h); }
};
struct Region {
  using type = HRGN;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::DeleteObject(h); }
};
struct Bitmap {
  using type = HBITMAP;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::DeleteObject(h); }
};
struct Window {
  using type = HWND;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::DestroyWindow(h); }
};
}  // namespace traits

using unique_hfile = unique_any<traits::File>;
using unique_handle = unique_any<traits::Handle>;
using unique_hfind = unique_any<traits::Find>;
using unique_hkey = unique_any<traits::Key>;
using unique_hmodule = unique_any<traits::Module>;
using unique_hgdiobj = unique_any<traits::GdiObject>;
using unique_hbitmap = unique_any<traits::Bitmap>;
using unique_hrgn = unique_any<traits::Region>;
using unique_mem_hdc = unique_any<traits::MemoryDc>;
using unique_hwnd = unique_any<traits::Window>;

// A window's (or the screen's) drawing context, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() {
    if (dc_) {
      LastErrorKeeper keep;
      ::ReleaseDC(window_, dc_);
    }
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects a GDI object into a DC for the owner's lifetime and puts the previous one back.
class SelectObjectScope {
 public:
  SelectObjectScope(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~SelectObjectScope() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }
  SelectObjectScope(const SelectObjectScope&) = delete;
  SelectObjectScope& operator=(const SelectObjectScope&) = delete;
  bool ok() const noexcept { return previous_ && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Redirects a predefined key (HKEY_CLASSES_ROOT) of this process to another key for the owner's
// lifetime; the platform keeps its own copy of the target handle.
class PredefinedKeyOverride {
 public:
  PredefinedKeyOverride(HKEY predefined, HKEY target) noexcept
      : predefined_(predefined), result_(::RegOverridePredefKey(predefined, target)) {}
  ~PredefinedKeyOverride() {
    if (result_ == ERROR_SUCCESS) {
      LastErrorKeeper keep;
      ::RegOverridePredefKey(predefined_, nullptr);
    }
  }
  PredefinedKeyOverride(const PredefinedKeyOverride&) = delete;
  PredefinedKeyOverride& operator=(const PredefinedKeyOverride&) = delete;
  LONG result() const noexcept { return result_; }

 private:
  HKEY predefined_;
  LONG result_;
};

}  // namespace talvex::win
