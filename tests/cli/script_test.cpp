// l2h as scripts use it: the short options, the JSON documents of list and rename (parsed
// back), and --quiet and --verbose, over real temporary folders.
#include "tests/cli/folder_fixture.h"
#include "tests/cli/json_value.h"
#include "tests/cli/run_l2h.h"
#include "tests/support/deny_access.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the command line over temporary folders and checks the exit code, both output streams and
// the files left behind. Most tests call run(), which appends the folder and hands over to
// runBare(); document() then parses what was printed. The state folder is shared by all runs of
// one test, which is how an undo finds the journal of the rename before it. The last test spawns
// the program directly instead, passing on the variables in environ, because it has to send a
// signal in the middle of a run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using l2h::test::JsonReader;
using l2h::test::JsonValue;
using l2h::test::nameBytes;
using l2h::test::RunOptions;
using l2h::test::RunResult;
using l2h::test::TempDir;
class ScriptTest : public l2h::test::CliFolderFixture {
protected:
    // Runs a command with the folder as its last argument.
    RunResult run(std::vector<std::string> args, bool stdoutTerminal = false) {
        // The arguments are taken by value, so the caller's list stays as it was and can be used
        // for a second run. Commands that take no folder, such as undo, go through runBare().
        args.push_back(m_dir.path().string());
        return runBare(args, stdoutTerminal);
    }
    RunResult runBare(const std::vector<std::string>& args, bool stdoutTerminal = false) {
        RunOptions options;
        options.env = runEnvironment();
        options.env.push_back("XDG_STATE_HOME=" + m_state.path().string());
        options.stdoutTerminal = stdoutTerminal;
        return l2h::test::runL2h(args, options);
    }
    // The document of `result`, which must be all of its standard output.
    static JsonValue document(const RunResult& result) {
        // A parse error becomes a non-fatal failure that shows the raw output. The test then goes
        // on with an empty value, so further failures after this one may just follow from it.
        try {
            return JsonReader::parse(result.out);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << result.out;
            return {};
        }
    }

    // Kept apart from m_dir, so that what the program stores here does not appear among the files
    // a test counts.
    TempDir m_state;
};

// No byte of a document can steer a terminal: no raw control character but the line ends
// between its values, no C1 control in UTF-8.
void expectTerminalSafe(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test against
        // 0x20, so Greek letters would count as control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "raw byte " << int(byte) << " at " << i;
        // DEL lies above 0x20 and so passes the check before this one.
        EXPECT_NE(byte, 0x7F) << "at " << i;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F. C2 9B, which some terminals take as the
        // start of a control sequence, fails here, while C2 A0, a no-break space, passes.
        if (byte == 0xC2 && i + 1 < text.size()) {
            EXPECT_GT(static_cast<unsigned char>(text[i + 1]), 0x9F) << "C1 control at " << i;
        }
    }
}

TEST_F(ScriptTest, ShortOptionsMeanTheirLongForms) {
    make({"kalimera.mp3", "sub/nikos.mp3", "sub/cover.jpg", "Nikos.ogg"});
    const struct {
        std::vector<std::string> shortForm;
        std::vector<std::string> longForm;
    } cases[] = {
        {{"list", "-r"}, {"list", "--recursive"}},
        {{"list", "-rf*.*"}, {"list", "--recursive", "--filter", "*.*"}},
        {{"list", "-rf", "*.jpg"}, {"list", "--recursive", "--filter", "*.jpg"}},
        {{"list", "-r0", "-f", "*.*"}, {"list", "--recursive", "--null", "--filter", "*.*"}},
        {{"rename", "-rn"}, {"rename", "--recursive", "--dry-run"}},
        {{"rename", "-nl", "-f*.ogg"}, {"rename", "--dry-run", "--lower", "--filter", "*.ogg"}},
        {{"rename", "-rnc"}, {"rename", "--recursive", "--dry-run", "--capitalize"}},
        {{"rename", "-n", "-u", "-r"}, {"rename", "--dry-run", "--upper", "--recursive"}},
    };
    // Both forms run on the same folder, which works because no case in the table changes a file;
    // a case that renames would leave its second run with other names.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.shortForm));
        const auto shortRun = run(c.shortForm);
        const auto longRun = run(c.longForm);
        EXPECT_EQ(shortRun.exitCode, 0) << shortRun.err;
        // Two runs that both print nothing would compare as equal.
        EXPECT_FALSE(shortRun.out.empty());
        EXPECT_EQ(shortRun.out, longRun.out);
        EXPECT_EQ(shortRun.err, longRun.err);
    }
    // Every one of them was a dry run or a listing.
    EXPECT_EQ(files(), (Files{"kalimera.mp3", "sub/nikos.mp3", "sub/cover.jpg", "Nikos.ogg"}));

    // Now a cluster that really renames: -r reaches into sub and -l asks for small letters. The
    // .jpg and .ogg files keep their names since no filter was given to include them.
    const auto renamed = run({"rename", "-rl"});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_EQ(files(), (Files{"καλιμερα.mp3", "sub/νικος.mp3", "sub/cover.jpg", "Nikos.ogg"}));
}

// The names are written in the order in which the listing must return them, because the checks
// pair them by index. The three that are not UTF-8 have 7, 8 and 9 bytes after the same folder,
// which gives the three remainders modulo 3.
TEST_F(ScriptTest, ListDocumentHoldsEveryFileWithItsBytes) {
    // A quote, a backslash, control characters, a C1 control and bytes that are not UTF-8.
    // Bytes that are not UTF-8 in paths of each length modulo 3, for every base64 padding.
    const std::vector<std::string> names = {
        "a\"q\\b.mp3",    "b\x01\x1b[31m.mp3", "c\nline.mp3", "d\xc2\x9bx.mp3", "e1\xff.mp3",
        "e2\xff\xfe.mp3", "e3\xff\xfex.mp3",   "fένα.mp3",    "sub/g\x7f.mp3"};
    for (const auto& name : names) {
        m_dir.write(name);
    }
    const auto result = run({"list", "-r", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expectTerminalSafe(result.out);
    const JsonValue doc = document(result);

    EXPECT_EQ(doc["schema_version"].number, 1);
    EXPECT_EQ(doc["command"].string, "list");
    EXPECT_EQ(nameBytes(doc["folder"]), m_dir.path().string());
    // Fatal, as the loop below indexes the array by the positions in names.
    ASSERT_EQ(doc["files"].array.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        const JsonValue& file = doc["files"][i];
        EXPECT_EQ(nameBytes(file["path"]), at(names[i]));
        // Only the name that is not UTF-8 comes as bytes.
        EXPECT_EQ(file["path"].kind == JsonValue::Kind::Object, i >= 4 && i <= 6);
        // Unlike the path, the name is a plain string for those three files too.
        EXPECT_EQ(file["name"].kind, JsonValue::Kind::String);
    }
    // The name leaves out the extension, which the path keeps.
    EXPECT_EQ(doc["files"][0]["name"].string, "a\"q\\b");
    EXPECT_EQ(doc["files"][2]["name"].string, "c\nline");
    EXPECT_EQ(doc["files"][3]["name"].string, "d\xc2\x9bx");
    EXPECT_EQ(doc["files"][7]["name"].string, "fένα");
    EXPECT_EQ(doc["skipped_folders"].array.size(), 0u);
    EXPECT_EQ(doc["counts"]["files"].number, 9);
    EXPECT_EQ(doc["counts"]["skipped_folders"].number, 0);

    // The names are what the plain listing prints, one a line.
    const auto plain = run({"list", "-r"});
    // The texts are compared whole and not line by line, since "c\nline" has a line break of its
    // own: nine names take up ten lines.
    std::string joined;
    for (const auto& file : doc["files"].array) {
        joined += file["name"].string + "\n";
    }
    EXPECT_EQ(joined, plain.out);
    // The document holds both the paths and the names, so --paths changes nothing.
    EXPECT_EQ(run({"list", "-r", "--json", "--paths"}).out, result.out);
}

TEST_F(ScriptTest, DryRunDocumentPredictsAndTheRunDocumentAgrees) {
    m_dir.write("123.mp3");
    // This file and nikos.mp3 both become ΝΙΚΟΣ.mp3. Capitals sort first, so this one gets the
    // name and the later one must fail; the contents tell the two apart.
    m_dir.write("NIKOS.mp3", "first");
    m_dir.write("kalimera.mp3");
    m_dir.write("nikos.mp3", "second");
    m_dir.write("x1.mp3");
    // A folder takes the name that papas.mp3 would get. It is no file to rename itself, so there
    // are six pairs and not seven.
    fs::create_directory(m_dir.path() / "ΠΑΠΑΣ.mp3");
    m_dir.write("papas.mp3");
    const Files before = files();
    // Replacing x by a slash turns x1.mp3 into "/1.mp3", which cannot be a file name. No other
    // name here contains an x.
    const std::vector<std::string> args = {"rename", "--find", "x", "--replace", "/", "--json"};

    auto withDryRun = args;
    withDryRun.push_back("-n");
    const auto dry = run(withDryRun);
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(dry.err, "l2h: 3 of 6 renames would fail\n");
    // The real run further down relies on this: it must start from the same files for its results
    // to be comparable with the forecast.
    EXPECT_EQ(files(), before);
    expectTerminalSafe(dry.out);
    const JsonValue predicted = document(dry);
    EXPECT_EQ(predicted["schema_version"].number, 1);
    EXPECT_EQ(predicted["command"].string, "rename");
    EXPECT_TRUE(predicted["dry_run"].boolean);

    // The rows are in listing order, and both the forecast and the real run are checked against
    // them by index.
    const struct {
        const char* from;
        const char* to;
        const char* outcome;
        std::string reason; // empty: null
        const char* ran;    // what the run then does
    } expected[] = {
        {"123.mp3", "123.mp3", "unchanged", "", "unchanged"},
        {"NIKOS.mp3", "ΝΙΚΟΣ.mp3", "rename", "", "renamed"},
        {"kalimera.mp3", "ΚΑΛΙΜΕΡΑ.mp3", "rename", "", "renamed"},
        {"nikos.mp3", "ΝΙΚΟΣ.mp3", "same_target_as_earlier",
         "the new name of " + at("NIKOS.mp3") + " too, earlier in the list", "failed"},
        {"papas.mp3", "ΠΑΠΑΣ.mp3", "target_exists", "ΠΑΠΑΣ.mp3 exists already", "failed"},
        {"x1.mp3", "/1.mp3", "refused", "Invalid file name", "failed"},
    };
    const auto& pairs = predicted["pairs"].array;
    ASSERT_EQ(pairs.size(), std::size(expected));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(expected[i].from);
        EXPECT_EQ(nameBytes(pairs[i]["old_path"]), at(expected[i].from));
        EXPECT_EQ(nameBytes(pairs[i]["new_name"]), expected[i].to);
        // Joined as text on purpose: the / operator of fs::path would drop the folder when the
        // right side is absolute, as "/1.mp3" is.
        EXPECT_EQ(nameBytes(pairs[i]["new_path"]), m_dir.path().string() + "/" + expected[i].to);
        EXPECT_EQ(pairs[i]["outcome"].string, expected[i].outcome);
        if (expected[i].reason.empty()) {
            EXPECT_TRUE(pairs[i]["reason"].isNull());
        } else {
            EXPECT_EQ(pairs[i]["reason"].string, expected[i].reason);
        }
    }
    const JsonValue& counts = predicted["counts"];
    EXPECT_EQ(counts["pairs"].number, 6);
    EXPECT_EQ(counts["rename"].number, 2);
    EXPECT_EQ(counts["unchanged"].number, 1);
    // The pair with the same target, the one whose target exists and the refused one; with 2
    // renames and 1 unchanged they add up to 6.
    EXPECT_EQ(counts["failing"].number, 3);
    EXPECT_TRUE(predicted["stopped"].isNull());
    EXPECT_TRUE(predicted["message"].isNull());

    const auto real = run(args);
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_EQ(real.err, "l2h: 3 of 6 renames failed\n");
    const JsonValue done = document(real);
    EXPECT_FALSE(done["dry_run"].boolean);
    ASSERT_EQ(done["pairs"].array.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].from);
        const JsonValue& pair = done["pairs"][i];
        EXPECT_EQ(pair["outcome"].string, expected[i].ran);
        // The real run reports the forecast beside the outcome, so nikos.mp3 has
        // "same_target_as_earlier" here and "failed" above.
        EXPECT_EQ(pair["predicted"].string, expected[i].outcome);
        // One side is made a std::string because comparing two C strings with != would compare
        // their addresses.
        EXPECT_EQ(pair["reason"].isNull(), std::string(expected[i].ran) != "failed");
    }
    // The run's reasons are the report's, the error descriptions.
    EXPECT_EQ(done["pairs"][3]["reason"].string, "File exists");
    EXPECT_EQ(done["pairs"][5]["reason"].string, "Invalid file name");
    EXPECT_EQ(done["counts"]["renamed"].number, 2);
    EXPECT_EQ(done["counts"]["unchanged"].number, 1);
    EXPECT_EQ(done["counts"]["failed"].number, 3);
    EXPECT_EQ(done["counts"]["not_tried"].number, 0);
    // The three failed files keep their old names, and the folder ΠΑΠΑΣ.mp3 does not appear
    // because files() leaves folders out.
    EXPECT_EQ(files(),
              (Files{"123.mp3", "ΝΙΚΟΣ.mp3", "ΚΑΛΙΜΕΡΑ.mp3", "nikos.mp3", "x1.mp3", "papas.mp3"}));
}

TEST_F(ScriptTest, NothingToDoAndAnUnreadableFolderAreInTheDocument) {
    // The folder is still empty at this point, which is a success with a message and not an error.
    auto result = run({"rename", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    JsonValue doc = document(result);
    EXPECT_EQ(doc["pairs"].array.size(), 0u);
    EXPECT_EQ(doc["message"].string, "Nothing to do!");
    EXPECT_EQ(doc["counts"]["renamed"].number, 0);
    // --quiet silences the text, not the document.
    EXPECT_EQ(run({"rename", "--json", "-q"}).out, result.out);

    make({"kalimera.mp3", "locked/nikos.mp3"});
    // The denial applies to the child alone: files() in this process still finds locked/nikos.mp3
    // at the end.
    m_env = l2h::test::DenyAccess::childEnvironment({m_dir.path() / "locked"});
    const auto expectSkipped = [this](const JsonValue& skipped) {
        // In a lambda a fatal assertion leaves just the lambda. That is enough to keep skipped[0]
        // from being read when the array is empty, but the test goes on.
        ASSERT_EQ(skipped.array.size(), 1u);
        EXPECT_EQ(nameBytes(skipped[0]["path"]), at("locked"));
        EXPECT_EQ(skipped[0]["reason"].string, "Permission denied");
        EXPECT_FALSE(skipped[0]["in_part"].boolean);
    };
    // The real rename must come last: the two commands before it need kalimera.mp3 unchanged, and
    // the count after the loop is read from the last document.
    for (const auto& args : {std::vector<std::string>{"list", "-r", "--json"},
                             std::vector<std::string>{"rename", "-rn", "--json"},
                             std::vector<std::string>{"rename", "-r", "--json"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        // A skipped folder gives exit code 3 for the listing, the dry run and the rename alike,
        // though no rename has failed.
        result = run(args);
        // The exit status and the warning are those of the plain output.
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "l2h: skipped folder '" + at("locked") + "': Permission denied\n");
        doc = document(result);
        expectSkipped(doc["skipped_folders"]);
    }
    EXPECT_EQ(doc["counts"]["renamed"].number, 1);
    EXPECT_EQ(files(), (Files{"ΚΑΛΙΜΕΡΑ.mp3", "locked/nikos.mp3"}));
}

TEST_F(ScriptTest, QuietPrintsOnlyTheFailures) {
    m_dir.write("NIKOS.mp3", "first");
    m_dir.write("nikos.mp3", "second");
    m_dir.write("kalimera.mp3");

    auto result = run({"rename", "-nq"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // Of the three pairs just the failing one is printed, and on standard error; the two that
    // would succeed leave no trace.
    EXPECT_EQ(result.err, "l2h: " + at("nikos.mp3") + " -> " + at("ΝΙΚΟΣ.mp3") +
                              "  (fails: the new name of " + at("NIKOS.mp3") +
                              " too, earlier in the list)\n"
                              "l2h: 1 of 3 renames would fail\n");

    result = run({"rename", "--quiet"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "l2h: " + at("nikos.mp3") + " -- File exists\nl2h: 1 of 3 renames failed\n");
    EXPECT_EQ(files(), (Files{"ΝΙΚΟΣ.mp3", "nikos.mp3", "ΚΑΛΙΜΕΡΑ.mp3"}));

    // With nikos.mp3 gone the remaining names are already Greek capitals, so a further run finds
    // nothing to change.
    fs::remove(m_dir.path() / "nikos.mp3");
    for (const auto& args : {std::vector<std::string>{"rename", "-q"},  // all unchanged
                             std::vector<std::string>{"rename", "-qn"}, // nothing would fail
                             std::vector<std::string>{"rename", "-q", "-f", "*.ogg"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // Even the case where no file matches the filter stays silent, so a script can take empty
        // output with exit code 0 as success.
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ScriptTest, VerbosePrintsEveryPairThenTheSummaryAndTheRunUndoes) {
    m_dir.write("123.mp3");
    m_dir.write("NIKOS.mp3", "first");
    // The name holds an escape sequence that would clear the screen if it were printed raw.
    m_dir.write("a\x1b[2Jb.mp3");
    m_dir.write("nikos.mp3", "second");
    const Files before = files();

    auto result = run({"rename", "-v"}, /*stdoutTerminal=*/true);
    // The summary expected below says 3 because it counts 123.mp3, whose name stays the same, with
    // the two real renames; the fourth pair is the failure.
    EXPECT_EQ(result.exitCode, 1);
    // On a terminal the names are escaped, as every name l2h shows there.
    EXPECT_EQ(result.out, at("123.mp3") + " -> " + at("123.mp3") + "  (unchanged)\n" +
                              at("NIKOS.mp3") + " -> " + at("ΝΙΚΟΣ.mp3") + "\n" +
                              at("a\\x1b[2Jb.mp3") + " -> " + at("Α\\x1b[2ΞΒ.mp3") + "\n" +
                              at("nikos.mp3") + " -> " + at("ΝΙΚΟΣ.mp3") +
                              "  (failed: File exists)\n"
                              "3 Files Renamed\n\nThe following error(s) occur :\n\n" +
                              at("nikos.mp3") + " -- File exists\n");
    EXPECT_EQ(result.err, "l2h: 1 of 4 renames failed\n");
    // Escaping is for display alone: on disk the renamed file keeps its raw escape byte, with J
    // and b turned into Ξ and Β.
    EXPECT_EQ(files(), (Files{"123.mp3", "ΝΙΚΟΣ.mp3", "Α\x1b[2ΞΒ.mp3", "nikos.mp3"}));

    // The renames of a verbose run are journaled as any other's.
    result = runBare({"undo"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(files(), before);
}

// Ctrl+C during a verbose run: the lines already printed are exactly the pairs done, the run
// says where it stopped, and the undo gives every file back.
TEST_F(ScriptTest, AnInterruptedVerboseRunPrintedEachPairItDid) {
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "kalimera%04d.mp3", i);
        m_dir.write(name);
    }
    const Files before = files();

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and its copy of the read end
    // is closed, so that this process alone reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Standard error goes to a file, which leaves one pipe to read and no second one that could
    // fill up and block the child. It lies outside m_dir, so files() does not count it.
    const std::string errFile = (m_config.path() / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env = {"HOME=" + m_config.path().string(),
                                    "XDG_CONFIG_HOME=" + m_config.path().string(),
                                    "XDG_STATE_HOME=" + m_state.path().string()};
    // Inherited HOME and XDG_ variables are left out, so that each name set above has a single
    // value in the child's environment.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string item = *entry;
        if (!item.starts_with("HOME=") && !item.starts_with("XDG_")) {
            env.push_back(item);
        }
    }
    std::vector<std::string> args = {L2H_CLI_PATH, "rename", "-v", "--forward",
                                     m_dir.path().string()};
    // posix_spawn wants null-terminated arrays of pointers to writable text. The pointers lead
    // into the strings of args and env, so neither list may change between here and the spawn.
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    for (auto& item : env) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, hence the comparison with 0 instead of a look
    // at errno.
    ASSERT_EQ(::posix_spawn(&pid, L2H_CLI_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    // The child has its own descriptors by now. The write end is closed here as well, since the
    // read loop below would never see the end of the stream while this process held it open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // The first line comes while the run goes on: it cannot end before its output is read,
    // as every line goes out when its file is renamed and the pipe holds far fewer.
    std::string printed;
    // Even without the folder paths a line has 45 bytes, so 3000 lines come to 135,000, more than
    // this buffer and a default Linux pipe of 64 KiB hold together.
    char buffer[1 << 16];
    // Waiting for a whole line ensures that at least one rename is done before the signal is sent.
    while (printed.find('\n') == std::string::npos) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << "l2h printed no line";
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGINT);
    // The output is read to its end before waiting for the child, which could otherwise block on a
    // full pipe and never exit. A read cut short by a signal is tried again.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ASSERT_GT(got, 0);
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The program has to handle the interrupt and exit by itself; being killed by SIGINT would
    // fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const auto lines = static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
    std::size_t renamed = 0;
    for (const auto& file : files()) {
        // Renames are counted on disk, independently of what was printed, so the two can be held
        // against each other.
        renamed += file.starts_with("ΚΑΛΙΜΕΡΑ") ? 1 : 0;
    }
    EXPECT_GT(renamed, 0u);
    EXPECT_LT(renamed, static_cast<std::size_t>(kFiles)) << "the interrupt came after the end";
    // One line per pair done, then the summary line.
    EXPECT_EQ(lines, renamed + 1) << printed.substr(printed.size() - 200);
    // With 40 files renamed, for example, there must be 41 lines, the last one being "40 Files
    // Renamed".
    EXPECT_TRUE(printed.ends_with("\n" + std::to_string(renamed) + " Files Renamed\n"));
    // Read after waitpid, when the child can write nothing more to it.
    std::ifstream err(errFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}),
              "l2h: stopped by an interrupt after " + std::to_string(renamed) + " of " +
                  std::to_string(kFiles) + " files\n");

    // This works because the spawned run was given the same XDG_STATE_HOME that runBare() uses. It
    // must restore the renamed files and leave those the run never reached.
    const auto undo = runBare({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(files(), before);
}

} // namespace
