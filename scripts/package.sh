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
rm -f build/package/latin2hellas_*.deb
cpack --preset package

deb=$(ls build/package/latin2hellas_*.deb)
echo "== $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"
