# What both clang toolchain files share (Debian's clang with lld, against the MinGW-w64 headers,
# libraries and GCC runtime that the GCC build uses); they set TALVEX_MINGW_TRIPLET and the
# processor first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${TALVEX_MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${TALVEX_MINGW_TRIPLET})
set(CMAKE_RC_COMPILER ${TALVEX_MINGW_TRIPLET}-windres)

# clang finds the GCC runtime (crtbegin.o, libgcc, libstdc++) only in a folder named by a plain
# version, and Debian names it "12-posix"; without those startup files 32-bit exceptions abort.
# So the build gets a sysroot of two links: the MinGW-w64 tree and the posix GCC folder.
if(NOT TALVEX_CLANG_SYSROOT)
  set(TALVEX_CLANG_SYSROOT ${CMAKE_BINARY_DIR}/clang-sysroot)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVEX_CLANG_SYSROOT)
file(GLOB talvex_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${TALVEX_MINGW_TRIPLET}/*-posix)
if(NOT talvex_gcc_dirs)
  message(FATAL_ERROR "no posix GCC runtime in /usr/lib/gcc/${TALVEX_MINGW_TRIPLET} (scripts/install-deps.sh installs it)")
endif()
list(SORT talvex_gcc_dirs COMPARE NATURAL)
list(POP_BACK talvex_gcc_dirs talvex_gcc_dir)
get_filename_component(talvex_gcc_version ${talvex_gcc_dir} NAME)
string(REGEX REPLACE "-posix$" "" talvex_gcc_version ${talvex_gcc_version})
file(MAKE_DIRECTORY ${TALVEX_CLANG_SYSROOT}/lib/gcc/${TALVEX_MINGW_TRIPLET})
file(CREATE_LINK ${talvex_gcc_dir} ${TALVEX_CLANG_SYSROOT}/lib/gcc/${TALVEX_MINGW_TRIPLET}/${talvex_gcc_version} SYMBOLIC)
file(CREATE_LINK /usr/${TALVEX_MINGW_TRIPLET} ${TALVEX_CLANG_SYSROOT}/${TALVEX_MINGW_TRIPLET} SYMBOLIC)
set(CMAKE_SYSROOT ${TALVEX_CLANG_SYSROOT})

# lld, and the posix thread library that GCC's posix driver adds by itself.
# lld resolves archives in any order, so the flag may stand before the objects.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -lpthread")
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${TALVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
