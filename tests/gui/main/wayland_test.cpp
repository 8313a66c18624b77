// The program on a Wayland desktop: Qt's wayland platform (qt6-wayland) on weston's headless
// back end, started here for the whole run. The window starts, lists its command line's
// folder and renames there; a second start hands the running window its folder and token;
// the built program itself puts its window on the compositor. Where weston or the platform
// is missing the tests fail as root or under CI, and otherwise skip saying why.
#include "core/files/journal.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "gui/main/startup.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

constexpr char kSocketName[] = "l2h-wayland-test";

// Why the compositor is not there; empty when it runs.
std::string& compositorFailure() {
    static std::string failure;
    return failure;
}

fs::path& runtimeFolder() {
    static fs::path folder;
    return folder;
}

// Fails where the compositor must be had (as root, which CI is, or whenever CI is set), and
// otherwise skips, saying why on stderr too. The caller returns right after.
void failOrSkipWithoutCompositor() {
    const std::string& why = compositorFailure();
    const char* ci = std::getenv("CI");
    if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
        FAIL() << "no Wayland compositor, and this machine must give one (root or CI): " << why;
    }
    std::fprintf(stderr, "\n*** WAYLAND TEST NOT RUN: %s\n\n", why.c_str());
    GTEST_SKIP() << "NOT RUN, no Wayland compositor: " << why;
}

#define REQUIRE_COMPOSITOR()                                                                       \
    if (!compositorFailure().empty()) {                                                            \
        failOrSkipWithoutCompositor();                                                             \
        return;                                                                                    \
    }

// Runs `argv` with its output in `log`; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& log) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) {
        ::_exit(126);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

bool stillRunning(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && stillRunning(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (stillRunning(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a failure shows of a long log.
std::string lastPart(const std::string& text) {
    constexpr std::size_t kShown = 4000;
    return text.size() > kShown ? "..." + text.substr(text.size() - kShown) : text;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// weston on its headless back end, in a runtime folder of its own; its pid, or -1 with
// compositorFailure() saying why.
pid_t startCompositor() {
    if (::system("command -v weston >/dev/null 2>&1") != 0) {
        compositorFailure() = "weston is not installed (see debian-packages.txt)";
        return -1;
    }
    const fs::path plugin = fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
                            "platforms" / "libqwayland-generic.so";
    if (!fs::exists(plugin)) {
        compositorFailure() = "Qt's wayland platform is not installed (qt6-wayland)";
        return -1;
    }
    std::string pattern = (fs::temp_directory_path() / "l2h-wayland-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        compositorFailure() = "no runtime folder";
        return -1;
    }
    runtimeFolder() = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    const pid_t weston =
        spawn({"weston", "--backend=headless-backend.so", std::string("--socket=") + kSocketName,
               "--idle-time=0", "--no-config", "--width=1280", "--height=800"},
              runtimeFolder() / "weston.log");
    const fs::path socket = runtimeFolder() / kSocketName;
    for (int i = 0; i < 100 && stillRunning(weston) && !fs::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!fs::exists(socket)) {
        compositorFailure() = "weston did not start: " + readFile(runtimeFolder() / "weston.log");
        stop(weston);
        return -1;
    }
    ::setenv("WAYLAND_DISPLAY", kSocketName, 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    // Nothing falls back to an X server.
    ::unsetenv("DISPLAY");
    return weston;
}

std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class WaylandTest : public ::testing::Test {
protected:
    WaylandTest() {
        context.platform = &platform;
        context.alphabetPath = dir.path() / "lng.dat";
    }

    QString lockPath() const { return QString::fromStdString((dir.path() / "run.lock").string()); }

    std::unique_ptr<ui::MainWindow> start(const QString& commandLine) {
        context.commandLine = commandLine;
        auto window = ui::startApplication(context, lock);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return window;
    }

    static QString folderBox(const ui::MainWindow& window) {
        return window.findChild<QLineEdit*>(QStringLiteral("Text5"))->text();
    }

    FakePlatform platform;
    ui::AppContext context;
    TempDir dir;
    QLockFile lock{lockPath()}; // held while the test's running copy runs
};

TEST_F(WaylandTest, TheWindowStartsListsItsFolderAndRenames) {
    REQUIRE_COMPOSITOR();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    dir.write("music/kalimera.mp3");
    dir.write("music/nyxta.mp3");
    const fs::path music = dir.path() / "music";
    platform.yesNoAnswers.push_back(false); // sub-folders: no
    auto window = start(QString::fromStdString(music.string()));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->namesText().empty(); }));
    EXPECT_EQ(window->namesText(), u"kalimera\r\nnyxta\r\n");
    EXPECT_EQ(platform.questions.size(), 1);

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(fileNames(music), (std::set<std::string>{"ΚΑΛΙΜΕΡΑ.mp3", "ΝΥΧΤΑ.mp3"}));
}

TEST_F(WaylandTest, ASecondStartHandsTheRunningWindowItsFolderAndToken) {
    REQUIRE_COMPOSITOR();
    auto window = start(QString());
    ASSERT_NE(window, nullptr);
    const fs::path music = dir.write("music/mera.mp3").parent_path();
    platform.yesNoAnswers.push_back(false);

    FakePlatform secondPlatform;
    ui::AppContext second;
    second.platform = &secondPlatform;
    second.alphabetPath = context.alphabetPath;
    second.commandLine = QString::fromStdString(music.string());
    ::setenv("XDG_ACTIVATION_TOKEN", "weston-test-token_TIME1", 1);
    QLockFile secondLock(lockPath());
    EXPECT_EQ(ui::startApplication(second, secondLock), nullptr);
    ASSERT_EQ(secondPlatform.messages.size(), 1U);
    EXPECT_EQ(secondPlatform.messages[0].text,
              QStringLiteral(" Quillmoor.Latin2Hellas v1.6 is running!"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->namesText().empty(); }));
    EXPECT_EQ(folderBox(*window).toStdString(), music.string());
    EXPECT_EQ(window->namesText(), u"mera\r\n");
    // Neither copy keeps the token once it was handed on and used.
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
    EXPECT_TRUE(window->isVisible());
}

// The built program, as a user starts it, with the protocol it speaks logged by libwayland.
TEST_F(WaylandTest, TheProgramPutsItsWindowOnTheCompositorAndTakesASecondStartsFolder) {
    REQUIRE_COMPOSITOR();
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const fs::path music = dir.write("music/mera.mp3").parent_path();
    ::setenv("WAYLAND_DEBUG", "client", 1);
    const std::vector<std::string> env = {"env", "HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                          "XDG_STATE_HOME=" + (home / ".state").string()};
    std::vector<std::string> first = env;
    first.push_back(L2H_GUI_PATH);
    const pid_t running = spawn(first, dir.path() / "first.log");
    std::vector<std::string> again = env;
    again.insert(again.end(), {L2H_GUI_PATH, music.string()});
    ::unsetenv("WAYLAND_DEBUG");
    ASSERT_GT(running, 0);

    const auto log = [&] { return readFile(dir.path() / "first.log"); };
    // Its window: a toplevel with the program's title, drawn into.
    const std::string title = "set_title(\" Quillmoor.Latin2Hellas v1.6\")";
    const bool shown = QTest::qWaitFor([&] { return countOf(log(), title) >= 1; }, 15000);
    EXPECT_TRUE(shown) << lastPart(log());
    EXPECT_GE(countOf(log(), "wl_surface@"), 1U);
    EXPECT_TRUE(stillRunning(running));
    const std::size_t toplevels = countOf(log(), "get_toplevel(");

    // A second start: its message box stays, and the running program opens the folder,
    // which begins with its sub-folder question, a window of its own on the compositor.
    const pid_t secondStart = spawn(again, dir.path() / "second.log");
    ASSERT_GT(secondStart, 0);
    const bool asked =
        QTest::qWaitFor([&] { return countOf(log(), "get_toplevel(") > toplevels; }, 15000);
    EXPECT_TRUE(asked) << lastPart(log());
    EXPECT_TRUE(stillRunning(secondStart)); // its own message, until the user closes it
    EXPECT_TRUE(stillRunning(running));
    stop(secondStart);
    stop(running);
}

} // namespace
} // namespace l2h::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const pid_t weston = l2h::test::startCompositor();
    std::string state = (std::filesystem::temp_directory_path() / "l2h-state-XXXXXX").string();
    if (::mkdtemp(state.data()) != nullptr) {
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    int result = 0;
    if (weston > 0) {
        // Gone before the compositor is.
        const QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    } else {
        result = RUN_ALL_TESTS(); // each test fails or skips, saying why
    }
    if (weston > 0) {
        l2h::test::stop(weston);
    }
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    std::filesystem::remove_all(l2h::test::runtimeFolder(), ec);
    return result;
}
