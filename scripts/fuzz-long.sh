#!/usr/bin/env bash
# Long fuzzing runs: every libFuzzer target of build/fuzz (or the ones named) runs until it
# has made RUNS executions or SECONDS have passed, whichever comes first, all targets at
# once (one process each). Prints, per target, the executions reached, the time taken and
# whether anything was found. The corpus each run grows is kept in build/fuzz/long-corpus
# so the next long run starts where this one stopped.
#
#   scripts/fuzz-long.sh [-n RUNS] [-t SECONDS] [target ...]
#   scripts/fuzz-long.sh -n 10000000 -t 3600           # the figures for the README
#
# Build the targets first: cmake --preset fuzz && cmake --build --preset fuzz
# Exit status: 0 when no target found anything, 1 when one did (its input is kept and its
# log's tail printed), 2 for bad usage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=10000000
seconds=3600
while getopts "n:t:h" opt; do
    case $opt in
    n) runs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    h)
        sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if ! [[ $runs =~ ^[0-9]+$ && $seconds =~ ^[0-9]+$ ]]; then
    echo "fuzz-long.sh: RUNS and SECONDS are whole numbers" >&2
    exit 2
fi

targets=()
if [ $# -gt 0 ]; then
    for name in "$@"; do
        name=${name#fuzz_}
        targets+=("build/fuzz/fuzz/$name/fuzz_$name")
    done
else
    shopt -s nullglob
    targets=(build/fuzz/fuzz/*/fuzz_*)
fi
for t in "${targets[@]}"; do
    if [ ! -x "$t" ]; then
        echo "fuzz-long.sh: $t is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
        exit 2
    fi
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz-long.sh: no fuzz targets built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 2
fi

logs=$(mktemp -d)
pids=()
for t in "${targets[@]}"; do
    name=$(basename "$t")
    corpus="build/fuzz/long-corpus/$name"
    artifacts="build/fuzz/long-artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    seeds="fuzz/${name#fuzz_}/corpus"
    [ -d "$seeds" ] && cp -rn "$seeds"/. "$corpus"/
    (
        start=$(date +%s)
        set +e
        "$t" -runs="$runs" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$corpus" >"$logs/$name.log" 2>&1
        echo "$? $(($(date +%s) - start))" >"$logs/$name.status"
    ) &
    pids+=($!)
done
echo "fuzzing ${#targets[@]} target(s) to $runs executions or ${seconds}s each ..."
for pid in "${pids[@]}"; do
    wait "$pid" || true
done

found=0
printf '%-22s %14s %9s %9s  %s\n' target executions seconds exec/s result
for t in "${targets[@]}"; do
    name=$(basename "$t")
    read -r status took <"$logs/$name.status"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -n 1)
    if [ -z "$execs" ]; then
        # A crash ends the run before the final stats; the last status line still counts.
        execs=$(grep -oE '^#[0-9]+' "$logs/$name.log" | tail -n 1 | tr -d '#')
    fi
    execs=${execs:-0}
    rate=$((took > 0 ? execs / took : execs))
    if [ "$status" -eq 0 ]; then
        result="no finding"
    else
        result="FOUND (exit $status), inputs in build/fuzz/long-artifacts/$name"
        found=1
    fi
    printf '%-22s %14s %9s %9s  %s\n' "$name" "$execs" "$took" "$rate" "$result"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$logs/$name.log" | sed 's/^/    /'
    fi
done
rm -rf "$logs"
exit $found
