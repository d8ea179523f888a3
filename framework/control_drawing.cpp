#include "framework/control_drawing.h"

#include <cstring>

namespace talvex::fw {

void DrawCaptionedRectangle(HDC dc, const RECT& bounds, const char* caption) noexcept {
  ::Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  ::SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  // C++ division truncates toward zero, as the centre point asks.
  ::TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, caption,
             static_cast<int>(std::strlen(caption)));
}

}  // namespace talvex::fw
