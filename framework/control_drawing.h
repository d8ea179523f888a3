#pragma once
// The picture both controls draw: a rectangle over the bounds and a caption centred on its
// baseline at the bounds' centre, with the DC's current pen, brush, font and colours.
#include <windows.h>

namespace talvex::fw {

// The drawing calls' results are not looked at: the picture is best effort.
void DrawCaptionedRectangle(HDC dc, const RECT& bounds, const char* caption) noexcept;

}  // namespace talvex::fw
