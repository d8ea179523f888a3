# Cross-compiling for 32-bit Windows with Debian's clang and lld; programs run through Wine's
# 32-bit loader.
set(TALVEX_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
