#pragma once
// Who started the host. Chromium and Edge pass the calling extension's origin first; Firefox passes
// the host manifest's path, then the add-on's ID. Only Talvex's own extension is served.
namespace talvex::bridge {

bool IsOwnCaller(int argc, const wchar_t* const* argv);

}  // namespace talvex::bridge
