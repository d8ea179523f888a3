# Wine settings shared by the test runner and the demonstration. Source it, then call the functions.

talvex_wine_env() {
  export WINEARCH=win32
  export WINEDEBUG=-all
  # No Mono/Gecko prompts, no desktop entries written into the Linux home, no debugger windows.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  export WINEPREFIX="$1/wine/url"
}

# Creates the prefix of one variant anew, keeps its wineserver running with detached standard
# handles (otherwise every test waits for the server's linger) and registers that variant's DLL.
talvex_fresh_prefix() {
  local build=$1 variant=$2
  local prefix="$build/wine/$variant"
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  mkdir -p "$prefix"
  (
    export WINEPREFIX="$prefix"
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    # Dialogs under a bare X server close at once only when Wine does not wait for a manager.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    # The "reg" prefix is for the registration tests, which register and unregister themselves.
    if [ "$variant" != reg ]; then
      wine regsvr32 /s "$build/$variant/Talvex.dll" </dev/null >/dev/null 2>&1
    fi
  )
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
