// Folder listing and renaming at collection size: 100,000 files in 1,000 folders listed and
// sorted, and 10,000 files renamed. Prints time per run and the process's peak memory.
#include "core/alphabet/codepage.h"
#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRenameFiles = 10000;

void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

std::string fileName(int index, const char* word) {
    char name[64];
    std::snprintf(name, sizeof name, "%03d %s %05d.mp3", index % 100, word, index);
    return name;
}

// A scratch folder made once per run and removed at exit.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "l2h-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // 1,000 folders (ten groups of a hundred, so there is depth) of 100 files each.
    const fs::path& collection() {
        if (m_collection.empty()) {
            m_collection = m_root / "collection";
            for (int folder = 0; folder < kFolders; ++folder) {
                char relative[64];
                std::snprintf(relative, sizeof relative, "Group %02d/Album %04d", folder / 100,
                              folder);
                const fs::path album = m_collection / relative;
                fs::create_directories(album);
                for (int file = 0; file < kFilesPerFolder; ++file) {
                    touch((album / fileName(file, file % 2 ? "tragoudi" : "Τραγούδι")).native());
                }
            }
        }
        return m_collection;
    }

    const fs::path& renameFolder() {
        if (m_renames.empty()) {
            m_renames = m_root / "renames";
            fs::create_directories(m_renames);
            for (int file = 0; file < kRenameFiles; ++file) {
                touch((m_renames / fileName(file, "agapi")).native());
            }
        }
        return m_renames;
    }

private:
    fs::path m_root;
    fs::path m_collection;
    fs::path m_renames;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// The peak resident size since the last reset, from the kernel's high-water mark.
void resetPeakMemory() {
    ::malloc_trim(0); // hand back what earlier benchmarks freed
    std::ofstream("/proc/self/clear_refs") << "5";
}

void reportPeakMemory(benchmark::State& state) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            state.counters["peak_MB"] = std::stod(line.substr(6)) / 1024.0;
        }
    }
}

void collectOnly(benchmark::State& state) {
    const auto& root = scratch().collection();
    std::size_t count = 0;
    resetPeakMemory();
    for (auto _ : state) {
        auto paths = l2h::collectFiles(root, "*.mp3", true);
        count = paths.size();
        benchmark::DoNotOptimize(paths.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.counters["files"] = static_cast<double>(count);
    reportPeakMemory(state);
}
BENCHMARK(collectOnly)->Unit(benchmark::kMillisecond);

void collectAndList(benchmark::State& state) {
    const auto& root = scratch().collection();
    std::size_t count = 0;
    resetPeakMemory();
    for (auto _ : state) {
        auto listing = l2h::listFiles(root, "*.mp3", true);
        count = listing.paths.size();
        benchmark::DoNotOptimize(listing.names.data());
        benchmark::DoNotOptimize(listing.pathList.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.counters["files"] = static_cast<double>(count);
    reportPeakMemory(state);
}
BENCHMARK(collectAndList)->Unit(benchmark::kMillisecond);

// What a listing shown without renaming costs: no path object per file.
void collectListingText(benchmark::State& state) {
    const auto& root = scratch().collection();
    std::size_t count = 0;
    resetPeakMemory();
    for (auto _ : state) {
        auto listing = l2h::collectListingText(root, "*.mp3", true);
        count = listing.count;
        benchmark::DoNotOptimize(listing.names.data());
        benchmark::DoNotOptimize(listing.pathList.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.counters["files"] = static_cast<double>(count);
    reportPeakMemory(state);
}
BENCHMARK(collectListingText)->Unit(benchmark::kMillisecond);

// The plan that replaces `from` by `to` in every listed name of `folder`.
l2h::RenamePlan planOver(const fs::path& folder, std::u16string_view from, std::u16string_view to) {
    const auto listing = l2h::listFiles(folder, "*.mp3", false);
    std::u16string converted;
    for (const auto& path : listing.paths) {
        auto name = l2h::splitFileName(path).listed;
        name.replace(name.find(from), from.size(), to);
        converted += name + u"\r\n";
    }
    return l2h::planRenames(listing, converted);
}

// Renames 10,000 files one way, then back the next iteration; only the loop is timed, and
// every run leaves the folder as it found it. Argument 1: with the undo journal, as l2h and the
// window run; 0: without, to show what the journal costs.
void executeRenames(benchmark::State& state) {
    const auto& folder = scratch().renameFolder();
    const bool journaled = state.range(0) != 0;
    const l2h::test::TempDir journalFolder;
    const std::u16string latin = u"agapi";
    const std::u16string greek = u"αγάπη";
    bool forward = true;
    resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        const auto plan = forward ? planOver(folder, latin, greek) : planOver(folder, greek, latin);
        state.ResumeTiming();
        std::optional<l2h::JournalWriter> journal;
        l2h::ExecuteOptions options;
        if (journaled) {
            journal.emplace(journalFolder.path(),
                            l2h::RunStart{l2h::RunKind::Rename, folder.native(), "bench", {}});
            options.journal = &*journal;
        }
        const auto report = l2h::executeRenames(plan, options);
        if (journal) {
            journal->close();
        }
        state.PauseTiming();
        forward = !forward;
        if (!report.failures.empty()) {
            state.SkipWithError("a rename failed");
        }
        state.ResumeTiming();
    }
    if (!forward) {
        l2h::executeRenames(planOver(folder, greek, latin));
    }
    state.SetItemsProcessed(state.iterations() * kRenameFiles);
    reportPeakMemory(state);
}
BENCHMARK(executeRenames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
