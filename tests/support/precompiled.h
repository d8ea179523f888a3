// The platform and GoogleTest headers that nearly every test program includes, compiled once per
// build folder and used by every test program (target_precompile_headers in tests/CMakeLists.txt).
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
