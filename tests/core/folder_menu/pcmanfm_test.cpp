// The file-manager action in the real PCManFM (libfm's actions module) on the X server of
// xvfb-run: chosen on a folder from its context menu it starts the program with the folder,
// and once the program is gone it says so and names the file to delete. The menu is driven
// with xdotool, as a user would with the keyboard.
#include "core/folder_menu/entry_texts.h"
#include "core/folder_menu/folder_menu.h"
#include "tests/support/menu_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace l2h::folder_menu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::MenuHome;

// The environment with `extra` put in (NAME=VALUE, replacing the same NAME).
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) {
            replaced = replaced || x.rfind(name, 0) == 0;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const fs::path& log) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        pid = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a command to its end (10 s at most); its exit status, -1 when it did not end.
int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const fs::path& log) {
    const pid_t pid = spawn(argv, env, log);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

bool becomes(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Where the test must run (as root, which CI is, or with CI set) a missing piece fails it;
// elsewhere it is skipped, loudly.
bool mustRun() {
    return ::geteuid() == 0 || std::getenv("CI") != nullptr;
}

class PcmanfmTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            missing = "no X display (the test runs under xvfb-run)";
        }
        for (const char* program : {"pcmanfm", "xdotool", "dbus-daemon"}) {
            if (missing.empty() && !onPath(program)) {
                missing = std::string(program) + " is not installed (see debian-packages.txt)";
            }
        }
        // The actions are libfm's module, packaged apart from PCManFM.
        if (missing.empty() && std::system("dpkg-query -L libfm-modules 2>/dev/null | grep -q "
                                           "'/gtk-menu-actions.so$'") != 0) {
            missing = "libfm-modules is not installed (see debian-packages.txt)";
        }
        if (!missing.empty()) {
            if (mustRun()) {
                FAIL() << "PCManFM cannot be tested: " << missing;
            }
            std::fprintf(stderr, "*** SKIPPED: the PCManFM test did not run: %s ***\n",
                         missing.c_str());
            GTEST_SKIP() << missing;
        }
    }
    void TearDown() override {
        for (pid_t pid : {m_pcmanfm, m_bus}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                if (!becomes([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 3s)) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        }
    }

    // Starts PCManFM on `folder` with its own session bus and `bin` first on its path.
    void startPcmanfm(const fs::path& folder, const fs::path& bin) {
        const fs::path bus = home.root() / "bus";
        m_bus =
            spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus.string()},
                  environ_, log);
        ASSERT_GT(m_bus, 0);
        ASSERT_TRUE(becomes([&] { return fs::exists(bus); }, 10s)) << MenuHome::read(log);
        const char* path = std::getenv("PATH");
        m_env = environmentWith({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string(),
                                 "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                                 "XDG_CACHE_HOME=" + (home.root() / "cache").string(),
                                 "XDG_RUNTIME_DIR=" + home.root().string(), "LC_ALL=C.UTF-8"});
        m_title = folder.filename().string();
        m_pcmanfm = spawn({"pcmanfm", folder.string()}, m_env, log);
        ASSERT_GT(m_pcmanfm, 0);
        // Its window is titled with the folder's name.
        ASSERT_TRUE(becomes(
            [&] {
                return runToEnd({"xdotool", "search", "--onlyvisible", "--pid",
                                 std::to_string(m_pcmanfm), "--name", m_title},
                                m_env, log) == 0;
            },
            20s))
            << MenuHome::read(log);
    }

    // Opens the context menu of the folder's one item with the keyboard and chooses the entry
    // above the last one ("Properties"): libfm puts the actions of file-manager/actions there.
    void chooseOurEntry() {
        // No window manager: the keyboard goes to the window under the pointer.
        ASSERT_EQ(
            runToEnd({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_pcmanfm),
                      "--name", m_title, "mousemove", "--window", "%1", "300", "200"},
                     m_env, log),
            0)
            << MenuHome::read(log);
        for (const std::vector<std::string>& keys :
             {std::vector<std::string>{"ctrl+a"}, {"shift+F10"}, {"Up", "Up", "Return"}}) {
            std::this_thread::sleep_for(500ms);
            std::vector<std::string> argv = {"xdotool", "key", "--delay", "100"};
            argv.insert(argv.end(), keys.begin(), keys.end());
            ASSERT_EQ(runToEnd(argv, m_env, log), 0) << MenuHome::read(log);
        }
    }

    MenuHome home;
    fs::path log = home.root() / "log.txt";
    std::vector<std::string> environ_ = environmentWith({});
    std::vector<std::string> m_env;
    std::string m_title;
    pid_t m_pcmanfm = -1;
    pid_t m_bus = -1;
};

TEST_F(PcmanfmTest, TheActionOpensTheFolderAndSaysWhenTheProgramIsGone) {
    // A program that records its arguments, at a path that needs quoting, and a zenity that
    // records how it was asked to speak.
    const fs::path args = home.root() / "args.txt";
    const fs::path said = home.root() / "zenity.txt";
    const fs::path program = home.root() / "my tools $HOME 'q'" / "latin2hellas";
    const std::string record = "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf "
                               "'[%s]\\n' \"$a\"; done; } > ";
    MenuHome::write(program, record + quoteShellWord(args.string()) + "\n");
    fs::permissions(program, fs::perms::owner_all);
    const fs::path bin = home.root() / "bin";
    MenuHome::write(bin / "zenity", record + quoteShellWord(said.string()) + "\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);

    const FileManagerDirs dirs = FileManagerDirs::fromEnvironment();
    const InstallReport report = installFolderMenu(program, dirs);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    const fs::path action = entryFiles(kVerb, dirs).fileManager;

    const fs::path work = home.home() / "work";
    const fs::path folder = work / "My Music 'x' \"y\" $z";
    fs::create_directories(folder);
    startPcmanfm(work, bin);
    if (HasFatalFailure()) {
        return;
    }

    chooseOurEntry();
    ASSERT_TRUE(becomes([&] { return !MenuHome::read(args).empty(); }, 10s))
        << "the entry did not start the program: not in the menu?\n"
        << MenuHome::read(log);
    EXPECT_EQ(MenuHome::read(args), "1\n[" + folder.string() + "]\n");
    EXPECT_FALSE(fs::exists(said));

    // The program is gone: the entry is still there and says so.
    fs::remove(program);
    chooseOurEntry();
    ASSERT_TRUE(becomes([&] { return !MenuHome::read(said).empty(); }, 10s))
        << "no message once the program is gone\n"
        << MenuHome::read(log);
    EXPECT_EQ(MenuHome::read(said), "4\n[--error]\n[--no-markup]\n[--title=Latin2Hellas]\n"
                                    "[--text=Latin2Hellas is missing: " +
                                        program.string() + " cannot be found. Delete " +
                                        action.string() + " to remove this menu entry.]\n");
}

} // namespace
} // namespace l2h::folder_menu
