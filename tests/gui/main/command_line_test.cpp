// The program's command line, as a user meets it: the built latin2hellas run without a
// display. And the application's backstop: an error that escapes a handler is reported and
// the program goes on.
#include "build_settings.h"
#include "core/system/file_error.h"
#include "gui/main/startup.h"
#include "tests/support/fake_platform.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace l2h::test {
namespace {

struct Outcome {
    bool exited = false; // by itself, not by a signal or our time limit
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments`, with no display at all: DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM are left out of its environment. A run past `limit` is killed.
Outcome runProgram(const std::vector<std::string>& arguments,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string value(*entry);
        if (value.rfind("DISPLAY=", 0) != 0 && value.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            value.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            env.push_back(value);
        }
    }
    std::vector<std::string> argv{L2H_GUI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (auto& a : argv) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.exited = !killed && WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    const Outcome help = runProgram({"--help"});
    EXPECT_TRUE(help.exited);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: latin2hellas [FOLDER]\n", 0), 0u) << help.out;
    for (const char* part : {"FOLDER ", "--help ", "--version ", "single spaces"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.err, "");

    const Outcome version = runProgram({"--version"});
    EXPECT_TRUE(version.exited);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("latin2hellas ") + build::kVersion + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, EveryOtherCommandLineIsTheFolder) {
    // Not answered on the spot: the program goes on to open its window, which needs the
    // display it does not have, so it does not end well either.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help", "me"}, {"./--help"}, {"--versions"}}) {
        SCOPED_TRACE(arguments.front());
        const Outcome run = runProgram(arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.exited && run.code == 0);
    }
    const char* const two[] = {"latin2hellas", "--help", "--version"};
    EXPECT_FALSE(ui::commandLineReply(3, two));
    const char* const none[] = {"latin2hellas"};
    EXPECT_FALSE(ui::commandLineReply(1, none));
}

TEST(Backstop, AnErrorThatEscapesAHandlerIsReportedAndTheProgramGoesOn) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FakePlatform platform;
    int argc = 1;
    char name[] = "gui_command_line_test";
    char* argv[] = {name, nullptr};
    ui::Application app(argc, argv, platform);

    QPushButton button(QStringLiteral("Fail"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (clicks == 1) {
            throw FileError::fromErrno(EACCES, "/somewhere/lng.dat");
        }
        throw std::runtime_error("the second click failed");
    });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    // From a click, through the widgets' event handling.
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text,
              QStringLiteral("Permission denied\r\n/somewhere/lng.dat\r\n\r\nError Code : 13"));
    EXPECT_EQ(platform.messages[0].style, ui::MessageStyle::Exclamation);
    EXPECT_FALSE(platform.endedWith) << "the program goes on";

    // From a timer run by the event loop, with something that is no std::exception.
    bool after = false;
    QTimer::singleShot(0, [] { throw 42; });
    QTimer::singleShot(10, [&] { after = true; });
    QTest::qWait(100);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text,
              QStringLiteral("Input/output error\r\n\r\nError Code : 5"));
    EXPECT_TRUE(after) << "later events are still handled";

    // The same handler, again: still answered.
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[2].text,
              QStringLiteral("the second click failed\r\n\r\nError Code : 5"));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(button.isVisible());
}

} // namespace
} // namespace l2h::test
