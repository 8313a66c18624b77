// The Greek spelling's index of the installed el_GR, kept in a cache file: the build from a
// cold cache (the median of three), the load from a warm one (the median of five), the memory
// the loaded index takes and the size of the cache file, each against its goal. The cache is
// written to a temporary folder, never the user's.
//
//   bench_greek_index
#include "bench/bench_support.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greeklish_index.h"
#include "core/system/executable.h"
#include "core/system/file_error.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using l2h::bench::memoryMegabytes;
using Clock = l2h::bench::Clock;

using l2h::bench::verdict;

} // namespace

int main() {
    std::printf("bench_greek_index (build type \"%s\")\n", L2H_BUILD_TYPE);
    auto files = l2h::spell::findGreekDictionary();
    if (files && files->frequencies.empty()) {
        // The benchmarks are two folders below the build tree's top, the programs one.
        std::error_code ec;
        const auto built = l2h::executablePath().parent_path() / "../../data/greek-words.tsv";
        if (std::filesystem::is_regular_file(built, ec)) {
            files->frequencies = built.lexically_normal();
        }
    }
    if (!files) {
        std::printf("SKIPPED: no el_GR dictionary in Enchant's Hunspell folders (install "
                    "hunspell-el)\n");
        return 0;
    }
    std::printf("%s\n%s\nfrequencies: %s\n", files->aff.c_str(), files->dic.c_str(),
                files->frequencies.empty() ? "(none found)" : files->frequencies.c_str());
    std::string pattern = (std::filesystem::temp_directory_path() / "l2h-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path cache = folder / "latin2hellas" / "greek-index";
    int status = 0;
    try {
        std::vector<double> colds;
        std::size_t words = 0;
        for (int run = 0; run < 3; ++run) {
            std::error_code removed;
            std::filesystem::remove(cache, removed);
            const auto start = Clock::now();
            const l2h::spell::LoadedGreekIndex built = l2h::spell::loadGreekIndex(*files, cache);
            colds.push_back(l2h::bench::millisecondsSince(start));
            words = built.index->size();
            if (!built.built) {
                std::fprintf(stderr, "a cold load read a cache it should not have found\n");
                status = 1;
            }
        }
        const double cold = l2h::bench::median(colds);
        std::vector<double> warm;
        double rss = 0;
        for (int run = 0; run < 5; ++run) {
            ::malloc_trim(0);
            const double before = memoryMegabytes("VmRSS");
            const auto start = Clock::now();
            const l2h::spell::LoadedGreekIndex loaded = l2h::spell::loadGreekIndex(*files, cache);
            warm.push_back(l2h::bench::millisecondsSince(start));
            rss = memoryMegabytes("VmRSS") - before;
            if (loaded.built) {
                std::fprintf(stderr, "the cache was not used: built again\n");
                status = 1;
            }
        }
        std::error_code ec;
        const double cacheMegabytes =
            static_cast<double>(std::filesystem::file_size(cache, ec)) / (1024.0 * 1024.0);
        const double warmMedian = l2h::bench::median(warm);
        std::printf("words in the index: %zu\n", words);
        std::printf("cold build (no cache): %.0f ms (median of 3), goal <= 300 ms: %s\n", cold,
                    verdict(cold <= 300));
        // What is left of the 10 ms a warm `l2h convert --spell-greek` may take, once the
        // program has started (2 to 3 ms without the spelling).
        std::printf("warm load: %.1f ms (median of 5), goal <= 7 ms: %s\n", warmMedian,
                    verdict(warmMedian <= 7));
        std::printf("loaded index: %.1f MB resident, goal < 150 MB: %s\n", rss, verdict(rss < 150));
        std::printf("cache file: %.1f MB, goal <= 15 MB: %s\n", cacheMegabytes,
                    verdict(cacheMegabytes <= 15));
    } catch (const l2h::FileError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path().c_str(), error.description().c_str());
        status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
