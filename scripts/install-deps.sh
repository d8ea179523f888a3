#!/usr/bin/env bash
# Installs everything the build and the test suite need on a fresh Debian 12 machine.
# Safe to run again: packages already present are left alone.
set -euo pipefail

need=(mingw-w64 mingw-w64-tools g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
      libwine-dev wine wine32:i386 wine64 xvfb xauth cmake ninja-build make procps python3 openssl googletest clang lld libclang-rt-14-dev
      chromium firefox-esr msitools wixl osslsigncode node-typescript)

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
root=$(cd "$(dirname "$0")/.." && pwd)

# The browser tests' driver from the npm registry, at the versions of the lock file; it drives the
# Chromium installed above and never downloads a browser of its own.
browser_driver() {
  if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  fi
  if [ ! -d "$root/tests/browser/node_modules/puppeteer-core" ]; then
    (cd "$root/tests/browser" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    echo "install-deps: installed puppeteer-core"
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all present"
  browser_driver
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: installed ${missing[*]}"
browser_driver
