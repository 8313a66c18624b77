// Figures for the main window on the offscreen screen: loading a folder of 100,000 files
// (time and peak memory) and one keystroke in the extra search box with 10,000 names listed
// (time until Text2 is updated and repainted), and the marking of the lines predicted to fail
// once the typing pauses. Prints each figure beside its goal.
//
//   bench_main_window [files=100000] [names=10000]
#include "core/alphabet/alphabet_table.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory in MB from /proc/self/status ("VmRSS" now, "VmHWM" the peak).
double memoryMegabytes(const char* field) {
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

void makeFiles(const std::filesystem::path& folder, int count) {
    const char* words[] = {
        "kalimera", "agapi mou",   "to treno", "thalassa", "ena psari",
        "xeni",     "nikos papas", "s agapo",  "theos",    "taksidi sta asteria"};
    std::filesystem::create_directories(folder);
    char name[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%06d %s.mp3", i, words[i % 10]);
        const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("open");
            std::exit(1);
        }
        ::close(fd);
    }
}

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

    // Loads as the command line does, and lets the window paint the result.
    double load(const std::filesystem::path& folder) {
        platform.yesNoAnswers.push_back(false);
        const auto start = Clock::now();
        mainWindow->loadFolderFromOutside(QString::fromStdString(folder.string()));
        QApplication::processEvents();
        return millisecondsSince(start);
    }
};

void typeKey(QWidget* widget, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int nameCount = argc > 2 ? std::atoi(argv[2]) : 10000;

    l2h::test::TempDir dir;
    std::printf("making %d and %d empty files...\n", fileCount, nameCount);
    makeFiles(dir.path() / "large", fileCount);
    makeFiles(dir.path() / "keys", nameCount);

    {
        Window window;
        const double before = memoryMegabytes("VmRSS");
        const double loadMs = window.load(dir.path() / "large");
        const double peak = memoryMegabytes("VmHWM");
        const auto listed = window.mainWindow->listedPaths().size();
        std::printf("load of %zu files: %.0f ms (goal < 2000 ms, %.2f of it)\n", listed, loadMs,
                    loadMs / 2000.0);
        std::printf("peak memory: %.0f MB, of which %.0f MB above the empty window "
                    "(goal < 200 MB, %.2f of it)\n",
                    peak, peak - before, peak / 200.0);
        // Loading again reuses the lists' memory rather than adding to it.
        const double reloadMs = window.load(dir.path() / "large");
        std::printf("reload: %.0f ms, peak memory now %.0f MB\n", reloadMs,
                    memoryMegabytes("VmHWM"));
    }

    {
        Window window;
        window.load(dir.path() / "keys");
        auto* box = window.mainWindow->findChild<QLineEdit*>(QStringLiteral("text3_0"));
        auto* converted = window.mainWindow->findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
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
            // A pause: the marks are replanned (the whole plan of every name) and painted.
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            const auto start = Clock::now();
            QApplication::processEvents();
            markTimes.push_back(millisecondsSince(start));
            for (int i = 0; i < keys.size(); ++i) {
                typeKey(box, Qt::Key_Backspace, QString());
            }
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double worst = times.back();
        std::printf("keystroke with %d names: median %.1f ms, worst %.1f ms "
                    "(goal < 50 ms, worst %.2f of it); Text2 holds %d lines\n",
                    nameCount, median, worst, worst / 50.0, converted->blockCount() - 1);
        std::sort(markTimes.begin(), markTimes.end());
        std::printf("marking the lines predicted to fail after a pause, %d names: median %.1f ms, "
                    "worst %.1f ms (goal < 50 ms, worst %.2f of it)\n",
                    nameCount, markTimes[markTimes.size() / 2], markTimes.back(),
                    markTimes.back() / 50.0);
    }
    return 0;
}
