// The shell completions of packaging/completions: bash's loaded and asked as bash asks it
// (COMP_WORDS, COMP_CWORD, the function, COMPREPLY), fish's asked through `complete -C`, and
// zsh's parsed and registered by compinit; then each shell typed into on a terminal of
// tmux's, as a person types, with what the completed line does checked on the screen.
#include "tests/cli/run_l2h.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using l2h::test::RunOptions;
using l2h::test::RunResult;
using l2h::test::TempDir;

// The folder arrives as a build macro, so the tests read these completion files and not installed
// copies.
const fs::path kCompletions = L2H_COMPLETIONS_DIR;

class CompletionTest : public testing::Test {
protected:
    // Runs `shell` with `args`, with l2h on the PATH and a home of the test's own.
    RunResult shell(const std::string& shell, const std::vector<std::string>& args) {
        RunOptions options;
        options.program = shell;
        const std::string l2hFolder = fs::path(L2H_CLI_PATH).parent_path().string();
        options.env = {
            "HOME=" + m_home.path().string(), "XDG_CONFIG_HOME=" + m_home.path().string(),
            "XDG_DATA_HOME=" + m_home.path().string(), "XDG_STATE_HOME=" + m_state.path().string(),
            "PATH=" + l2hFolder + ":/usr/bin:/bin"};
        return l2h::test::runL2h(args, options);
    }
    // What bash's completion function offers for `words`, the last being the one completed.
    std::string bashComplete(const std::vector<std::string>& words) {
        std::vector<std::string> args = {
            "-c",
            "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _l2h && "
            "printf '%s\\n' \"${COMPREPLY[@]}\"",
            (kCompletions / "l2h.bash").string()};
        args.insert(args.end(), words.begin(), words.end());
        const RunResult result = shell("/bin/bash", args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }
    static bool installed(const std::string& program) {
        return ::access(program.c_str(), X_OK) == 0;
    }
    // For a program the test needs and lacks: fails where it must be had (as root, as CI
    // runs, or with CI set: debian-packages.txt lists it), else skips saying so loudly. The
    // caller returns right after.
    static void failOrSkipWithout(const std::string& program) {
        const char* ci = std::getenv("CI");
        if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
            FAIL() << program << " is not installed (debian-packages.txt lists it)";
        }
        std::fprintf(stderr, "\n*** COMPLETION TEST NOT RUN: %s is not installed ***\n\n",
                     program.c_str());
        GTEST_SKIP() << "NOT RUN: " << program << " is not installed";
    }

    TempDir m_home;
    TempDir m_state;
};

TEST_F(CompletionTest, BashRegistersTheFunction) {
    // complete -p prints the registration as the command that would recreate it, so one exact line
    // checks both the function's name and the command it serves.
    const auto result = shell("/bin/bash", {"-c", "source \"$0\"; complete -p l2h",
                                            (kCompletions / "l2h.bash").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "complete -F _l2h l2h\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CompletionTest, BashOffersCommandsOptionsFiltersAndFolders) {
    TempDir dir;
    dir.write("song.mp3");
    dir.write("sub/x.mp3");
    dir.write("lng.dat");
    const std::string at = dir.path().string() + "/";
    const std::string filters = "'*.mp3'\n'*.wma'\n'*.ogg'\n'*.*'\n";
    const struct {
        std::vector<std::string> words;
        std::string offered;
    } cases[] = {
        {{"l2h", ""}, "convert\nlist\nrename\nundo\n"},
        {{"l2h", "re"}, "rename\n"},
        {{"l2h", "-"}, "-h\n--help\n--version\n"},
        // The four values, quoted so the shell does not expand them, after every spelling.
        {{"l2h", "list", "-f", ""}, filters},
        {{"l2h", "list", "--filter", ""}, filters},
        // "--filter=" is three words; readline replaces only what follows the "=".
        {{"l2h", "rename", "--filter", "="}, filters},
        {{"l2h", "rename", "-rf", "*.o"}, "'*.ogg'\n"},
        {{"l2h", "rename", "--filter", "=", "'*.w"}, "'*.wma'\n"},
        {{"l2h", "list", "--re"}, "--recursive\n"},
        {{"l2h", "rename", "--q"}, "--quiet\n"},
        {{"l2h", "convert", "--r"}, "--reverse\n--replace\n--readable-latin\n--repair-greek\n"},
        {{"l2h", "undo", "-"}, "-n\n--dry-run\n--list\n--help\n"},
        // Folders only after list and rename, also after an option's value.
        {{"l2h", "list", at + "s"}, at + "sub\n"},
        {{"l2h", "rename", "-f", "*.*", "-n", at + "s"}, at + "sub\n"},
        {{"l2h", "convert", "--alphabet", at + "l"}, at + "lng.dat\n"},
        // No rename run yet: no run id.
        {{"l2h", "undo", ""}, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(bashComplete(c.words), c.offered);
    }
}

TEST_F(CompletionTest, BashOffersTheRunIdsAfterUndo) {
    TempDir dir;
    dir.write("kalimera.mp3");
    RunOptions options;
    // The same home and state folders as in shell(), so the run recorded here is the one the
    // completion finds.
    options.env = {"HOME=" + m_home.path().string(), "XDG_CONFIG_HOME=" + m_home.path().string(),
                   "XDG_STATE_HOME=" + m_state.path().string()};
    ASSERT_EQ(l2h::test::runL2h({"rename", dir.path().string()}, options).exitCode, 0);
    const std::string listed = l2h::test::runL2h({"undo", "--list"}, options).out;
    // The id is the text before the first space of the listing.
    const std::string id = listed.substr(0, listed.find(' '));
    // An empty id must stop the test: the expected text would then be a lone newline, which is
    // also what bashComplete() returns when nothing is offered.
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(bashComplete({"l2h", "undo", ""}), id + "\n");
}

TEST_F(CompletionTest, FishParsesAndCompletes) {
    if (!installed("/usr/bin/fish")) {
        return failOrSkipWithout("/usr/bin/fish");
    }
    const std::string file = (kCompletions / "l2h.fish").string();
    auto result = shell("/usr/bin/fish", {"-n", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const auto complete = [&](const std::string& line) {
        const auto run =
            shell("/usr/bin/fish", {"-c", "source $argv[1]; complete -C $argv[2]", file, line});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    };
    EXPECT_EQ(complete("l2h "), "convert\tConvert names\n"
                                "list\tList the names of a folder\n"
                                "rename\tRename the files of a folder\n"
                                "undo\tGive a rename run's files their old names back\n");
    EXPECT_EQ(complete("l2h list -f "), "*.*\tFile names to take\n*.mp3\tFile names to take\n"
                                        "*.ogg\tFile names to take\n*.wma\tFile names to take\n");
    EXPECT_EQ(complete("l2h rename --verb"), "--verbose\tPrint each pair as it is renamed\n");
    EXPECT_EQ(complete("l2h list --verb"), "");
    TempDir dir;
    dir.write("song.mp3");
    dir.write("sub/x.mp3");
    EXPECT_EQ(complete("l2h rename " + dir.path().string() + "/s"),
              dir.path().string() + "/sub/\tDirectory\n");
}

TEST_F(CompletionTest, ZshParsesRegistersAndCompletes) {
    if (!installed("/usr/bin/zsh")) {
        return failOrSkipWithout("/usr/bin/zsh");
    }
    auto result = shell("/usr/bin/zsh", {"-n", (kCompletions / "_l2h").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    result = shell("/usr/bin/zsh", {"-f", "-c",
                                    "fpath=($1 $fpath); autoload -U compinit; compinit -u -D; "
                                    "print -r -- $_comps[l2h]",
                                    "zsh", kCompletions.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "_l2h\n");

    // An interactive zsh on a pseudo-terminal of zsh's own (zpty) types each line and a Tab
    // bound to list-choices; what it lists follows the typed line.
    const std::string driver = m_home
                                   .write("complete.zsh", R"(zmodload zsh/zpty
zpty -b z zsh -f -i
zpty -w z "PS1='%% '; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z "bindkey '^I' list-choices; LISTMAX=0"
zpty -w -n z "$2"$'\t'
sleep 1
out=
while zpty -r -t z more; do out+=$more; done
print -r -- "$out"
zpty -d z
)")
                                   .string();
    TempDir dir;
    dir.write("song.mp3");
    dir.write("sub/x.mp3");
    const struct {
        std::string line;
        std::vector<std::string> listed;
        std::vector<std::string> notListed;
    } cases[] = {
        {"l2h ", {"convert", "list", "rename", "undo"}, {}},
        {"l2h list -f ", {"*.mp3", "*.wma", "*.ogg", "*.*"}, {}},
        {"l2h rename --verb", {"--verbose"}, {}},
        {"l2h list -", {"--recursive", "--json", "--paths"}, {"--verbose", "--upper"}},
        {"l2h rename " + dir.path().string() + "/", {"sub/"}, {"song.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        result = shell("/usr/bin/zsh", {"-f", driver, kCompletions.string(), c.line});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // What comes between the typed line and its redrawing after the list, without the
        // terminal's escapes.
        const std::size_t typed = result.out.find(c.line);
        const std::size_t redrawn =
            result.out.rfind(c.line.substr(0, c.line.find_last_not_of(' ') + 1));
        ASSERT_LT(typed, redrawn) << result.out;
        const std::string listed = std::regex_replace(
            result.out.substr(typed + c.line.size(), redrawn - typed - c.line.size()),
            std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
        for (const auto& word : c.listed) {
            EXPECT_NE(listed.find(word), std::string::npos) << word << " in " << listed;
        }
        for (const auto& word : c.notListed) {
            EXPECT_EQ(listed.find(word), std::string::npos) << word << " in " << listed;
        }
    }
}

// Each shell on a terminal of tmux's own, typed into key by key: "--filter=", Tab, "m",
// Tab, the folder, Enter. Only a completed filter that the shell hands on as "*.mp3" lists
// the folder's one MP3.
TEST_F(CompletionTest, EachShellOnATerminalCompletesTheFilterToOneThatWorks) {
    for (const char* program : {"/usr/bin/tmux", "/usr/bin/zsh", "/usr/bin/fish"}) {
        if (!installed(program)) {
            return failOrSkipWithout(program);
        }
    }
    TempDir dir;
    dir.write("song.mp3");
    dir.write("other.ogg");
    const std::string folder = dir.path().string();
    const std::string completions = kCompletions.string();
    std::string socket;
    const auto tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket});
        return shell("/usr/bin/tmux", args);
    };
    // The screen's lines, once `ready` holds for them; what there is after ten seconds.
    const auto screenWhen = [&](const auto& ready) {
        std::string screen;
        for (int tries = 0; tries < 100; ++tries) {
            screen = tmux({"capture-pane", "-p", "-N"}).out; // -N: trailing spaces kept
            if (ready(screen)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return screen;
    };
    const auto holds = [&](const std::string& text) {
        return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
    };

    const struct {
        const char* name;
        std::string start;   // the shell, with nothing of the user's
        std::string setUp;   // typed first: a prompt "> " and the completion loaded
        std::string partial; // the line after the first Tab
        std::string whole;   // and after the second
    } shells[] = {
        {"bash", "bash --norc --noprofile -i", "PS1='> '; source " + completions + "/l2h.bash",
         "--filter='*.", "--filter='*.mp3' "},
        {"zsh", "zsh -f -i",
         "PS1='> '; fpath=(" + completions + " $fpath); autoload -U compinit; compinit -u -D",
         "--filter=\\*.", "--filter=\\*.mp3 "},
        {"fish", "fish --no-config -i",
         "function fish_prompt; echo -n '> '; end; source " + completions + "/l2h.fish",
         "--filter=\\*.", "--filter=\\*.mp3 "},
    };
    for (const auto& sh : shells) {
        SCOPED_TRACE(sh.name);
        socket = (m_home.path() / (std::string(sh.name) + ".tmux")).string(); // a server each
        ASSERT_EQ(tmux({"new-session", "-d", "-x", "200", "-y", "40", sh.start}).exitCode, 0);
        tmux({"send-keys", "-l", sh.setUp + "; clear"});
        tmux({"send-keys", "Enter"});
        EXPECT_EQ(screenWhen([](const std::string& screen) {
                      return screen.starts_with("> ");
                  }).substr(0, 2),
                  "> ");
        tmux({"send-keys", "-l", "l2h list --filter="});
        tmux({"send-keys", "Tab"});
        std::string screen = screenWhen(holds("> l2h list " + sh.partial));
        EXPECT_NE(screen.find("> l2h list " + sh.partial), std::string::npos) << screen;
        tmux({"send-keys", "-l", "m"});
        tmux({"send-keys", "Tab"});
        screen = screenWhen(holds("> l2h list " + sh.whole));
        EXPECT_NE(screen.find("> l2h list " + sh.whole), std::string::npos) << screen;
        tmux({"send-keys", "-l", folder});
        tmux({"send-keys", "Enter"});
        // Until the prompt is back after the listing, not only the listing.
        screen = screenWhen(holds(folder + "\nsong\n> "));
        EXPECT_NE(screen.find(folder + "\nsong\n> "), std::string::npos) << screen;
        tmux({"kill-server"});
    }
}

} // namespace
