#!/usr/bin/env bash
# Measures l2h against its peers and floors on the same generated data, in one run, at each
# size of L2H_BENCH_SIZES (default "10000 1000000"), and prints every figure, every ratio
# with the goal it is held to and whether it is MET or MISSED:
#   convert  N names, Latin2Hellas (defaults)   vs uconv -x Latin-Greek, a perl tr table, cat | cat
#   convert  N Greek names, --reverse --lower   vs uconv -x Greek-Latin, a perl tr table, cat | cat
#   list     N files, 100 a folder, --recursive vs find DIR -type f | LC_ALL=C sort
#   rename   the same N files, journaled        vs a bare renameat2 loop over the same pairs
#   journal  the undo journal's own cost: executeRenames with and without it (bench_fs)
#   linear   each stage's cost per item at the largest size against the smallest, less the
#            start-up (the same command over no names or an empty folder)
# The goals are set for a million items; they are judged at the largest size measured.
# Each time is the median of several runs: L2H_BENCH_RUNS (default 5) up to 100,000 items,
# L2H_BENCH_RUNS_LARGE (default 3) above, L2H_BENCH_RENAME_RUNS_LARGE (default 1) for the
# rename above, where each run needs a tree of its own. Peak memory is the maximum resident
# set size by /usr/bin/time. Builds the release preset first (L2H_BENCH_JOBS compilers,
# default 4); L2H_BENCH_BUILD=<folder> uses (and builds) another Release build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sizes=${L2H_BENCH_SIZES:-10000 1000000}
runs_small=${L2H_BENCH_RUNS:-5}
runs_large=${L2H_BENCH_RUNS_LARGE:-3}
rename_runs_large=${L2H_BENCH_RENAME_RUNS_LARGE:-1}
jobs=${L2H_BENCH_JOBS:-4}
targets=(--target l2h bare_rename_loop bench_fs bench_data)

if [ -n "${L2H_BENCH_BUILD:-}" ]; then
    build=$L2H_BENCH_BUILD
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" -j "$jobs" "${targets[@]}" >/dev/null
else
    build=$root/build/release
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake --preset release >/dev/null
    fi
    cmake --build --preset release -j "$jobs" "${targets[@]}" >/dev/null
fi
l2h=$build/cli/l2h
bare=$build/bench/peers/bare_rename_loop
gen=$build/bench/peers/bench_data
tr_peer=$root/bench/peers/greek_tr.pl
for tool in uconv perl find sort /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/l2h-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The benchmark's rename runs keep their undo journals here, so that they never push the
# user's own runs out of the journal folder.
export XDG_STATE_HOME=$work/state

runs_for() { if [ "$1" -le 100000 ]; then echo "$runs_small"; else echo "$runs_large"; fi; }

median() { sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) printf "%.6f\n", v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds taken by one run of a command or shell function, its output discarded.
time_once() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# The median of N runs, in seconds.
median_of() {
    local n=$1 i
    shift
    for ((i = 0; i < n; i++)); do time_once "$@"; done | median
}

# Peak resident memory in KiB of one more run of a program (not a shell function), with
# standard input from the file IN.
peak_kib() {
    local in=$1
    shift
    /usr/bin/time -f %M -o "$work/peak" "$@" <"$in" >/dev/null
    tail -n 1 "$work/peak"
}

# Figures, by key: "<measure>.<size>" -> seconds, "<measure>.peak.<size>" -> KiB.
declare -A fig

echo "Measuring at sizes: $sizes (work folder $work)"
# Start-up: each l2h command over no names or an empty folder. The per-item costs below
# leave it out, or a fixed cost would hide a cost that grows faster than the list.
mkdir "$work/empty"
startup_runs=$((runs_small * 2 + 1))
l2h_fwd_empty() { "$l2h" convert --builtin --forward </dev/null; }
l2h_rev_empty() { "$l2h" convert --builtin --reverse --lower </dev/null; }
l2h_list_empty() { "$l2h" list --recursive "$work/empty"; }
l2h_rename_empty() { "$l2h" rename --builtin --forward --recursive --quiet "$work/empty"; }
for m in l2h_fwd l2h_rev l2h_list l2h_rename; do
    fig[$m.0]=$(median_of "$startup_runs" "${m}_empty")
done
for n in $sizes; do
    runs=$(runs_for "$n")
    echo "  $n items: names ..."
    "$gen" names "$n" >"$work/latin.txt"
    "$l2h" convert --builtin --forward <"$work/latin.txt" >"$work/greek.txt"
    [ "$(wc -l <"$work/greek.txt")" -eq "$n" ] || { echo "compare.sh: l2h convert lost lines" >&2; exit 1; }
    # The perl peer does the same work: its output is l2h's, byte for byte, on these names.
    perl -CSD "$tr_peer" forward <"$work/latin.txt" | cmp -s - "$work/greek.txt" ||
        echo "  note: the perl peer's forward output differs from l2h's"
    "$l2h" convert --builtin --reverse --lower <"$work/greek.txt" >"$work/back.txt"
    perl -CSD "$tr_peer" reverse <"$work/greek.txt" | cmp -s - "$work/back.txt" ||
        echo "  note: the perl peer's reverse output differs from l2h's"

    l2h_fwd() { "$l2h" convert --builtin --forward <"$work/latin.txt"; }
    uconv_fwd() { uconv -x Latin-Greek -f utf-8 -t utf-8 <"$work/latin.txt"; }
    perl_fwd() { perl -CSD "$tr_peer" forward <"$work/latin.txt"; }
    cat_fwd() { cat "$work/latin.txt" | cat; }
    l2h_rev() { "$l2h" convert --builtin --reverse --lower <"$work/greek.txt"; }
    uconv_rev() { uconv -x Greek-Latin -f utf-8 -t utf-8 <"$work/greek.txt"; }
    perl_rev() { perl -CSD "$tr_peer" reverse <"$work/greek.txt"; }
    cat_rev() { cat "$work/greek.txt" | cat; }
    echo "  $n items: convert ..."
    for m in l2h_fwd uconv_fwd perl_fwd cat_fwd l2h_rev uconv_rev perl_rev cat_rev; do
        fig[$m.$n]=$(median_of "$runs" "$m")
    done
    fig[l2h_fwd.peak.$n]=$(peak_kib "$work/latin.txt" "$l2h" convert --builtin --forward)
    fig[l2h_rev.peak.$n]=$(peak_kib "$work/greek.txt" "$l2h" convert --builtin --reverse --lower)

    # One tree for the listing, renamed afterwards by the first l2h rename run.
    echo "  $n items: a tree of $((n / 100)) folders ..."
    tree=$work/tree
    "$gen" tree "$tree" "$n" 100
    l2h_list() { "$l2h" list --recursive "$tree"; }
    find_list() { find "$tree" -type f | LC_ALL=C sort; }
    [ "$(l2h_list | wc -l)" -eq "$n" ] && [ "$(find_list | wc -l)" -eq "$n" ] || {
        echo "compare.sh: l2h list or find did not list the $n files" >&2
        exit 1
    }
    echo "  $n items: list ..."
    fig[l2h_list.$n]=$(median_of "$runs" l2h_list)
    fig[find_list.$n]=$(median_of "$runs" find_list)
    fig[l2h_list.peak.$n]=$(peak_kib /dev/null "$l2h" list --recursive "$tree")

    # The bare loop gets the pairs l2h would make. A dry run exits 1 when some pair would
    # fail or be refused.
    echo "  $n items: rename ..."
    if ! "$l2h" rename --builtin --forward --recursive --dry-run "$tree" >"$work/pairs.txt" ||
        grep -q '  (' "$work/pairs.txt"; then
        echo "compare.sh: the generated names hold unchanged, refused or failing pairs" >&2
        exit 1
    fi
    sed 's| -> |\n|' "$work/pairs.txt" | tr '\n' '\0' >"$work/pairs.bin"
    rm -f "$work/pairs.txt"
    rename_count=$runs
    [ "$n" -le 100000 ] || rename_count=$rename_runs_large
    # Each run renames a fresh tree, the first the listed one; "time peak" lines.
    rename_runs() {
        local count=$1 r
        shift
        for ((r = 0; r < count; r++)); do
            if [ ! -d "$tree" ]; then "$gen" tree "$tree" "$n" 100; fi
            sync
            local start end
            start=$EPOCHREALTIME
            /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null
            end=$EPOCHREALTIME
            awk -v a="$start" -v b="$end" -v p="$(tail -n 1 "$work/peak")" \
                'BEGIN { printf "%.6f %s\n", b - a, p }'
            rm -rf "$tree"
        done
    }
    rename_runs "$rename_count" "$l2h" rename --builtin --forward --recursive --quiet "$tree" \
        >"$work/rename.l2h"
    rename_runs "$rename_count" "$bare" "$work/pairs.bin" >"$work/rename.bare"
    fig[l2h_rename.$n]=$(awk '{ print $1 }' "$work/rename.l2h" | median)
    fig[bare_rename.$n]=$(awk '{ print $1 }' "$work/rename.bare" | median)
    fig[l2h_rename.peak.$n]=$(awk '$2 > m { m = $2 } END { print m }' "$work/rename.l2h")
    fig[bare_rename.peak.$n]=$(awk '$2 > m { m = $2 } END { print m }' "$work/rename.bare")
    rm -rf "$XDG_STATE_HOME" "$work/pairs.bin"
done

# The journal's own cost: the core's rename loop over 10,000 files, with and without it.
journal_runs=$runs_small
"$build/bench/fs/bench_fs" --benchmark_filter='^executeRenames/' \
    --benchmark_repetitions="$journal_runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null >"$work/journal.csv"
journal_ms() { awk -F, -v name="\"executeRenames/$1_median\"" '$1 == name { print $3 }' "$work/journal.csv"; }
t_plain_ms=$(journal_ms 0)
t_journal_ms=$(journal_ms 1)

ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# verdict VALUE OP GOAL: OP is ">=", "<=" or "<".
verdict() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN {
    ok = (op == ">=") ? (v >= g) : (op == "<=") ? (v <= g) : (v < g); print ok ? "MET" : "MISSED" }'; }
count() { awk -v n="$1" 'BEGIN { if (n >= 1000000 && n % 1000000 == 0) printf "%dM", n / 1000000;
    else if (n >= 1000 && n % 1000 == 0) printf "%dk", n / 1000; else printf "%d", n }'; }

small=${sizes%% *}
large=${sizes##* }
L=$(count "$large")

echo
echo "Times (median) and peaks, at each size:"
printf '%-38s' "measure"
for n in $sizes; do printf ' %14s' "$(count "$n")"; done
echo
row() {
    local label=$1 key=$2 n
    printf '%-38s' "$label"
    for n in $sizes; do printf ' %14s' "$(ms "${fig[$key.$n]}")"; done
    echo
}
peak_row() {
    local label=$1 key=$2 n
    printf '%-38s' "$label"
    for n in $sizes; do printf ' %14s' "$(mib "${fig[$key.peak.$n]}")"; done
    echo
}
row "l2h convert (Latin2Hellas)" l2h_fwd
row "uconv -x Latin-Greek" uconv_fwd
row "perl tr (forward)" perl_fwd
row "cat | cat (Latin names)" cat_fwd
row "l2h convert --reverse --lower" l2h_rev
row "uconv -x Greek-Latin" uconv_rev
row "perl tr (reverse, lowercase)" perl_rev
row "cat | cat (Greek names)" cat_rev
row "l2h list --recursive" l2h_list
row "find -type f | LC_ALL=C sort" find_list
row "l2h rename (journaled)" l2h_rename
row "bare renameat2 loop" bare_rename
peak_row "peak: l2h convert" l2h_fwd
peak_row "peak: l2h convert --reverse --lower" l2h_rev
peak_row "peak: l2h list --recursive" l2h_list
peak_row "peak: l2h rename" l2h_rename
peak_row "peak: bare renameat2 loop" bare_rename

echo
if [ "$L" = 1M ]; then echo "Goals at 1M items:"; else echo "Goals at $L items (set for 1M):"; fi
printf '%-56s %10s  %-14s %s\n' "measure" "ratio" "goal" ""
goal() { # label value unit op goal
    printf '%-56s %10s  %-14s %s\n' "$1" "$2$3" "$4 $5" "$(verdict "$2" "$4" "$5")"
}
for dir in fwd rev; do
    if [ "$dir" = fwd ]; then what="convert $L names"; up="Latin-Greek"; else
        what="convert --reverse --lower $L"; up="Greek-Latin"; fi
    goal "$what: uconv $up / l2h" "$(ratio "${fig[uconv_$dir.$large]}" "${fig[l2h_$dir.$large]}")" x ">=" 40
    goal "$what: perl tr / l2h" "$(ratio "${fig[perl_$dir.$large]}" "${fig[l2h_$dir.$large]}")" x ">=" 3
    goal "$what: l2h / cat | cat" "$(ratio "${fig[l2h_$dir.$large]}" "${fig[cat_$dir.$large]}")" x "<=" 8
    goal "$what: peak memory" "$(awk -v k="${fig[l2h_$dir.peak.$large]}" 'BEGIN { printf "%.1f", k / 1024 }')" \
        " MiB" "<" 64
done
goal "list $L files: l2h / find | sort" "$(ratio "${fig[l2h_list.$large]}" "${fig[find_list.$large]}")" x "<=" 1.0
goal "list $L files: peak memory" "$(awk -v k="${fig[l2h_list.peak.$large]}" 'BEGIN { printf "%.1f", k / 1024 }')" \
    " MiB" "<" 150
goal "rename $L files: peak l2h / bare loop" \
    "$(ratio "${fig[l2h_rename.peak.$large]}" "${fig[bare_rename.peak.$large]}")" x "<" 3
goal "rename $L files: time l2h / bare loop" \
    "$(ratio "${fig[l2h_rename.$large]}" "${fig[bare_rename.$large]}")" x "<=" 1.3
printf '%-56s %10s  %-14s %s\n' "rename loop, journal on / off (bench_fs, 10k)" \
    "$(ratio "$t_journal_ms" "$t_plain_ms")x" "(shown)" \
    "$(awk -v a="$t_journal_ms" -v b="$t_plain_ms" 'BEGIN { printf "%.1f ms / %.1f ms", a, b }')"

if [ "$small" != "$large" ]; then
    S=$(count "$small")
    echo
    echo "Linear: cost per item at $L against $S, less the start-up (goal: within 1.3x):"
    printf '%-34s %10s %12s %12s %8s  %s\n' "stage" "start-up" "$S" "$L" "ratio" ""
    per_item() {
        local label=$1 key=$2 a b r
        a=$(awk -v t="${fig[$key.$small]}" -v z="${fig[$key.0]}" -v n="$small" \
            'BEGIN { printf "%.1f", (t - z) * 1e9 / n }')
        b=$(awk -v t="${fig[$key.$large]}" -v z="${fig[$key.0]}" -v n="$large" \
            'BEGIN { printf "%.1f", (t - z) * 1e9 / n }')
        r=$(ratio "$b" "$a")
        printf '%-34s %10s %9s ns %9s ns %7sx  %s\n' "$label" "$(ms "${fig[$key.0]}")" "$a" "$b" "$r" \
            "$(verdict "$r" "<=" 1.3)"
    }
    per_item "l2h convert (Latin2Hellas)" l2h_fwd
    per_item "l2h convert --reverse --lower" l2h_rev
    per_item "l2h list --recursive" l2h_list
    per_item "l2h rename (journaled)" l2h_rename
fi

echo
echo "median of $runs_small runs up to 100k items, $runs_large above ($rename_runs_large for a rename" \
    "above 100k); start-up: median of $startup_runs;" \
    "bench_fs: median of $journal_runs; build: $build"
