#pragma once
// The product's registry key under HKEY_CURRENT_USER, shared by the document control
// ("ActiveXWindow") and the setup control ("Templates").

namespace talvex {

constexpr char kProductKey[] = "Software\\Brastel\\Corvina";

}  // namespace talvex
