#!/usr/bin/env bash
# The long kill test: `l2h rename` over a folder of FILES files stopped with SIGKILL at
# random moments KILLS times (runs alternate letter case; each starts from the original
# folder). After each kill it checks that no file is lost or duplicated, each is under its old name or its
# planned new one, nothing is outside the folder and a reload lists exactly what is there;
# then `l2h undo` (killed too, every third time, and run again) must give back the original
# folder exactly, names and contents. It prints the figures at the end.
#
#   scripts/kill-test.sh [FILES] [KILLS] [SEED]        defaults: 20000 50 1
#
# BUILD_DIR (default build/dev) is the build folder to use; the test and l2h are built in it
# first. Exit status 0 when every check held.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
files=${1:-20000}
kills=${2:-50}
seed=${3:-1}
build=${BUILD_DIR:-build/dev}
if ! [[ $files =~ ^[0-9]+$ && $kills =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/kill-test.sh [FILES] [KILLS] [SEED]" >&2
    exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "kill-test.sh: $build is not configured (cmake --preset dev, or set BUILD_DIR)" >&2
    exit 2
fi
cmake --build "$build" --target reliability_kill l2h >/dev/null
start=$(date +%s)
L2H_KILL_FILES=$files L2H_KILL_COUNT=$kills L2H_KILL_SEED=$seed \
    "$build/tests/reliability/reliability_kill" --gtest_brief=1 >"$build/kill-test.log" 2>&1 ||
    status=$?
status=${status:-0}
grep -E '^kill test:' "$build/kill-test.log" || true
if [ "$status" -ne 0 ]; then
    grep -vE '^(Running main|\[==|\[--)' "$build/kill-test.log" | head -n 60
    echo "kill test FAILED (log: $build/kill-test.log)"
    exit 1
fi
echo "kill test passed in $(($(date +%s) - start)) s (seed $seed)"
