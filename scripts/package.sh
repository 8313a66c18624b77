#!/usr/bin/env bash
# Builds the Debian package into build/package/: a Release build that keeps lng.dat in the
# user's configuration folder, installed under /usr. Prints the package's name, size,
# control fields and contents. Install it with: sudo dpkg -i build/package/latin2hellas_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup-deps.sh

cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"

# An installed program cannot write beside itself: this build must read (and Save All
# write) the alphabet in the configuration folder. A one-pair alphabet there (k -> Q)
# shows which file the built l2h reads.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir "$config/latin2hellas"
{
    printf '\x01\x00k\x01\x00Q'
    for _ in $(seq 2 41); do printf '\x00\x00\x00\x00'; done
    printf '\x02\x00xx\x00\x00'
} >"$config/latin2hellas/lng.dat"
got=$(XDG_CONFIG_HOME="$config" build/package/cli/l2h convert --forward kalimera)
if [ "$got" != QALIMERA ]; then
    echo "build/package does not keep lng.dat in the configuration folder (got '$got')" >&2
    exit 1
fi
rm -f build/package/latin2hellas_*.deb
cpack --preset package

deb=$(ls build/package/latin2hellas_*.deb)
echo "== $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"
