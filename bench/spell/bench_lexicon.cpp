// The word forms of a Hunspell dictionary, the installed Greek one unless given: the time to
// read and expand it (the median of three runs), its stems and forms, the memory the packed
// forms take, and the peak memory the reading adds. The lexicon's later index must stay
// under 150 MB, so the forms' own share is printed against that.
//
//   bench_lexicon [file.aff file.dic]
#include "bench/bench_support.h"
#include "core/spell/hunspell_lexicon.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using l2h::bench::memoryMegabytes;
using l2h::bench::resetPeakMemory;
using Clock = l2h::bench::Clock;

} // namespace

int main(int argc, char** argv) {
    const std::string aff = argc > 2 ? argv[1] : "/usr/share/hunspell/el_GR.aff";
    const std::string dic = argc > 2 ? argv[2] : "/usr/share/hunspell/el_GR.dic";
    std::printf("bench_lexicon (build type \"%s\")\n%s\n%s\n", L2H_BUILD_TYPE, aff.c_str(),
                dic.c_str());
    try {
        std::vector<double> times;
        l2h::spell::Lexicon lexicon;
        double before = 0;
        double peak = 0;
        for (int run = 0; run < 3; ++run) {
            lexicon = {};
            resetPeakMemory();
            before = memoryMegabytes("VmRSS");
            const auto start = Clock::now();
            lexicon = l2h::spell::readHunspellLexicon(aff, dic);
            times.push_back(l2h::bench::millisecondsSince(start));
            peak = memoryMegabytes("VmHWM") - before;
        }
        std::sort(times.begin(), times.end());
        std::size_t longest = 0;
        for (std::size_t i = 0; i < lexicon.size(); ++i) {
            longest = std::max(longest, lexicon[i].size());
        }
        const double megabytes = static_cast<double>(lexicon.memoryBytes()) / (1024.0 * 1024.0);
        std::printf("read and expand: %.0f ms (median of 3; %.0f to %.0f)\n", times[1], times[0],
                    times[2]);
        std::printf("stems %zu, forms %zu, UTF-16 units %zu, longest form %zu\n", lexicon.stemCount,
                    lexicon.size(), lexicon.units.size(), longest);
        std::printf("packed forms: %.1f MB (%.1f bytes a form); %.0f %% of a 150 MB index\n",
                    megabytes,
                    static_cast<double>(lexicon.memoryBytes()) /
                        static_cast<double>(std::max<std::size_t>(lexicon.size(), 1)),
                    megabytes / 150.0 * 100.0);
        std::printf("peak memory while reading: %.1f MB over what was in use before\n", peak);
    } catch (const l2h::FileError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path().c_str(), error.description().c_str());
        return 1;
    }
    return 0;
}
