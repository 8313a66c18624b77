#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package with lintian failing on
# any error or warning, a short fuzzing run and the format check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== format check"
scripts/check-format.sh

echo "== build and test (dev)"
cmake --preset dev -DL2H_WERROR=ON >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== build and test (ASan + UBSan)"
cmake --preset asan -DL2H_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== Debian package (Release build, hardening-check, lintian)"
JOBS=$jobs scripts/package.sh

echo "== fuzzing (short run)"
cmake --preset fuzz -DL2H_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
scripts/fuzz.sh 20
