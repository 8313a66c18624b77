// Figures for the main window on the offscreen screen, at 10,000, 100,000 and 1,000,000 files
// (trees of 100 files per folder, Greeklish names from a seeded generator):
// - the load of the folder, until the lists are painted, and the peak memory it takes;
// - one option change (a case option clicked) until Text2 is repainted, and the marking of
//   the lines predicted to fail that follows once the change has settled, each with the
//   peak memory it reaches;
// - Rename's text round trip: Text2 read back as program text, which Rename and the marks
//   start from;
// - one keystroke in "Found String" with 10,000 names listed.
// Each figure is printed with its cost per file; the goals are printed with MET or MISSED.
//
//   bench_main_window [counts=10000,100000,1000000] [names=10000]
//
// With L2H_BENCH_FILES set to a folder, the file sets are made there once and kept for the
// next run (making a million files takes longer than measuring them).
#include "bench/bench_support.h"
#include "core/alphabet/alphabet_table.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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

struct Window {
    l2h::test::FakePlatform platform;
    l2h::ui::AppContext context;
    std::unique_ptr<l2h::ui::MainWindow> mainWindow;

    Window() {
        l2h::loadDefaultAlphabet(context.table);
        context.platform = &platform;
        mainWindow = std::make_unique<l2h::ui::MainWindow>(context);
        mainWindow->show();
        QApplication::processEvents();
    }

    // Loads as the command line does, sub-folders included, and lets the window paint the
    // result.
    double load(const std::filesystem::path& folder) {
        platform.yesNoAnswers.push_back(true);
        const auto start = Clock::now();
        mainWindow->loadFolderFromOutside(QString::fromStdString(folder.string()));
        QApplication::processEvents();
        return millisecondsSince(start);
    }

    QRadioButton* caseOption(int k) const {
        return mainWindow->findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(k));
    }
};

void typeKey(QWidget* widget, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

struct Figures {
    int files = 0;
    double loadMs = 0;
    double peakMb = 0;
    double changePeakMb = 0; // during the option changes
    double marksPeakMb = 0;  // during the marks that follow them
    double optionMs = 0;
    double marksMs = 0;
    double roundTripMs = 0;
};

double perFileMicroseconds(double ms, int files) {
    return ms * 1000.0 / files;
}

Figures measure(const std::filesystem::path& folder, int files) {
    Figures figures;
    figures.files = files;
    Window window;
    const int rounds = files >= 100000 ? 3 : 5;

    std::vector<double> loads;
    for (int round = 0; round < rounds; ++round) {
        resetPeakMemory();
        loads.push_back(window.load(folder));
        figures.peakMb = std::max(figures.peakMb, memoryMegabytes("VmHWM"));
    }
    figures.loadMs = median(loads);
    const auto listed = window.mainWindow->listedPaths().size();
    if (listed != static_cast<std::size_t>(files)) {
        std::printf("warning: %zu files listed of %d\n", listed, files);
    }

    // Lower, Capitalize, UpperCase again: each a whole new Text2.
    std::vector<double> options;
    std::vector<double> marks;
    resetPeakMemory();
    for (int round = 0; round < std::max(3, rounds); ++round) {
        const auto start = Clock::now();
        window.caseOption(2 + round % 2)->click();
        QApplication::processEvents();
        options.push_back(millisecondsSince(start));
        figures.changePeakMb = std::max(figures.changePeakMb, memoryMegabytes("VmHWM"));
        resetPeakMemory();
        // The marks wait for the change to settle; then they are replanned and painted.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        const auto marked = Clock::now();
        QApplication::processEvents();
        marks.push_back(millisecondsSince(marked));
        figures.marksPeakMb = std::max(figures.marksPeakMb, memoryMegabytes("VmHWM"));
        resetPeakMemory();
    }
    figures.optionMs = median(options);
    figures.marksMs = median(marks);

    std::vector<double> trips;
    std::size_t length = 0;
    for (int round = 0; round < std::max(3, rounds); ++round) {
        const auto start = Clock::now();
        length += window.mainWindow->convertedText().size();
        trips.push_back(millisecondsSince(start));
    }
    figures.roundTripMs = median(trips);
    if (length == 0) {
        std::printf("warning: Text2 is empty\n");
    }
    return figures;
}

struct Keystrokes {
    double median = 0;
    double worst = 0;
    double marksWorst = 0;
};

Keystrokes measureKeystrokes(const std::filesystem::path& folder) {
    Window window;
    window.load(folder);
    auto* box = window.mainWindow->findChild<QLineEdit*>(QStringLiteral("text3_0"));
    const QString keys = QStringLiteral("kalimera");
    std::vector<double> times;
    std::vector<double> markTimes;
    for (int round = 0; round < 5; ++round) {
        for (const QChar c : keys) {
            const auto start = Clock::now();
            typeKey(box, Qt::Key_unknown, QString(c));
            QApplication::processEvents(); // the repaint of the lists
            times.push_back(millisecondsSince(start));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        const auto start = Clock::now();
        QApplication::processEvents();
        markTimes.push_back(millisecondsSince(start));
        for (int i = 0; i < keys.size(); ++i) {
            typeKey(box, Qt::Key_Backspace, QString());
        }
        QApplication::processEvents();
    }
    Keystrokes result;
    result.median = median(times);
    result.worst = *std::max_element(times.begin(), times.end());
    result.marksWorst = *std::max_element(markTimes.begin(), markTimes.end());
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    const std::vector<int> counts = parseCounts(argc > 1 ? argv[1] : "10000,100000,1000000");
    const int nameCount = argc > 2 ? std::atoi(argv[2]) : 10000;
    l2h::bench::warnUnlessRelease();

    l2h::test::TempDir temporary;
    const char* kept = std::getenv("L2H_BENCH_FILES");
    const std::filesystem::path files = kept != nullptr ? kept : temporary.path();
    std::vector<Figures> all;
    for (const int count : counts) {
        const auto folder = files / std::to_string(count);
        std::printf("making %d empty files...\n", count);
        std::fflush(stdout);
        makeFiles(folder, count);
        all.push_back(measure(folder, count));
        if (kept == nullptr) {
            std::filesystem::remove_all(folder);
        }
        const Figures& f = all.back();
        std::printf("%8d files: load %8.1f ms (%5.2f us/file), peak %6.0f MB; option change "
                    "%7.1f ms (%5.2f us/file), peak %6.0f MB; marks %7.1f ms (%5.2f us/file), "
                    "peak %6.0f MB; round trip %6.1f ms (%5.3f us/file)\n",
                    f.files, f.loadMs, perFileMicroseconds(f.loadMs, f.files), f.peakMb, f.optionMs,
                    perFileMicroseconds(f.optionMs, f.files), f.changePeakMb, f.marksMs,
                    perFileMicroseconds(f.marksMs, f.files), f.marksPeakMb, f.roundTripMs,
                    perFileMicroseconds(f.roundTripMs, f.files));
        std::fflush(stdout);
    }
    makeFiles(files / ("keys" + std::to_string(nameCount)), nameCount);
    const Keystrokes keys = measureKeystrokes(files / ("keys" + std::to_string(nameCount)));
    std::printf("keystroke in \"Found String\", %d names: median %.1f ms, worst %.1f ms; "
                "marks after the pause, worst %.1f ms\n",
                nameCount, keys.median, keys.worst, keys.marksWorst);

    std::printf("\ngoals:\n");
    auto find = [&all](int files) -> const Figures* {
        for (const Figures& f : all) {
            if (f.files == files) {
                return &f;
            }
        }
        return nullptr;
    };
    if (const Figures* m = find(1000000)) {
        std::printf("  load of 1M files %.2f s < 6 s: %s\n", m->loadMs / 1000,
                    verdict(m->loadMs < 6000));
        std::printf("  peak memory at 1M %.0f MB < 700 MB: %s\n", m->peakMb,
                    verdict(m->peakMb < 700));
        std::printf("  option change at 1M %.0f ms < 1200 ms: %s\n", m->optionMs,
                    verdict(m->optionMs < 1200));
    }
    if (const Figures* h = find(100000)) {
        std::printf("  option change at 100k %.1f ms < 120 ms: %s\n", h->optionMs,
                    verdict(h->optionMs < 120));
    }
    std::printf("  keystroke at %d names, worst %.1f ms < 50 ms: %s\n", nameCount, keys.worst,
                verdict(keys.worst < 50));
    const Figures* small = find(10000);
    const Figures* large = find(1000000);
    if (small != nullptr && large != nullptr) {
        auto ratio = [&](double Figures::*field) {
            return perFileMicroseconds(large->*field, large->files) /
                   perFileMicroseconds(small->*field, small->files);
        };
        const struct {
            const char* what;
            double Figures::*field;
        } stages[] = {{"load", &Figures::loadMs},
                      {"option change", &Figures::optionMs},
                      {"round trip", &Figures::roundTripMs}};
        for (const auto& stage : stages) {
            const double r = ratio(stage.field);
            std::printf("  %s: cost per file at 1M %.2f x the cost at 10k <= 1.3: %s\n", stage.what,
                        r, verdict(r <= 1.3));
        }
        std::printf("  (marks, not a goal: %.2f x)\n", ratio(&Figures::marksMs));
    }
    return 0;
}
