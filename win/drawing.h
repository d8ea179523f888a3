#pragma once
// Owners of drawing state: a saved DC state, a paint cycle, a metafile.
#include <windows.h>

#include "win/unique_any.h"

namespace talvex::win {

namespace traits {
struct Metafile {
  using type = HMETAFILE;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::DeleteMetaFile(h); }
};
// A metafile DC still being recorded: closing it yields the metafile, which is then deleted.
struct MetafileDc {
  using type = HDC;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept {
    HMETAFILE recorded = ::CloseMetaFile(h);
    if (recorded) ::DeleteMetaFile(recorded);
  }
};
}  // namespace traits

using unique_hmetafile = unique_any<traits::Metafile>;
using unique_metafile_hdc = unique_any<traits::MetafileDc>;

// Everything a drawing changes in a DC (mapping, origins, alignment, objects) is put back.
class SavedDcState {
 public:
  explicit SavedDcState(HDC dc) noexcept : dc_(dc), saved_(::SaveDC(dc)) {}
  ~SavedDcState() {
    if (saved_) ::RestoreDC(dc_, saved_);
  }
  SavedDcState(const SavedDcState&) = delete;
  SavedDcState& operator=(const SavedDcState&) = delete;

 private:
  HDC dc_;
  int saved_;
};

// One BeginPaint/EndPaint cycle of a window.
class PaintScope {
 public:
  explicit PaintScope(HWND window) noexcept : window_(window) { dc_ = ::BeginPaint(window, &paint_); }
  ~PaintScope() {
    if (dc_) ::EndPaint(window_, &paint_);
  }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_ = {};
  HDC dc_;
};

}  // namespace talvex::win
