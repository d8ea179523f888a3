# What the benchmark scripts share. Source it after scripts/wine-env.sh.

# A prefix of its own in <out>, with <build>'s URL-file DLL registered; exports WINEPREFIX.
bench_registered_prefix() {
  local build=$1 out=$2
  # The prefix helper registers <dir>/url/Talvex.dll into <dir>/wine/url.
  mkdir -p "$out/url"
  cp "$build/url/Talvex.dll" "$out/url/Talvex.dll"
  talvex_wine_env "$out"
  talvex_fresh_prefix "$out" url
  export WINEPREFIX="$out/wine/url"
}
