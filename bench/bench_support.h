// What the benchmarks share: the memory figures from the kernel's account of this process,
// the timing helpers, and the window's file tree (the same seeded Greeklish names that
// bench_main_window and bench_marks list).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

// The build type CMake gives each benchmark; empty when it gives none.
#ifndef L2H_BUILD_TYPE
#define L2H_BUILD_TYPE ""
#endif

namespace l2h::bench {

// A goal's word in the printed figures.
inline const char* verdict(bool met) {
    return met ? "MET" : "MISSED";
}

// Says so when the figures do not come from a Release build.
inline void warnUnlessRelease() {
    if (std::string(L2H_BUILD_TYPE) != "Release") {
        std::printf("WARNING: a %s build, not Release: the figures are not the program's\n",
                    *L2H_BUILD_TYPE == '\0' ? "unknown" : L2H_BUILD_TYPE);
    }
}

// "10000,100000" as numbers: the sizes a benchmark is asked for.
inline std::vector<int> parseCounts(const char* text) {
    std::vector<int> counts;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        counts.push_back(std::atoi(item.c_str()));
    }
    return counts;
}

// Resident memory in MB from /proc/self/status ("VmRSS" now, "VmHWM" the peak).
inline double memoryMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
        }
    }
    return 0;
}

// Hands back what earlier calls freed and sets the peak (VmHWM) to the memory in use now.
inline void resetPeakMemory() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Names as a Greeklish list would have them: two to four words of a few syllables, with the
// digraphs and a capital now and then, a running number in front so that each is unique.
inline std::string greeklishName(std::mt19937& random, int index) {
    static const char* const syllables[] = {
        "ka", "li", "me", "ra", "tho", "psa", "ksi", "nos", "ta", "ri", "a",  "e",  "o",
        "pa", "to", "ni", "ko", "the", "ou",  "mi",  "sto", "ps", "gi", "ai", "ei", "ch"};
    std::uniform_int_distribution<int> words(2, 4);
    std::uniform_int_distribution<int> length(1, 4);
    std::uniform_int_distribution<std::size_t> syllable(0, std::size(syllables) - 1);
    std::string name = std::to_string(index);
    const int wordCount = words(random);
    for (int w = 0; w < wordCount; ++w) {
        name += ' ';
        const std::size_t first = name.size();
        const int count = length(random);
        for (int s = 0; s < count; ++s) {
            name += syllables[syllable(random)];
        }
        if (random() % 5 == 0) {
            name[first] = static_cast<char>(name[first] - 'a' + 'A');
        }
    }
    return name + ".mp3";
}

// A tree of folders of 100 files each, as a music collection is kept.
inline void makeFiles(const std::filesystem::path& folder, int count) {
    const auto done = folder / ".complete";
    if (std::filesystem::exists(done)) {
        return;
    }
    std::mt19937 random(20240612);
    std::filesystem::path subFolder;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            subFolder = folder / ("album " + std::to_string(i / 100));
            std::filesystem::create_directories(subFolder);
        }
        const std::string name = greeklishName(random, i);
        const int fd = ::open((subFolder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("open");
            std::exit(1);
        }
        ::close(fd);
    }
    std::ofstream{done};
}

} // namespace l2h::bench
