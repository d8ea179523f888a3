# What the test runner and the demonstration share: the build, the X server, the Wine settings,
# the prefixes and the fixture web server. Source it, then call the functions.

# Configures (once) and builds both variants with the test suite into the build folder.
talvex_build() {
  local root=$1 build=$2
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DTALVEX_VARIANTS="url;sheet" -DTALVEX_TESTS=ON >/dev/null
  fi
  cmake --build "$build" -j"${TALVEX_JOBS:-$(nproc)}"
}

# Stops the fixture web server, every wineserver of the build's prefixes and their X servers.
talvex_stop_all() {
  local build=$1 v pid
  [ -n "${TALVEX_HTTP_PID:-}" ] && kill "$TALVEX_HTTP_PID" 2>/dev/null || true
  for v in url sheet reg; do WINEPREFIX="$build/wine/$v" wineserver -k 2>/dev/null || true; done
  for pid in ${TALVEX_XVFB_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
}

# One X server per prefix: two Wine sessions sharing one display were seen to slow every window
# operation of both to about 20 s once both had windows open.
talvex_start_displays() {
  local build=$1 v fd_file pids=""
  for v in url sheet reg; do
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
  export WINEARCH=win32
  export WINEDEBUG=-all
  # No Mono/Gecko prompts, no desktop entries written into the Linux home, no debugger windows.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  export WINEPREFIX="$1/wine/url"
}

# Creates the prefix of one variant anew, keeps its wineserver running for the run and registers
# that variant's DLL.
talvex_fresh_prefix() {
  local build=$1 variant=$2
  local prefix="$build/wine/$variant"
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  mkdir -p "$prefix"
  (
    export WINEPREFIX="$prefix"
    local display_var="TALVEX_DISPLAY_$variant"
    export DISPLAY="${!display_var:-${DISPLAY:-}}"
    # Made under a server of its own that is let go once the prefix has settled: a session that
    # goes on from the prefix's creation was seen to turn every later program about 20 s slower.
    wineboot -i </dev/null >/dev/null 2>&1
    # Dialogs under a bare X server close at once only when Wine does not wait for a manager.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
    # Then one kept server for the run, started with detached standard handles (otherwise every
    # test waits for the server's linger), and its system processes started once.
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    # The "reg" prefix is for the registration tests, which register and unregister themselves.
    if [ "$variant" != reg ]; then
      wine regsvr32 /s "$build/$variant/Talvex.dll" </dev/null >/dev/null 2>&1
    fi
  )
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
  for v in url sheet reg; do
    [ "$v" = reg ] || [ -f "$build/$v/Talvex.dll" ] || continue
    talvex_fresh_prefix "$build" "$v" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
}

# Starts the loopback fixture web server on a free port, serving the files of the folders given
# after the build folder; exports TALVEX_HTTP_PORT and TALVEX_HTTP_PID.
talvex_start_fixture_server() {
  local build=$1 root
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local stores=()
  for dir in "$@"; do stores+=(--store-dir "$dir"); done
  rm -f "$build/http.port"
  python3 "$root/tests/fixtures/http_server.py" --port-file "$build/http.port" "${stores[@]}" \
          </dev/null >"$build/http.log" 2>&1 &
  export TALVEX_HTTP_PID=$!
  for _ in $(seq 200); do [ -s "$build/http.port" ] && break; sleep 0.05; done
  export TALVEX_HTTP_PORT=$(cat "$build/http.port")
}
