#!/usr/bin/env bash
# Measures l2h against its peers and floors on the same generated data, in one run, at each
# size of L2H_BENCH_SIZES (default "10000 100000 1000000"), and prints every figure, every
# ratio with the goal it is held to and whether it is MET or MISSED:
#   convert  N names, Latin2Hellas (defaults)   vs uconv -x Latin-Greek, a perl tr table and
#            a read/memcpy/write loop (the floor)
#   convert  N Greek names, --reverse --lower   vs uconv -x Greek-Latin, perl tr, the loop
#   spell    N names with --spell-greek          vs the same names without it
#   list     N files, 100 a folder, --recursive, and with --paths
#                                                vs find DIR -type f | LC_ALL=C sort
#   rename   the same N files, journaled        vs renameat2 over folder handles given the
#            same pairs (the floor), and over their paths from the working folder
#   undo     that rename taken back             vs the rename itself
#   journal  the undo journal's own cost: executeRenames with and without it (bench_fs)
#   greek    one name spelled from a warm cache and from none (the index built), the cache
#   linear   each stage's cost per item at the largest size against the size before it, and
#            the conversion's at ten times the largest against the largest
# The goals are set for a million items; each is shown at every size and counted at the
# largest.
#
# Runs are paired: in each round every command of a measure runs once, one after another
# (A B C A B C ...), and a ratio is the median of its rounds' ratios, so that a machine
# whose speed drifts moves both sides of a pair. A figure is the median of its rounds:
# L2H_BENCH_RUNS (default 5) up to 100,000 items, L2H_BENCH_RUNS_LARGE (default 3) above,
# L2H_BENCH_RENAME_RUNS_LARGE (default 3) for the rename and undo above, which take the tree
# forward and back in each round. Each command runs under measure_run, which gives its wall
# time, its CPU time (user and system, with its children's) and its peak resident memory; a
# command that fails makes its figures "failed", and every goal over them MISSED.
#
# L2H_BENCH_CPUS=0,1 runs the whole measure on those processors (through taskset), as a
# two-core machine would. Builds the release preset first (L2H_BENCH_JOBS compilers, default
# 4); L2H_BENCH_BUILD=<folder> uses (and builds) another Release build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -n "${L2H_BENCH_CPUS:-}" ] && [ -z "${L2H_BENCH_PINNED:-}" ]; then
    command -v taskset >/dev/null || { echo "compare.sh: taskset is missing" >&2; exit 1; }
    L2H_BENCH_PINNED=1 exec taskset -c "$L2H_BENCH_CPUS" bash "$0" "$@"
fi

sizes=${L2H_BENCH_SIZES:-10000 100000 1000000}
runs_small=${L2H_BENCH_RUNS:-5}
runs_large=${L2H_BENCH_RUNS_LARGE:-3}
rename_runs_large=${L2H_BENCH_RENAME_RUNS_LARGE:-3}
jobs=${L2H_BENCH_JOBS:-4}
targets=(--target l2h bare_rename_loop folder_rename_loop copy_loop measure_run bench_fs bench_data)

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
peers=$build/bench/peers
gen=$peers/bench_data
tr_peer=$root/bench/peers/greek_tr.pl
for tool in uconv perl find sort; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/l2h-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/runs"
# The benchmark's rename runs keep their undo journals here, so that they never push the
# user's own runs out of the journal folder; its Greek index cache is its own too, so that
# "cold" and "warm" are what this run made them.
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache

runs_for() { if [ "$1" -le 100000 ]; then echo "$runs_small"; else echo "$runs_large"; fi; }

# measure KEY [-i IN] [-o OUT] -- PROGRAM ARG...: one run, appended to KEY's figures at the
# size $n ("wall user sys peak status" a line).
measure() {
    local key=$1
    shift
    "$peers/measure_run" "$work/runs/$key.$n" "$@" || true
}

# round COUNT FUNCTION...: COUNT rounds, each calling every FUNCTION once, in turn.
rounds() {
    local count=$1 r f
    shift
    for ((r = 0; r < count; r++)); do
        for f in "$@"; do "$f"; done
    done
}

# The median of a[1..n], for mawk, which has no sort of its own.
median_awk='function median(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }'

# A figure of KEY at size N over its runs: the median wall seconds (wall), CPU seconds (cpu)
# or the largest peak in KiB (peak); "failed" when a run failed or none was made.
figure() {
    local what=$1 key=$2 n=$3 file=$work/runs/$2.$3
    [ -s "$file" ] || { echo failed; return; }
    awk -v what="$what" "$median_awk"'
        $5 != 0 { bad = 1 }
        { v[NR] = (what == "wall") ? $1 : (what == "cpu") ? $2 + $3 : $4 }
        END {
            if (bad) { print "failed"; exit }
            if (what == "peak") { m = 0; for (i = 1; i <= NR; i++) if (v[i] > m) m = v[i]; print m; exit }
            printf "%.6f\n", median(v, NR)
        }' "$file"
}

# The median over rounds of A's figure over B's (wall, cpu or peak), round by round;
# "failed" when either side failed or they did not run as often.
pair_ratio() {
    local what=$1 a=$work/runs/$2.$4 b=$work/runs/$3.$4
    [ -s "$a" ] && [ -s "$b" ] && [ "$(wc -l <"$a")" -eq "$(wc -l <"$b")" ] || { echo failed; return; }
    paste -d ' ' "$a" "$b" | awk -v what="$what" "$median_awk"'
        $5 != 0 || $10 != 0 { bad = 1 }
        {
            if (what == "wall") { x = $1; y = $6 } else if (what == "cpu") { x = $2 + $3; y = $7 + $8 }
            else { x = $4; y = $9 }
            if (y <= 0) bad = 1; else r[NR] = x / y
        }
        END {
            if (bad) { print "failed"; exit }
            printf "%.4f\n", median(r, NR)
        }'
}

echo "compare.sh on $(date -u '+%Y-%m-%d %H:%M UTC'), main $(git -C "$root" rev-parse --short HEAD)" \
    "($(git -C "$root" status --porcelain --untracked-files=no | grep -q . && echo "with local changes" || echo clean)), build $build"
echo "$(nproc) processors to run on ($(nproc --all) in the machine); sizes: $sizes; work folder $work"

have_greek=yes
"$l2h" convert --builtin --forward --spell-greek kalimera >/dev/null 2>&1 || have_greek=no
[ "$have_greek" = yes ] || echo "  note: --spell-greek fails here (no Greek dictionary?): its figures are failed"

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
    rm -f "$work/back.txt"

    l2h_fwd() { measure l2h_fwd -i "$work/latin.txt" -- "$l2h" convert --builtin --forward; }
    uconv_fwd() { measure uconv_fwd -i "$work/latin.txt" -- uconv -x Latin-Greek -f utf-8 -t utf-8; }
    perl_fwd() { measure perl_fwd -i "$work/latin.txt" -- perl -CSD "$tr_peer" forward; }
    copy_fwd() { measure copy_fwd -i "$work/latin.txt" -- "$peers/copy_loop"; }
    l2h_rev() { measure l2h_rev -i "$work/greek.txt" -- "$l2h" convert --builtin --reverse --lower; }
    uconv_rev() { measure uconv_rev -i "$work/greek.txt" -- uconv -x Greek-Latin -f utf-8 -t utf-8; }
    perl_rev() { measure perl_rev -i "$work/greek.txt" -- perl -CSD "$tr_peer" reverse; }
    copy_rev() { measure copy_rev -i "$work/greek.txt" -- "$peers/copy_loop"; }
    l2h_spell() {
        measure l2h_spell -i "$work/latin.txt" -- "$l2h" convert --builtin --forward --spell-greek
    }
    l2h_plain() { measure l2h_plain -i "$work/latin.txt" -- "$l2h" convert --builtin --forward; }
    echo "  $n items: convert ..."
    # Read once first, so that every command finds its input cached.
    cat "$work/latin.txt" "$work/greek.txt" >/dev/null
    rounds "$runs" l2h_fwd uconv_fwd perl_fwd copy_fwd
    rounds "$runs" l2h_rev uconv_rev perl_rev copy_rev
    echo "  $n items: spell ..."
    rounds "$runs" l2h_spell l2h_plain
    rm -f "$work/greek.txt"

    # One tree for the listing, then renamed forward and back in each round.
    echo "  $n items: a tree of $((n / 100)) folders ..."
    tree=$work/tree
    "$gen" tree "$tree" "$n" 100
    l2h_list() { measure l2h_list -- "$l2h" list --recursive "$tree"; }
    l2h_paths() { measure l2h_paths -- "$l2h" list --recursive --paths "$tree"; }
    find_list() { measure find_list -- bash -c 'find "$1" -type f | LC_ALL=C sort' find_list "$tree"; }
    [ "$("$l2h" list --recursive "$tree" | wc -l)" -eq "$n" ] &&
        [ "$("$l2h" list --recursive --paths "$tree" | wc -l)" -eq "$n" ] &&
        [ "$(find "$tree" -type f | wc -l)" -eq "$n" ] || {
        echo "compare.sh: l2h list or find did not list the $n files" >&2
        exit 1
    }
    echo "  $n items: list ..."
    rounds "$runs" l2h_list l2h_paths find_list

    # The loops get the pairs l2h would make, and the same pairs the other way to put the
    # tree back. A dry run exits 1 when some pair would fail or be refused.
    echo "  $n items: rename and undo ..."
    if ! "$l2h" rename --builtin --forward --recursive --dry-run "$tree" >"$work/pairs.txt" ||
        grep -q '  (' "$work/pairs.txt"; then
        echo "compare.sh: the generated names hold unchanged, refused or failing pairs" >&2
        exit 1
    fi
    sed 's| -> |\n|' "$work/pairs.txt" | tr '\n' '\0' >"$work/pairs.bin"
    sed 's|^\(.*\) -> \(.*\)$|\2\n\1|' "$work/pairs.txt" | tr '\n' '\0' >"$work/back.bin"
    rm -f "$work/pairs.txt"
    rename_count=$runs
    [ "$n" -le 100000 ] || rename_count=$rename_runs_large
    # Each command starts from the same tree with nothing left to write back; one that
    # finds the tree in another state fails, and its figures with it.
    l2h_rename() { sync; measure l2h_rename -- "$l2h" rename --builtin --forward --recursive --quiet "$tree"; }
    l2h_undo() { sync; measure l2h_undo -- "$l2h" undo; }
    folder_rename() { sync; measure folder_rename -- "$peers/folder_rename_loop" "$work/pairs.bin"; }
    folder_back() { sync; measure folder_back -- "$peers/folder_rename_loop" "$work/back.bin"; }
    bare_rename() { sync; measure bare_rename -- "$peers/bare_rename_loop" "$work/pairs.bin"; }
    bare_back() { sync; measure bare_back -- "$peers/bare_rename_loop" "$work/back.bin"; }
    rounds "$rename_count" l2h_rename l2h_undo folder_rename folder_back bare_rename bare_back
    rm -rf "$tree" "$XDG_STATE_HOME" "$work/pairs.bin" "$work/back.bin"
done

# Ten times the largest list through the conversion alone, for its cost per item where a
# fixed cost cannot hide one that grows faster than the list.
large=$(tr ' ' '\n' <<<"$sizes" | sort -n | tail -n 1)
top=$((large * 10))
echo "  $top items: convert, l2h alone ..."
"$gen" names "$top" >"$work/latin.txt"
n=$top
l2h_fwd() { measure l2h_fwd -i "$work/latin.txt" -- "$l2h" convert --builtin --forward; }
cat "$work/latin.txt" >/dev/null
rounds "$runs_large" l2h_fwd
rm -f "$work/latin.txt"

# One name: the index built from the dictionary with no cache, then from the cache it left,
# beside the same name without the spelling.
echo "  one name: --spell-greek, cold and warm ..."
n=1
greek_cold() {
    rm -rf "$XDG_CACHE_HOME"
    measure greek_cold -- "$l2h" convert --builtin --forward --spell-greek kalimera
}
greek_warm() { measure greek_warm -- "$l2h" convert --builtin --forward --spell-greek kalimera; }
plain_one() { measure plain_one -- "$l2h" convert --builtin --forward kalimera; }
rounds "$runs_small" greek_cold greek_warm plain_one
cache_bytes=failed
for file in "$XDG_CACHE_HOME"/latin2hellas/*; do
    [ -f "$file" ] || continue
    [ "$cache_bytes" = failed ] && cache_bytes=0
    cache_bytes=$((cache_bytes + $(stat -c %s "$file")))
done

# The journal's own cost: the core's rename loop over 10,000 files, with and without it.
journal_runs=$runs_small
"$build/bench/fs/bench_fs" --benchmark_filter='^executeRenames/' \
    --benchmark_repetitions="$journal_runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null >"$work/journal.csv" || true
journal_ms() {
    awk -F, -v name="\"executeRenames/$1_median\"" '$1 == name { v = $3 } END { print v == "" ? "failed" : v }' \
        "$work/journal.csv"
}
t_plain_ms=$(journal_ms 0)
t_journal_ms=$(journal_ms 1)

# Formatting; every one gives "failed" for a figure that is not a positive number.
number() { [[ $1 =~ ^[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$ ]] && awk -v v="$1" 'BEGIN { exit !(v > 0) }'; }
ms() { if number "$1"; then awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; else echo failed; fi; }
mib() { if number "$1"; then awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; else echo failed; fi; }
ratio() { if number "$1" && number "$2"; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; else echo failed; fi; }
fixed() { if number "$1"; then awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f", d, v }'; else echo failed; fi; }
# verdict VALUE OP GOAL, OP ">=", "<=" or "<": MISSED for a value that is empty, failed,
# zero or negative, whatever the goal, since no measure here can truly be any of those.
verdict() {
    number "$1" || { echo MISSED; return; }
    awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN {
        ok = (op == ">=") ? (v >= g) : (op == "<=") ? (v <= g) : (op == "<") ? (v < g) : 0
        print ok ? "MET" : "MISSED" }'
}
count() { awk -v n="$1" 'BEGIN { if (n >= 1000000 && n % 1000000 == 0) printf "%dM", n / 1000000;
    else if (n >= 1000 && n % 1000 == 0) printf "%dk", n / 1000; else printf "%d", n }'; }

L=$(count "$large")
missed=0
judged=0

echo
echo "Times (median) and peaks, at each size:"
printf '%-40s' "measure"
for n in $sizes; do printf ' %13s' "$(count "$n")"; done
echo
row() { # label key wall|cpu|peak
    local n v
    printf '%-40s' "$1"
    for n in $sizes; do
        v=$(figure "$3" "$2" "$n")
        if [ "$3" = peak ]; then v=$(mib "$v"); else v=$(ms "$v"); fi
        printf ' %13s' "$v"
    done
    echo
}
row "l2h convert (Latin2Hellas)" l2h_fwd wall
row "  CPU" l2h_fwd cpu
row "uconv -x Latin-Greek" uconv_fwd wall
row "perl tr (forward)" perl_fwd wall
row "read/memcpy/write loop (Latin names)" copy_fwd wall
row "l2h convert --reverse --lower" l2h_rev wall
row "  CPU" l2h_rev cpu
row "uconv -x Greek-Latin" uconv_rev wall
row "perl tr (reverse, lowercase)" perl_rev wall
row "read/memcpy/write loop (Greek names)" copy_rev wall
row "l2h convert --spell-greek" l2h_spell wall
row "  CPU" l2h_spell cpu
row "l2h list --recursive" l2h_list wall
row "l2h list --recursive --paths" l2h_paths wall
row "find -type f | LC_ALL=C sort" find_list wall
row "l2h rename (journaled)" l2h_rename wall
row "l2h undo (of that rename)" l2h_undo wall
row "renameat2 over folder handles" folder_rename wall
row "renameat2 over paths" bare_rename wall
row "peak: l2h convert" l2h_fwd peak
row "peak: l2h convert --reverse --lower" l2h_rev peak
row "peak: l2h convert --spell-greek" l2h_spell peak
row "peak: l2h list --recursive" l2h_list peak
row "peak: l2h list --recursive --paths" l2h_paths peak
row "peak: find | sort" find_list peak
row "peak: l2h rename" l2h_rename peak
row "peak: l2h undo" l2h_undo peak
row "peak: renameat2 over folder handles" folder_rename peak
row "peak: renameat2 over paths" bare_rename peak

echo
echo "Goals (set for 1M items; counted at $L). A ratio is the median of its rounds' ratios;"
echo "CPU is the same ratio of user + system time, beside it where l2h's threads make them differ."
printf '%-46s %-10s' "measure" "goal"
for n in $sizes; do printf ' %-19s' "$(count "$n")"; done
echo
# goal LABEL OP GOAL UNIT KIND ARGS...: one row, a cell a size. KIND "pair WHAT A B" is the
# paired ratio of A over B; "inverse WHAT A B" of B over A; "value FUNC [KEY]" is what
# FUNC N KEY prints.
goal() {
    local label=$1 op=$2 g=$3 unit=$4 kind=$5 n v c cell
    shift 5
    printf '%-46s %-10s' "$label" "$op $g$unit"
    for n in $sizes; do
        case $kind in
        pair) v=$(pair_ratio "$1" "$2" "$3" "$n") ;;
        inverse) v=$(pair_ratio "$1" "$3" "$2" "$n") ;;
        value) v=$("$1" "$n" "${2:-}") ;;
        esac
        c=$(verdict "$v" "$op" "$g")
        if [ "$n" = "$large" ]; then
            judged=$((judged + 1))
            [ "$c" = MET ] || missed=$((missed + 1))
        fi
        cell="$(fixed "$v" 2)$unit $c"
        [ "$v" = failed ] && cell="failed $c"
        printf ' %-19s' "$cell"
    done
    echo
}
# A CPU ratio beside its wall ratio: shown, not judged.
shown() {
    local label=$1 n v
    shift
    printf '%-46s %-10s' "$label" "(shown)"
    for n in $sizes; do
        v=$(pair_ratio "$@" "$n")
        printf ' %-19s' "$(fixed "$v" 2)x"
    done
    echo
}
peak_mib() { local k; k=$(figure peak "$2" "$1"); if number "$k"; then fixed "$(awk -v k="$k" 'BEGIN { print k / 1024 }')" 4; else echo failed; fi; }
names_per_second() { local t; t=$(figure wall l2h_spell "$1"); if number "$t"; then awk -v t="$t" -v n="$1" 'BEGIN { printf "%.4f", n / t / 1000 }'; else echo failed; fi; }
for dir in fwd rev; do
    if [ "$dir" = fwd ]; then what="convert"; up="Latin-Greek"; else what="convert -r -l"; up="Greek-Latin"; fi
    goal "$what: uconv $up / l2h" ">=" 40 x inverse wall "l2h_$dir" "uconv_$dir"
    shown "  CPU: uconv / l2h" cpu "uconv_$dir" "l2h_$dir"
    goal "$what: perl tr / l2h" ">=" 3 x inverse wall "l2h_$dir" "perl_$dir"
    shown "  CPU: perl tr / l2h" cpu "perl_$dir" "l2h_$dir"
    goal "$what: l2h / read-memcpy-write loop" "<=" 8 x pair wall "l2h_$dir" "copy_$dir"
    shown "  CPU: l2h / loop" cpu "l2h_$dir" "copy_$dir"
    goal "$what: peak memory" "<" 64 " MiB" value peak_mib "l2h_$dir"
done
goal "convert --spell-greek: thousand names a second" ">=" 200 k value names_per_second
shown "  wall: --spell-greek / without" wall l2h_spell l2h_plain
goal "list -r: l2h / find | sort" "<=" 1.0 x pair wall l2h_list find_list
shown "  CPU: l2h / find | sort" cpu l2h_list find_list
shown "list -r --paths: l2h / find | sort" wall l2h_paths find_list
goal "list -r: peak memory" "<" 150 " MiB" value peak_mib l2h_list
goal "list -r --paths: peak memory" "<=" 100 " MiB" value peak_mib l2h_paths
goal "rename: l2h / renameat2 over folder handles" "<=" 1.10 x pair wall l2h_rename folder_rename
shown "  CPU: l2h / folder handles" cpu l2h_rename folder_rename
shown "rename: l2h / renameat2 over paths" wall l2h_rename bare_rename
goal "rename: peak l2h / folder handles" "<" 3 x pair peak l2h_rename folder_rename
goal "undo: l2h undo / its rename" "<=" 1.05 x pair wall l2h_undo l2h_rename
goal "undo: peak l2h undo / its rename" "<=" 1.00 x pair peak l2h_undo l2h_rename

echo
echo "One name, size apart (median of $runs_small rounds):"
one() { # label op goal unit value
    local c
    c=$(verdict "$5" "$2" "$3")
    judged=$((judged + 1))
    [ "$c" = MET ] || missed=$((missed + 1))
    printf '%-46s %-10s %-19s\n' "$1" "$2 $3$4" "$(fixed "$5" 1)$4 $c"
}
in_ms() { local t; t=$(figure wall "$1" 1); if number "$t"; then awk -v t="$t" 'BEGIN { print t * 1000 }'; else echo failed; fi; }
one "--spell-greek kalimera, warm cache" "<=" 10 " ms" "$(in_ms greek_warm)"
printf '%-46s %-10s %-19s\n' "  against l2h convert kalimera" "(shown)" "$(fixed "$(pair_ratio wall greek_warm plain_one 1)" 2)x ($(ms "$(figure wall plain_one 1)"))"
one "--spell-greek kalimera, no cache (index built)" "<=" 300 " ms" "$(in_ms greek_cold)"
one "the Greek index cache" "<=" 15 " MB" "$(awk -v b="$cache_bytes" 'BEGIN { if (b + 0 > 0) print b / 1e6; else print "failed" }')"
printf '%-46s %-10s %-19s\n' "rename loop, journal on / off (bench_fs, 10k)" "(shown)" \
    "$(fixed "$(ratio "$t_journal_ms" "$t_plain_ms")" 2)x ($(fixed "$t_journal_ms" 1) / $(fixed "$t_plain_ms" 1) ms)"

per_item() { # label key small large
    local t s l r c
    t=$(figure wall "$2" "$3")
    s=$(number "$t" && awk -v t="$t" -v n="$3" 'BEGIN { printf "%.1f", t * 1e9 / n }' || echo failed)
    t=$(figure wall "$2" "$4")
    l=$(number "$t" && awk -v t="$t" -v n="$4" 'BEGIN { printf "%.1f", t * 1e9 / n }' || echo failed)
    r=$(ratio "$l" "$s")
    c=$(verdict "$r" "<=" 1.3)
    judged=$((judged + 1))
    [ "$c" = MET ] || missed=$((missed + 1))
    printf '%-40s %9s ns %9s ns %7sx  %s\n' "$1" "$s" "$l" "$(fixed "$r" 2)" "$c"
}
prev=$(tr ' ' '\n' <<<"$sizes" | sort -n | tail -n 2 | head -n 1)
if [ "$prev" != "$large" ]; then
    P=$(count "$prev")
    echo
    echo "Linear: cost per item at $L against $P (goal: within 1.3x):"
    printf '%-40s %12s %12s %8s  %s\n' "stage" "$P" "$L" "ratio" ""
    per_item "l2h convert (Latin2Hellas)" l2h_fwd "$prev" "$large"
    per_item "l2h convert --reverse --lower" l2h_rev "$prev" "$large"
    per_item "l2h convert --spell-greek" l2h_spell "$prev" "$large"
    per_item "l2h list --recursive" l2h_list "$prev" "$large"
    per_item "l2h list --recursive --paths" l2h_paths "$prev" "$large"
    per_item "l2h rename (journaled)" l2h_rename "$prev" "$large"
    per_item "l2h undo" l2h_undo "$prev" "$large"
fi
T=$(count "$top")
echo "and at $T against $L, where the start-up is a smaller part still:"
per_item "l2h convert (Latin2Hellas)" l2h_fwd "$large" "$top"

echo
echo "$missed of $judged goals MISSED at $L."
echo "rounds: $runs_small up to 100k items, $runs_large above ($rename_runs_large for rename and" \
    "undo above); one name: $runs_small; bench_fs: median of $journal_runs"
