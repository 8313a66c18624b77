#!/usr/bin/env bash
# Builds the Debian package the Debian way (debian/, dpkg-buildpackage -us -uc) from a
# copy of the tree in build/package/src, so the work tree stays clean; the packages land in
# build/package/: latin2hellas_VERSION_ARCH.deb, its -dbgsym package and the source package.
# Then checks them: the packaged l2h keeps lng.dat in the configuration folder, the compiler
# ran with dpkg-buildflags' optimisation, both programs are hardened, and lintian reports no
# error and no warning on the source and the binaries. Installs only what building and checking the
# package needs. Install it with: sudo apt install ./build/package/latin2hellas_*.deb
# JOBS (default: the number of cores) sets how many compilers run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/build/package
jobs=${JOBS:-$(nproc)}

# -- What the build needs: debian/control's Build-Depends (with build-essential), lintian,
# and hardening-check from devscripts.
if ! command -v dpkg-checkbuilddeps >/dev/null || ! dpkg-checkbuilddeps >/dev/null 2>&1 ||
    ! command -v lintian >/dev/null || ! command -v hardening-check >/dev/null; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    echo "Installing what building the package needs"
    $sudo apt-get update -q
    $sudo apt-get build-dep -y -q --no-install-recommends ./ </dev/null
    $sudo apt-get install -y -q --no-install-recommends lintian devscripts </dev/null
fi

# -- The build, in a copy: dpkg-buildpackage writes beside the source folder and leaves
# its own files in debian/.
rm -rf "$out"
mkdir -p "$out/src"
tar -c --exclude=./build --exclude=./.git --exclude=./.cache --exclude=./compile_commands.json \
    --exclude='*.swp' . | tar -x -C "$out/src"
# The upstream tarball is the tree less debian/, so that the source package is built and
# checked too: lintian reads debian/copyright only in a source package.
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
tar -c -C "$out/src" --exclude=./debian --transform "s,^\.,latin2hellas-${version%-*}," . |
    xz -T0 >"$out/latin2hellas_${version%-*}.orig.tar.xz"
echo "== dpkg-buildpackage -us -uc (log: build/package/build.log)"
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
    >"$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log" >&2
    echo "dpkg-buildpackage failed; the whole log is build/package/build.log" >&2
    exit 1
fi
changes=$(ls "$out"/latin2hellas_*.changes)
deb=$(ls "$out"/latin2hellas_*.deb)

# dpkg-buildflags alone sets the optimisation (so DEB_BUILD_OPTIONS=noopt works): no compile
# line carries an -O of CMake's build type, and NDEBUG is there as a Release build has it.
compiles=$(grep -E '^\[[0-9]+/[0-9]+\] /usr/bin/c\+\+ ' "$out/build.log" || true)
if [ -z "$compiles" ] || grep -qE ' -O(3|s|fast)( |$)' <<<"$compiles" ||
    grep -vqE ' -O2 .*-DNDEBUG' <<<"$compiles"; then
    echo "the compile lines do not carry dpkg-buildflags' -O2 and NDEBUG alone:" >&2
    grep -m3 -vE ' -O2 .*-DNDEBUG' <<<"$compiles" >&2
    exit 1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked/root"

# An installed program cannot write beside itself: the packaged l2h must read (and Save All
# write) the alphabet in the configuration folder. A one-pair alphabet there (k -> Q) shows
# which file it reads.
config=$unpacked/config
mkdir -p "$config/latin2hellas"
{
    printf '\x01\x00k\x01\x00Q'
    for _ in $(seq 2 41); do printf '\x00\x00\x00\x00'; done
    printf '\x02\x00xx\x00\x00'
} >"$config/latin2hellas/lng.dat"
got=$(XDG_CONFIG_HOME="$config" "$unpacked/root/usr/bin/l2h" convert --forward kalimera)
if [ "$got" != QALIMERA ]; then
    echo "the packaged l2h does not keep lng.dat in the configuration folder (got '$got')" >&2
    exit 1
fi

# Control flow integrity cannot be had: Debian 12's C library has no IBT/SHSTK marks.
echo "== hardening-check"
hardening-check --nocfprotection "$unpacked/root/usr/bin/l2h" "$unpacked/root/usr/bin/latin2hellas" |
    sed "s|$unpacked/root||"

echo "== lintian -EvIL +pedantic --fail-on error,warning $(basename "$changes")"
lintian -EvIL +pedantic --fail-on error,warning "$changes"

for package in "$out"/*.deb; do
    echo "== $(basename "$package") ($(du -k "$package" | cut -f1) KiB)"
    dpkg-deb --field "$package"
done
dpkg-deb --contents "$deb"
