#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in' | grep -v '\.h\.in$' || true)
[ ${#files[@]} -eq 0 ] && exit 0
bad=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! diff -q <(clang-format --style=file "$f") "$f" >/dev/null; then
        echo "not formatted: $f"
        bad=1
    fi
done
if [ $bad -ne 0 ]; then
    echo "Run: clang-format -i <file> (style in .clang-format)"
    exit 1
fi
echo "format ok (${#files[@]} files)"
