// The window's marks of the lines whose rename is predicted to fail, as the core computes them
// after each change of the converted list: planRenames (every pair with its paths) against
// predictFailures (the failing lines alone), through a filled PlanCache as the window calls
// them, at 10,000, 100,000 and 1,000,000 files (trees of 100 files per folder, Greeklish names
// from a seeded generator, the same files as bench_main_window). Two converted lists: the
// names lower-cased and transliterated (nothing fails), and the same with every 100th line
// the name of the line before it (1 % fail). Prints the median time, the cost per file, the
// peak memory each call adds over what was in use before it, and the goals with MET or MISSED.
//
//   bench_marks [counts=10000,100000,1000000]
//
// With L2H_BENCH_FILES set to a folder, the file sets are made there once and kept for the
// next run (bench_main_window's sets serve as they are).
#include "bench/bench_support.h"
#include "core/alphabet/alphabet_table.h"
#include "core/convert/convert_names.h"
#include "core/convert/text.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using l2h::bench::Clock;
using l2h::bench::makeFiles;
using l2h::bench::median;
using l2h::bench::memoryMegabytes;
using l2h::bench::millisecondsSince;
using l2h::bench::parseCounts;
using l2h::bench::resetPeakMemory;
using l2h::bench::verdict;

// Every 100th line replaced by the line before it: that file would take the name of the one
// before it in the list.
std::u16string withCollisions(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::u16string_view previous;
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
        std::size_t end = text.find(l2h::kLineEnd, start);
        end = end == std::u16string_view::npos ? text.size() : end;
        const std::u16string_view piece = text.substr(start, end - start);
        out += line % 100 == 99 ? previous : piece;
        if (end < text.size()) {
            out += l2h::kLineEnd;
        }
        previous = piece;
        start = end + l2h::kLineEnd.size();
    }
    return out;
}

struct Figure {
    double ms = 0;
    double peakMb = 0; // over what was in use before the call
    std::size_t failing = 0;
};

template <typename Call> Figure measureCall(int rounds, Call call) {
    Figure figure;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        resetPeakMemory();
        const double before = memoryMegabytes("VmRSS");
        const auto start = Clock::now();
        figure.failing = call();
        times.push_back(millisecondsSince(start));
        figure.peakMb = std::max(figure.peakMb, memoryMegabytes("VmHWM") - before);
    }
    figure.ms = median(times);
    return figure;
}

struct Figures {
    int files = 0;
    Figure plan[2];    // planRenames: all renamed, 1 % failing
    Figure predict[2]; // predictFailures
    bool same[2] = {true, true};
};

std::size_t failingOf(const l2h::RenamePlan& plan) {
    return static_cast<std::size_t>(std::count_if(plan.pairs.begin(), plan.pairs.end(),
                                                  [](const auto& p) { return p.willFail(); }));
}

// Whether both calls mark the same lines for the same reasons.
bool agree(const l2h::RenamePlan& plan, const std::vector<l2h::PredictedFailure>& failures) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        if (!plan.pairs[i].willFail()) {
            continue;
        }
        if (next == failures.size() || failures[next].line != i ||
            failures[next].outcome != plan.pairs[i].outcome ||
            failures[next].reason != plan.pairs[i].reason) {
            return false;
        }
        ++next;
    }
    return next == failures.size();
}

Figures measure(const std::filesystem::path& folder, int files, const l2h::AlphabetTable& table) {
    Figures figures;
    figures.files = files;
    const l2h::Listing listing = l2h::listFiles(folder, "*.mp3", true, l2h::LineBreaks::StandIns);
    if (listing.paths.size() != static_cast<std::size_t>(files)) {
        std::printf("warning: %zu files listed of %d\n", listing.paths.size(), files);
    }
    const std::u16string converted =
        l2h::convertNames(listing.names, table, l2h::Direction::Forward, l2h::CaseMode::Lower);
    const std::u16string texts[2] = {converted, withCollisions(converted)};
    const int rounds = files >= 1000000 ? 3 : 5;
    l2h::PlanCache cache;
    (void)l2h::planRenames(listing, texts[0], &cache); // the folders read once, as after a load
    for (int k = 0; k < 2; ++k) {
        figures.plan[k] = measureCall(
            rounds, [&] { return failingOf(l2h::planRenames(listing, texts[k], &cache)); });
        figures.predict[k] = measureCall(
            rounds, [&] { return l2h::predictFailures(listing, texts[k], &cache).size(); });
        figures.same[k] = agree(l2h::planRenames(listing, texts[k], &cache),
                                l2h::predictFailures(listing, texts[k], &cache));
    }
    return figures;
}

double perFileMicroseconds(double ms, int files) {
    return ms * 1000.0 / files;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<int> counts = parseCounts(argc > 1 ? argv[1] : "10000,100000,1000000");
    l2h::bench::warnUnlessRelease();
    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);

    l2h::test::TempDir temporary;
    const char* kept = std::getenv("L2H_BENCH_FILES");
    const std::filesystem::path files = kept != nullptr ? kept : temporary.path();
    std::vector<Figures> all;
    const char* const kinds[2] = {"none failing", "1% failing"};
    for (const int count : counts) {
        const auto folder = files / std::to_string(count);
        makeFiles(folder, count);
        all.push_back(measure(folder, count, table));
        if (kept == nullptr) {
            std::filesystem::remove_all(folder);
        }
        const Figures& f = all.back();
        for (int k = 0; k < 2; ++k) {
            std::printf("%8d files, %-12s: planRenames %8.1f ms (%5.3f us/file), peak +%5.0f MB; "
                        "predictFailures %7.1f ms (%5.3f us/file), peak +%5.0f MB; %.2f x "
                        "faster; %zu failing; same lines and reasons: %s\n",
                        f.files, kinds[k], f.plan[k].ms, perFileMicroseconds(f.plan[k].ms, f.files),
                        f.plan[k].peakMb, f.predict[k].ms,
                        perFileMicroseconds(f.predict[k].ms, f.files), f.predict[k].peakMb,
                        f.plan[k].ms / f.predict[k].ms, f.predict[k].failing,
                        f.same[k] ? "yes" : "NO");
        }
        std::fflush(stdout);
    }

    std::printf("\ngoals:\n");
    bool allSame = true;
    for (const Figures& f : all) {
        allSame = allSame && f.same[0] && f.same[1];
    }
    std::printf("  predictFailures marks what planRenames predicts: %s\n", verdict(allSame));
    const auto find = [&all](int files) -> const Figures* {
        for (const Figures& f : all) {
            if (f.files == files) {
                return &f;
            }
        }
        return nullptr;
    };
    const Figures* small = find(10000);
    const Figures* large = find(1000000);
    if (large != nullptr) {
        for (int k = 0; k < 2; ++k) {
            std::printf("  %s at 1M: %.0f ms, %.2f x faster than planRenames (which shares its "
                        "prediction, so the ratio shows what the pairs themselves cost); peak "
                        "+%.0f MB against +%.0f MB\n",
                        kinds[k], large->predict[k].ms, large->plan[k].ms / large->predict[k].ms,
                        large->predict[k].peakMb, large->plan[k].peakMb);
        }
    }
    if (small != nullptr && large != nullptr) {
        for (int k = 0; k < 2; ++k) {
            const double ratio = perFileMicroseconds(large->predict[k].ms, large->files) /
                                 perFileMicroseconds(small->predict[k].ms, small->files);
            std::printf("  %s: predictFailures' cost per file at 1M %.2f x the cost at 10k <= "
                        "1.3: %s (planRenames: %.2f x)\n",
                        kinds[k], ratio, verdict(ratio <= 1.3),
                        perFileMicroseconds(large->plan[k].ms, large->files) /
                            perFileMicroseconds(small->plan[k].ms, small->files));
        }
    }
    return 0;
}
