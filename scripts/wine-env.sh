# What the test runner and the demonstration share: the build, the X server, the Wine settings,
# the prefixes and the fixture web server. Source it, then call the functions.

# Wine 8's 64-bit loader is a program at a fixed address (0x7d000000), and the kernel may put a
# 64-bit process's heap anywhere in the gigabyte above its program, which holds the address Wine
# maps the shared user data at (0x7ffe0000). About one start in 5,000 then ends at once with exit
# status 1 ("failed to map the shared user data", shown only with WINEDEBUG=err+all), or with
# error 1359 when a Windows program started it. Runs the calling script again with address-space
# randomisation off, for it and all it starts, unless it is off already or the system refuses.
talvex_without_address_randomisation() {
  local script=$1 machine
  shift
  machine=$(uname -m)
  (( 0x$(cat /proc/self/personality) & 0x0040000 )) && return 0
  if setarch "$machine" --addr-no-randomize true 2>/dev/null; then
    exec setarch "$machine" --addr-no-randomize bash "$script" "$@"
  fi
  echo "wine-env: address-space randomisation stays on (setarch refused): now and then a 64-bit Wine program may fail to start" >&2
}

# The architecture is a setting: x86 (the default; win32 prefixes, the 32-bit loader) or x64 (win64
# prefixes, the 64-bit loader and script host). Pass it to talvex_build and talvex_wine_env, or set
# TALVEX_ARCH.
talvex_arch() { echo "${1:-${TALVEX_ARCH:-x86}}"; }

# The prefixes of a build folder: three per variant (the second and third let tests of per-prefix
# state run side by side), "reg" for the registration tests and, for x64, "wow" where both
# bitnesses are registered side by side.
talvex_prefix_names() {
  local names="url sheet reg url2 url3 sheet2 sheet3"
  if [ "$(talvex_arch "${1:-}")" = x64 ]; then echo "$names wow"; else echo "$names"; fi
}

# The toolchain file of an architecture (x86 or x64) and compiler (TALVEX_COMPILER: gcc, the
# default, or clang).
talvex_toolchain() {
  local arch compiler=${TALVEX_COMPILER:-gcc} prefix
  arch=$(talvex_arch "${1:-}")
  case $compiler in
    gcc) prefix=mingw ;;
    clang) prefix=clang-mingw ;;
    *) echo "unknown compiler $compiler (gcc or clang)" >&2; return 1 ;;
  esac
  case $arch in
    x64) echo "$prefix-x86_64.cmake" ;;
    x86) echo "$prefix-i686.cmake" ;;
    *) echo "unknown architecture $arch (x86 or x64)" >&2; return 1 ;;
  esac
}

# Configures (once, with Ninja) and builds both variants with the test suite into the build folder.
talvex_build() {
  local root=$1 build=$2 arch toolchain
  arch=$(talvex_arch "${3:-}")
  toolchain=$(talvex_toolchain "$arch") || return 1
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DTALVEX_VARIANTS="url;sheet" -DTALVEX_TESTS=ON \
          ${TALVEX_X86_BUILD_DIR:+-DTALVEX_X86_BUILD_DIR="$TALVEX_X86_BUILD_DIR"} >/dev/null
  elif ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$root/cmake/$toolchain" "$build/CMakeCache.txt"; then
    echo "$build was configured with another toolchain than cmake/$toolchain: delete it or set TALVEX_BUILD_DIR" >&2
    return 1
  fi
  cmake --build "$build" -j"${TALVEX_JOBS:-$(nproc)}"
}

# Stops the fixture web server, every wineserver of the build's prefixes and their X servers.
talvex_stop_all() {
  local build=$1 v pid
  [ -n "${TALVEX_HTTP_PID:-}" ] && kill "$TALVEX_HTTP_PID" 2>/dev/null || true
  for v in url sheet reg wow url2 url3 sheet2 sheet3; do
    [ -d "$build/wine/$v" ] && { WINEPREFIX="$build/wine/$v" wineserver -k 2>/dev/null || true; }
  done
  for pid in ${TALVEX_XVFB_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
}

# One X server per prefix: two Wine sessions sharing one display were seen to slow every window
# operation of both to about 20 s once both had windows open.
talvex_start_displays() {
  local build=$1 v fd_file pids="${TALVEX_XVFB_PIDS:-}"
  for v in $(talvex_prefix_names); do
    fd_file="$build/display-$v"
    rm -f "$fd_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" </dev/null >/dev/null 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
    [ -s "$fd_file" ] || { echo "Xvfb did not start" >&2; return 1; }
    export "TALVEX_DISPLAY_$v=:$(tr -d '[:space:]' <"$fd_file")"
  done
  export TALVEX_XVFB_PIDS="$pids"
  export DISPLAY=$TALVEX_DISPLAY_url
}

talvex_wine_env() {
  export TALVEX_ARCH
  TALVEX_ARCH=$(talvex_arch "${2:-}")
  if [ "$TALVEX_ARCH" = x64 ]; then
    export WINEARCH=win64 TALVEX_WINE_LOADER=/usr/lib/wine/wine64
  else
    export WINEARCH=win32 TALVEX_WINE_LOADER=wine
  fi
  export WINEDEBUG=-all
  # No Mono/Gecko prompts, no desktop entries written into the Linux home, no debugger windows.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  export WINEPREFIX="$1/wine/url"
}

# A booted, settled prefix that no test runs in, kept between runs of the same Wine and prefix
# kind: every prefix of a run is a fresh copy of it, which costs about a second where booting one
# costs several.
talvex_settled_template() {
  local build=$1
  local template="$build/wine/template" stamp
  stamp="$(wine --version 2>/dev/null) $WINEARCH settings 1"
  [ "$(cat "$template/.talvex-template" 2>/dev/null)" = "$stamp" ] && return 0
  WINEPREFIX="$template" wineserver -k 2>/dev/null || true
  rm -rf "$template"
  mkdir -p "$template"
  (
    export WINEPREFIX="$template"
    export DISPLAY="${TALVEX_DISPLAY_url:-${DISPLAY:-}}"
    # Made under a server of its own that is let go once the prefix has settled: a session that
    # goes on from the prefix's creation was seen to turn every later program about 20 s slower.
    wineboot -i </dev/null >/dev/null 2>&1
    # Dialogs under a bare X server close at once only when Wine does not wait for a manager.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || exit 1
    wineserver -w
  ) || { echo "wine-env: the template prefix $template could not be made" >&2; return 1; }
  # A prefix made while the disk was full boots with system files missing or empty; stamped, it
  # would be copied into every later run.
  local sys f
  for sys in system32 $([ "$WINEARCH" = win64 ] && echo syswow64); do
    for f in kernel32.dll ole32.dll oleaut32.dll urlmon.dll msi.dll user32.dll cscript.exe msiexec.exe; do
      [ -s "$template/drive_c/windows/$sys/$f" ] || {
        echo "wine-env: the template prefix lacks $sys/$f (disk full?); not kept" >&2
        rm -rf "$template"
        return 1
      }
    done
  done
  [ -s "$template/system.reg" ] && [ -s "$template/user.reg" ] || {
    echo "wine-env: the template prefix has no registry (disk full?); not kept" >&2
    rm -rf "$template"
    return 1
  }
  echo "$stamp" >"$template/.talvex-template"
}

# Copies a settled prefix. The platform's libraries and programs in the system folders, most of
# its size and never written in place during a run, are shared by hard links; the rest is copied.
talvex_copy_prefix() {
  python3 - "$1" "$2" <<'PY'
import os, shutil, sys
source, target = sys.argv[1:]
def copy(a, b):
    part = os.path.relpath(a, source).replace(os.sep, "/")
    if part.startswith(("drive_c/windows/system32/", "drive_c/windows/syswow64/")) and \
            part.endswith((".dll", ".exe")):
        os.link(a, b)
    else:
        shutil.copy2(a, b)
shutil.copytree(source, target, symlinks=True, copy_function=copy)
PY
}

# Creates the prefix of one variant anew from the settled template, keeps its wineserver running
# for the run and registers that variant's DLL; each name after the variant gets another such
# prefix of that variant.
talvex_fresh_prefix() {
  local build=$1 variant=$2 name pids=() status=0
  shift 2
  talvex_settled_template "$build" || return 1
  for name in "$variant" "$@"; do
    WINEPREFIX="$build/wine/$name" wineserver -k 2>/dev/null || true
    rm -rf "$build/wine/$name"
    talvex_copy_prefix "$build/wine/template" "$build/wine/$name"
  done
  for name in "$variant" "$@"; do
    talvex_keep_prefix "$build" "$variant" "$name" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  return $status
}

# One kept server for the run in a settled prefix, started with detached standard handles
# (otherwise every test waits for the server's linger), its system processes started once, and
# the variant's DLL registered. A step that fails spoils every test of the prefix (a program whose
# server goes away ends with 1 and no output), so it fails the set-up instead.
talvex_keep_prefix() {
  local build=$1 variant=$2 name=$3
  (
    export WINEPREFIX="$build/wine/$name"
    local display_var="TALVEX_DISPLAY_$name"
    export DISPLAY="${!display_var:-${DISPLAY:-}}"
    failed() { echo "wine-env: prefix $name: $1 failed with $2" >&2; exit 1; }
    # 2: a server already serves the folder (one still ending, or one of a removed folder whose
    # inode the fresh copy reuses).
    wineserver -p </dev/null >/dev/null 2>&1 || failed "starting its kept wineserver" $?
    "$TALVEX_WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1 || failed "its first program" $?
    # The "reg" prefix is for the registration tests, which register and unregister themselves;
    # "wow" holds the URL-file build of both bitnesses, each registered by its own regsvr32.
    case $variant in
      reg) ;;
      wow)
        "$TALVEX_WINE_LOADER" regsvr32 /s "$build/url/Talvex.dll" </dev/null >/dev/null 2>&1 ||
          failed "registering $build/url/Talvex.dll" $?
        local x86_dll=${TALVEX_X86_BUILD_DIR:-}/url/Talvex.dll
        if [ -n "${TALVEX_X86_BUILD_DIR:-}" ] && [ -f "$x86_dll" ]; then
          wine 'C:\windows\syswow64\regsvr32.exe' /s "$x86_dll" </dev/null >/dev/null 2>&1 ||
            failed "registering $x86_dll" $?
        fi ;;
      *) "$TALVEX_WINE_LOADER" regsvr32 /s "$build/$variant/Talvex.dll" </dev/null >/dev/null 2>&1 ||
           failed "registering $build/$variant/Talvex.dll" $? ;;
    esac
  )
}

# A benchmark program, built as the 32-bit test programs are; the caller adds includes, sources,
# libraries and the output.
talvex_bench_cxx() {
  i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -static "$@"
}

# Runs a benchmark script again under an X server of its own (the script checks TALVEX_IN_XVFB).
talvex_bench_in_xvfb() {
  local script=$1
  shift
  export TALVEX_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$script" "$@"
}

# A prefix of its own for an on-demand benchmark: <out>/wine/url with the build's URL-file DLL
# (copied to <out>/url) registered; exports WINEPREFIX.
talvex_bench_prefix() {
  local build=$1 out=$2
  mkdir -p "$out/url"
  cp "$build/url/Talvex.dll" "$out/url/Talvex.dll"
  talvex_wine_env "$out"
  talvex_fresh_prefix "$out" url
  export WINEPREFIX="$out/wine/url"
}

talvex_fresh_prefixes() {
  local build=$1 pids=() v
  talvex_settled_template "$build" || return 1
  for v in $(talvex_prefix_names); do
    case $v in
      reg) talvex_fresh_prefix "$build" "$v" & ;;
      wow) [ -f "$build/url/Talvex.dll" ] || continue; talvex_fresh_prefix "$build" "$v" & ;;
      url|sheet) [ -f "$build/$v/Talvex.dll" ] || continue; talvex_fresh_prefix "$build" "$v" "${v}2" "${v}3" & ;;
      *) continue ;;  # a variant's second and third prefixes, made with its first
    esac
    pids+=($!)
  done
  local status=0
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  return $status
}

# Starts the loopback fixture web server on a free port, serving the files of the folders given
# after the build folder, and over TLS with certificates made in $build/tls; exports
# TALVEX_HTTP_PORT, TALVEX_HTTP_PID, TALVEX_TLS_DIR and TALVEX_HTTPS_PORTS.
talvex_start_fixture_server() {
  local build=$1 root
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local stores=() dir
  for dir in "$@"; do stores+=(--store-dir "$dir"); done
  rm -f "$build/http.port"
  python3 "$root/tests/fixtures/http_server.py" --port-file "$build/http.port" "${stores[@]}" \
          --tls-dir "$build/tls" </dev/null >"$build/http.log" 2>&1 &
  export TALVEX_HTTP_PID=$!
  # The TLS certificates are made first, so this waits a little longer.
  for _ in $(seq 600); do [ -s "$build/http.port" ] && break; sleep 0.05; done
  export TALVEX_HTTP_PORT=$(cat "$build/http.port")
  export TALVEX_TLS_DIR="$build/tls"
  export TALVEX_HTTPS_PORTS=$(cat "$build/tls/ports")
}
