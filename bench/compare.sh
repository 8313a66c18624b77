#!/usr/bin/env bash
# Measures l2h against its peers on the same generated data, in one run, and prints the
# figures, the ratios and the goal each ratio is held to:
#   convert  100k names            l2h convert        vs  uconv -x Latin-Greek  (>= 20x faster)
#   list     100k files, 1k folders l2h list          vs  find | LC_ALL=C sort  (within 1.5x)
#   rename   10k files             l2h rename         vs  bare renameat2 loop   (within 1.3x)
#   journal  the undo journal's own cost: executeRenames with and without it (bench_fs)
#   memory   peak of l2h list on the 100k files                                 (under 64 MB)
# Each time is the best of several runs. Builds the release preset first when needed;
# L2H_BENCH_BUILD=<folder> uses (and builds) another Release build folder instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=${L2H_BENCH_RUNS:-5}
convert_runs=${L2H_BENCH_CONVERT_RUNS:-3}

if [ -n "${L2H_BENCH_BUILD:-}" ]; then
    build=$L2H_BENCH_BUILD
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target l2h bare_rename_loop bench_fs >/dev/null
else
    build=$root/build/release
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake --preset release >/dev/null
    fi
    cmake --build --preset release --target l2h bare_rename_loop bench_fs >/dev/null
fi
l2h=$build/cli/l2h
bare=$build/bench/peers/bare_rename_loop
for tool in uconv find sort /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/l2h-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The benchmark's rename runs keep their undo journals here, so that they never push the
# user's own runs out of the journal folder.
export XDG_STATE_HOME=$work/state

# Seconds taken by the best of N runs of a command (its output discarded).
best_of() {
    local n=$1
    shift
    local best="" start end took
    for ((i = 0; i < n; i++)); do
        start=$EPOCHREALTIME
        "$@" >/dev/null
        end=$EPOCHREALTIME
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then
            best=$took
        fi
    done
    echo "$best"
}

# Latin-letter Greek names built from syllables, numbered so that every name is unique.
make_names() {
    awk -v count="$1" 'BEGIN {
        srand(1253)
        n = split("ka li me ra ni kos pa pas the os ksi psa ri to ma ri a ge or gi os " \
                  "ela da tra gou di xo ro ne fe li stra ta mou si ki e le ni", syl, " ")
        for (i = 1; i <= count; i++) {
            name = sprintf("%05d ", i)
            words = 1 + int(rand() * 3)
            for (w = 0; w < words; w++) {
                len = 2 + int(rand() * 3)
                for (s = 0; s < len; s++) name = name syl[1 + int(rand() * n)]
                if (w < words - 1) name = name " "
            }
            print name
        }
    }'
}

# A tree of FOLDERS folders holding PER matching files each, plus one cover.jpg per folder.
make_tree() {
    local dir=$1 folders=$2 per=$3 f
    for ((f = 0; f < folders; f++)); do
        printf '%s/album %04d\0' "$dir" "$f"
    done | xargs -0 mkdir -p
    make_names $((folders * per)) | awk -v dir="$dir" -v per="$per" '{
        folder = sprintf("%s/album %04d", dir, int((NR - 1) / per))
        printf "%s/%s.mp3\n", folder, $0
        if ((NR - 1) % per == 0) printf "%s/cover.jpg\n", folder
    }' | tr '\n' '\0' | xargs -0 touch
}

echo "Generating data in $work ..."
make_names 100000 >"$work/names.txt"
make_tree "$work/list" 1000 100
make_tree "$work/rename-template" 100 100

# convert
l2h_convert() { "$l2h" convert --builtin --forward <"$work/names.txt"; }
uconv_convert() { uconv -x Latin-Greek -f utf-8 -t utf-8 <"$work/names.txt"; }
[ "$(l2h_convert | wc -l)" -eq 100000 ] || { echo "compare.sh: l2h convert lost lines" >&2; exit 1; }
t_convert=$(best_of "$convert_runs" l2h_convert)
t_uconv=$(best_of "$convert_runs" uconv_convert)

# list
l2h_list() { "$l2h" list --recursive --filter '*.mp3' "$work/list"; }
find_list() { find "$work/list" -type f -name '*.mp3' | LC_ALL=C sort; }
[ "$(l2h_list | wc -l)" -eq "$(find_list | wc -l)" ] || {
    echo "compare.sh: l2h list and find disagree" >&2
    exit 1
}
t_list=$(best_of "$runs" l2h_list)
t_find=$(best_of "$runs" find_list)

# memory
/usr/bin/time -v "$l2h" list --recursive "$work/list" >/dev/null 2>"$work/time.log"
peak_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.log")

# rename: every run on a fresh copy; the bare loop gets the pairs l2h would make.
cp -a "$work/rename-template" "$work/pairs-source"
# A dry run exits 1 when some pair would fail or be refused.
if ! "$l2h" rename --builtin --forward --recursive --dry-run "$work/pairs-source" >"$work/pairs.txt" ||
    grep -q '  (' "$work/pairs.txt"; then
    echo "compare.sh: the generated names hold unchanged, refused or failing pairs" >&2
    exit 1
fi
sed "s|$work/pairs-source|$work/run|g; s| -> |\n|" "$work/pairs.txt" | tr '\n' '\0' >"$work/pairs.bin"
rm -rf "$work/pairs-source"

rename_best() {
    local n=$1
    shift
    local best="" took
    for ((r = 0; r < n; r++)); do
        rm -rf "$work/run"
        cp -a "$work/rename-template" "$work/run"
        sync
        took=$(best_of 1 "$@")
        if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then
            best=$took
        fi
    done
    rm -rf "$work/run"
    echo "$best"
}
l2h_rename() { "$l2h" rename --builtin --forward --recursive "$work/run"; }
bare_rename() { "$bare" "$work/pairs.bin"; }
t_rename=$(rename_best "$runs" l2h_rename)
t_bare=$(rename_best "$runs" bare_rename)

# The journal's own cost: the core's rename loop over 10,000 files, with and without it.
"$build/bench/fs/bench_fs" --benchmark_filter='^executeRenames/' --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/journal.csv"
journal_ms() { awk -F, -v name="\"executeRenames/$1_median\"" '$1 == name { print $3 }' "$work/journal.csv"; }
t_plain_ms=$(journal_ms 0)
t_journal_ms=$(journal_ms 1)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v g="$3" -v op="$2" 'BEGIN {
    ok = (op == ">=") ? (v >= g) : (v < g); print ok ? "met" : "MISSED" }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }

r_convert=$(ratio "$t_uconv" "$t_convert")
r_list=$(ratio "$t_list" "$t_find")
r_rename=$(ratio "$t_rename" "$t_bare")
peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')

echo
printf '%-34s %12s %12s %9s  %-16s %s\n' "measure" "l2h" "peer" "ratio" "goal" ""
printf '%-34s %12s %12s %9s  %-16s %s\n' "convert 100k names (uconv)" "$(ms "$t_convert")" \
    "$(ms "$t_uconv")" "${r_convert}x" "peer/l2h >= 20" "$(verdict "$r_convert" ">=" 20)"
printf '%-34s %12s %12s %9s  %-16s %s\n' "list 100k files (find | sort)" "$(ms "$t_list")" \
    "$(ms "$t_find")" "${r_list}x" "l2h/peer < 1.5" "$(verdict "$r_list" "<" 1.5)"
printf '%-34s %12s %12s %9s  %-16s %s\n' "rename 10k files (renameat2 loop)" "$(ms "$t_rename")" \
    "$(ms "$t_bare")" "${r_rename}x" "l2h/peer < 1.3" "$(verdict "$r_rename" "<" 1.3)"
printf '%-34s %12s %12s %9s  %-16s %s\n' "rename loop, journal on / off" \
    "$(awk -v t="$t_journal_ms" 'BEGIN { printf "%.1f ms", t }')" \
    "$(awk -v t="$t_plain_ms" 'BEGIN { printf "%.1f ms", t }')" \
    "$(ratio "$t_journal_ms" "$t_plain_ms")x" "(shown, no goal)" ""
printf '%-34s %12s %12s %9s  %-16s %s\n' "peak memory, list 100k files" "$peak_mb MB" "" "" \
    "< 64 MB" "$(verdict "$peak_mb" "<" 64)"
echo
echo "best of $runs runs ($convert_runs for convert); build: $build"
