# Cross-compiling for 64-bit Windows with Debian's clang and lld; programs run through Wine's
# 64-bit loader in a win64 prefix.
set(TALVEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
