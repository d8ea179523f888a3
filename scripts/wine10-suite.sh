#!/usr/bin/env bash
# Runs the test suite of the trees built here by scripts/run-tests.sh under Wine 10, which needs a
# newer C library than Debian 12 has: in a chroot of Debian 13 ("trixie") made with debootstrap
# from Debian's own packages (about 3.7 GB, made once and kept in $TALVEX_TRIXIE_ROOT, by default
# /var/tmp/talvex-trixie). Needs root. TALVEX_ARCHS picks the architectures ("x86 x64" by default),
# extra arguments go to ctest, as in run-tests.sh. The trees' own Wine prefixes stay as they are:
# the chroot mounts Wine state of its own over <build>/wine. Not for the same tree while a suite
# runs on it outside. "--prepare" alone makes the chroot and runs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
archs=${TALVEX_ARCHS:-x86 x64}
jail=${TALVEX_TRIXIE_ROOT:-/var/tmp/talvex-trixie}
[ "$(id -u)" -eq 0 ] || { echo "wine10-suite: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }

prepare_only=; [ "${1:-}" = --prepare ] && { prepare_only=1; shift; }
arch_build() { if [ "$1" = x64 ]; then echo "$build/x64"; else echo "$build"; fi; }
for arch in $archs; do
  [ -n "$prepare_only" ] && break
  [ -f "$(arch_build "$arch")/CTestTestfile.cmake" ] ||
    { echo "wine10-suite: no $arch build in $(arch_build "$arch"); run scripts/run-tests.sh first" >&2; exit 1; }
done

# Runs a command in the chroot, in a mount namespace of its own so that nothing mounted here shows
# outside or outlives the command: the system folders, then the extra mounts ("source target" pairs,
# the targets inside the chroot) in $jail_mounts.
jail_mounts=
in_jail() {
  # The chroot's root a mount of its own, so that a test can make its own mounts private in it.
  local mounts="mount --bind '$jail' '$jail' && mount -t proc proc '$jail/proc'"
  mounts+=" && mount --rbind /dev '$jail/dev' && mount --rbind /sys '$jail/sys'"
  mounts+=" && mount -t tmpfs tmpfs '$jail/tmp'"
  local source target
  while read -r source target; do
    [ -n "$source" ] && mounts+=" && mount --bind '$source' '$jail$target'"
  done <<<"$jail_mounts"
  unshare --mount --propagation private sh -c "$mounts && exec chroot '$jail' \"\$@\"" in_jail "$@"
}

# The chroot: Wine 10 of both bitnesses and what the suite runs beside it (X server, ctest, the
# fixture server, the packaging tools, the browsers, node and TypeScript, the newer objdump, and
# the compilers, widl with the platform's IDL files, Ninja and make for the package test that
# builds a preset as an administrator would).
packages=(wine wine32:i386 wine64 xvfb xauth cmake ninja-build make python3 openssl file binutils-mingw-w64-i686
          binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev
          msitools wixl osslsigncode chromium firefox-esr nodejs node-typescript procps)
if [ "$(cat "$jail/.talvex-chroot" 2>/dev/null)" != "${packages[*]}" ]; then
  if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  # The machine's own Debian mirror.
  mirror=${TALVEX_DEBIAN_MIRROR:-$(cat /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list 2>/dev/null |
      sed -n -e 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' -e 's/^deb[[:space:]]\{1,\}\([^[:space:]]*\).*/\1/p' |
      grep -v security | head -n1 || true)}
  [ -n "$mirror" ] || { echo "wine10-suite: no Debian mirror found; set TALVEX_DEBIAN_MIRROR" >&2; exit 1; }
  if [ ! -x "$jail/usr/bin/apt-get" ]; then
    rm -rf "$jail"
    echo "wine10-suite: making the trixie chroot in $jail"
    debootstrap --variant=minbase --arch=amd64 trixie "$jail" "$mirror" >"$jail.debootstrap.log" 2>&1 ||
      { tail -n 20 "$jail.debootstrap.log"; exit 1; }
  fi
  echo "deb $mirror trixie main" >"$jail/etc/apt/sources.list"
  in_jail dpkg --add-architecture i386
  in_jail env DEBIAN_FRONTEND=noninteractive sh -c \
    "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${packages[*]} >/dev/null && apt-get clean"
  echo "${packages[*]}" >"$jail/.talvex-chroot"
fi
echo "wine10-suite: $(in_jail wine --version)"
[ -z "$prepare_only" ] || exit 0

# The source tree at its own path (the build folders hold absolute paths), and the chroot's own
# Wine state over each build folder's wine/.
state=$jail/var/lib/talvex-wine
for dir in "$root" "$build"; do
  mkdir -p "$jail$dir"
  jail_mounts+="$dir $dir"$'\n'
done
for arch in $archs; do
  mkdir -p "$state/$arch" "$(arch_build "$arch")/wine"
  jail_mounts+="$state/$arch $(arch_build "$arch")/wine"$'\n'
done
in_jail env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 TALVEX_BUILD_DIR="$build" \
    TALVEX_ARCHS="$archs" TALVEX_JOBS="${TALVEX_JOBS:-$(nproc)}" TALVEX_NO_BUILD=1 TALVEX_FUZZ_SECONDS=0 \
    bash "$root/scripts/run-tests.sh" "$@"
