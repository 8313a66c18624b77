#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz for SECONDS seconds each (default 20) from its
# seed corpus. A long run: scripts/fuzz.sh 3600.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-20}
shopt -s nullglob
targets=(build/fuzz/fuzz/*/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets built (cmake --preset fuzz && cmake --build --preset fuzz)"
    exit 1
fi
for t in "${targets[@]}"; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    seeds="fuzz/${name#fuzz_}/corpus"
    work=$(mktemp -d)
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
    echo "-- $name for ${seconds}s"
    log="$work.log"
    if ! "$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$work" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "$name: fuzzing found a failure"
        exit 1
    fi
    grep -E 'stat::number_of_executed_units' "$log" || true
    rm -f "$log"
    rm -rf "$work"
done
