// The move engine through l2h on the file systems a user's collection lives on, each mounted
// for the test: a FAT stick (fusefat), an exFAT card, an NTFS disk (ntfs-3g, by default and
// with windows_names), a folder on a server over SSH (sshfs, with and without hard links) and
// a NAS's SMB share (through smbnetfs and through gvfs). On each: the dry run foretells every
// kind of collision as the run meets it, a run killed part-way and names the medium cannot
// hold leave nothing undo cannot take back, and nothing of the user's is ever replaced, also
// when a second writer on the server makes the new names during the run.
#include "tests/cli/json_value.h"
#include "tests/cli/run_l2h.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/reliability/l2h_under_strace.h"
#include "tests/support/fat_image.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::JsonReader;
using test::JsonValue;
using test::RunOptions;
using test::RunResult;
using test::Snapshot;
using test::TempDir;

// One mounted medium, whichever fixture makes it.
class Mounted {
public:
    virtual ~Mounted() = default;
    virtual bool mounted() const = 0;
    // The folder the test works in, inside the mount.
    virtual fs::path path() const = 0;
    // The same folder on the server's own disk; empty where there is no server.
    virtual fs::path serverPath() const = 0;
    virtual bool remount() = 0;
    virtual std::string failure() const = 0;
    virtual void failOrSkip() const = 0;
};

template <typename Fixture> class Held final : public Mounted {
public:
    template <typename... Args> explicit Held(Args... args) : m_fixture(args...) {}

    bool mounted() const override { return m_fixture.mounted(); }
    fs::path path() const override { return m_fixture.path(); }
    fs::path serverPath() const override {
        if constexpr (requires { m_fixture.serverPath(); }) {
            return m_fixture.serverPath();
        } else {
            return {};
        }
    }
    bool remount() override {
        if constexpr (requires { m_fixture.remount(); }) {
            return m_fixture.remount();
        } else {
            return false;
        }
    }
    std::string failure() const override { return m_fixture.failure(); }
    void failOrSkip() const override {
        if constexpr (std::is_same_v<Fixture, test::FatMount>) {
            test::failOrSkipUnmounted("a FAT image through fusefat: " + m_fixture.failure());
        } else {
            test::failOrSkipUnmounted(m_fixture);
        }
    }

private:
    Fixture m_fixture;
};

// What a medium is to the tests: how to mount it and what its file system does with names.
struct Medium {
    const char* name;
    std::function<std::unique_ptr<Mounted>()> mount;
    bool caseBlind;
    // `: ? * " < > |` and a trailing dot, which Windows cannot hold.
    bool holdsWindowsNames;
    bool holdsGreek;
    // strace arguments that kill l2h part-way through the run of ARunKilledPartWayIsUndone, at
    // the system call that makes the moves there.
    std::vector<std::vector<std::string>> kills;
};

void PrintTo(const Medium& medium, std::ostream* out) {
    *out << medium.name;
}

std::string testName(const testing::TestParamInfo<Medium>& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

std::vector<std::string> killAt(const char* call, int when) {
    return {"-e", "inject=" + std::string(call) + ":signal=SIGKILL:when=" + std::to_string(when)};
}

// Neither the no-replace flag nor links: each move makes its target as an empty file of ours,
// then renames onto it. Where case is ignored, the case change of the first file is two such
// moves (through a temporary name), so the second kill finds it under that name; the fourth
// finds the third file's target made and the file not yet moved.
const std::vector<std::vector<std::string>> kKillsReserving{killAt("renameat", 2),
                                                            killAt("renameat", 4)};
// A link to the new name, then the old one unlinked: killed before the second file's link, and
// between its link and its unlink (the file under both names).
const std::vector<std::vector<std::string>> kKillsLinking{killAt("linkat", 2),
                                                          killAt("unlinkat", 2)};
// renameat2(RENAME_NOREPLACE) itself: in the middle of the case change, then before a move.
const std::vector<std::vector<std::string>> kKillsNoReplace{killAt("renameat2", 2),
                                                            killAt("renameat2", 4)};

template <typename Fixture, typename... Args>
std::function<std::unique_ptr<Mounted>()> mounting(Args... args) {
    return [args...] { return std::make_unique<Held<Fixture>>(args...); };
}

const Medium kFat{.name = "fusefat",
                  .mount = mounting<test::FatMount>(),
                  .caseBlind = true,
                  .holdsWindowsNames = false,
                  .holdsGreek = false,
                  .kills = kKillsReserving};
const Medium kExfat{.name = "exFAT",
                    .mount = mounting<test::ExfatMount>(),
                    .caseBlind = true,
                    .holdsWindowsNames = false,
                    .holdsGreek = true,
                    .kills = kKillsReserving};
// Nothing in the mount tells the default from windows_names, and a disk that goes back to
// Windows should not get names Windows cannot open: both refuse them.
const Medium kNtfs{.name = "NTFS",
                   .mount = mounting<test::NtfsMount>(false),
                   .caseBlind = false,
                   .holdsWindowsNames = false,
                   .holdsGreek = true,
                   .kills = kKillsLinking};
const Medium kNtfsWindowsNames{.name = "NTFS windows_names",
                               .mount = mounting<test::NtfsMount>(true),
                               .caseBlind = false,
                               .holdsWindowsNames = false,
                               .holdsGreek = true,
                               .kills = kKillsLinking};
const Medium kSshfs{.name = "sshfs",
                    .mount = mounting<test::SshfsMount>(false),
                    .caseBlind = false,
                    .holdsWindowsNames = true,
                    .holdsGreek = true,
                    .kills = kKillsLinking};
const Medium kSshfsNoLinks{.name = "sshfs disable_hardlink",
                           .mount = mounting<test::SshfsMount>(true),
                           .caseBlind = false,
                           .holdsWindowsNames = true,
                           .holdsGreek = true,
                           .kills = kKillsReserving};
const Medium kSmbnetfs{.name = "SMB smbnetfs",
                       .mount = mounting<test::SmbShare>(),
                       .caseBlind = true,
                       .holdsWindowsNames = false,
                       .holdsGreek = true,
                       .kills = kKillsReserving};
const Medium kGvfs{.name = "SMB gvfs",
                   .mount = mounting<test::GvfsSmbShare>(),
                   .caseBlind = true,
                   .holdsWindowsNames = false,
                   .holdsGreek = true,
                   .kills = kKillsNoReplace};

void put(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    out.close();
    ASSERT_TRUE(out) << "could not write " << file;
}

// One pair of a --json report; `predicted` only in a run's.
struct Pair {
    std::string oldPath;
    std::string newPath;
    std::string outcome;
    std::string predicted;
    std::string reason; // empty for null
};

std::string textOf(const JsonValue& value) {
    return value.kind == JsonValue::Kind::String ? value.string : std::string();
}

std::vector<Pair> pairsOf(const RunResult& result) {
    std::vector<Pair> pairs;
    try {
        const JsonValue document = JsonReader::parse(result.out);
        for (const JsonValue& pair : document["pairs"].array) {
            Pair p{textOf(pair["old_path"]),
                   textOf(pair["new_path"]),
                   textOf(pair["outcome"]),
                   {},
                   textOf(pair["reason"])};
            if (pair.object.contains("predicted")) {
                p.predicted = textOf(pair["predicted"]);
            }
            pairs.push_back(std::move(p));
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what() << " in:\n" << result.out << result.err;
    }
    return pairs;
}

// What a run does with each prediction: a move foretold is made, any other is not.
std::string outcomeFor(const std::string& predicted) {
    if (predicted == "rename") {
        return "renamed";
    }
    return predicted == "unchanged" ? "unchanged" : "failed";
}

// The run met each pair as the dry run foretold it.
void expectAsForetold(const std::vector<Pair>& dry, const std::vector<Pair>& run) {
    ASSERT_EQ(dry.size(), run.size());
    for (std::size_t i = 0; i < dry.size(); ++i) {
        SCOPED_TRACE(dry[i].oldPath + " -> " + dry[i].newPath);
        EXPECT_EQ(run[i].oldPath, dry[i].oldPath);
        EXPECT_EQ(run[i].newPath, dry[i].newPath);
        EXPECT_EQ(run[i].predicted, dry[i].outcome);
        EXPECT_EQ(run[i].outcome, outcomeFor(dry[i].outcome))
            << "foretold: " << dry[i].reason << "; met: " << run[i].reason;
    }
}

// `before` with the renamed pairs of `run` applied, paths relative to `root`; a rename onto a
// path that was there is a file replaced, and fails the test.
Snapshot afterRun(Snapshot before, const fs::path& root, const std::vector<Pair>& run) {
    for (const Pair& pair : run) {
        if (pair.outcome != "renamed") {
            continue;
        }
        const std::string from = fs::path(pair.oldPath).lexically_relative(root).native();
        const std::string to = fs::path(pair.newPath).lexically_relative(root).native();
        const auto source = before.find(from);
        if (source == before.end()) {
            ADD_FAILURE() << "renamed from a path not there: " << from;
            continue;
        }
        if (before.contains(to)) {
            ADD_FAILURE() << from << " was renamed onto " << to << ", which was there";
        }
        before[to] = source->second;
        before.erase(from);
    }
    return before;
}

class FileSystems : public testing::TestWithParam<Medium> {
protected:
    // l2h with `args`, under strace with `strace` (strace's own arguments) when given, its
    // trace written to `trace`.
    RunResult l2h(const std::vector<std::string>& args, const std::vector<std::string>& strace = {},
                  const std::string& trace = "/dev/null") const {
        return test::runL2hIn(state.path(), args, strace, trace);
    }

    // `args` ("rename" first) as a dry run, both with --json.
    static std::vector<std::string> dryRun(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"-n", "--json"});
        return args;
    }
    static std::vector<std::string> json(std::vector<std::string> args) {
        args.insert(args.begin() + 1, "--json");
        return args;
    }

    // The medium of the test, mounted; null (the test failed or skipped) when it would not.
    std::unique_ptr<Mounted> mount() const {
        std::unique_ptr<Mounted> medium = GetParam().mount();
        if (!medium->mounted()) {
            medium->failOrSkip();
            return nullptr;
        }
        return medium;
    }

    TempDir state;
};

class OnEachMedium : public FileSystems {};

// One run with each kind of collision: a free name; a name held by a hidden file (also in
// another letter case, which only a case-blind medium calls the same); two files wanting one
// name; a name still held by a later file of the list; a name held by a listed file that stays;
// an unchanged name; a change of letter case only (KALIMERA.mp3 -> kalimera.mp3); a file in a
// sub-folder. The dry run's verdict on each is the run's, and undo gives the folder back.
TEST_P(OnEachMedium, EveryKindOfCollisionIsForetoldAndUndone) {
    const auto medium = mount();
    if (!medium) {
        return;
    }
    const fs::path dir = medium->path();
    const std::string other = GetParam().caseBlind ? "target_exists" : "rename";
    const std::vector<std::pair<std::string, std::string>> foretold{
        {"KALIMERA.mp3", "rename"},
        {"album/trackqz.mp3", "rename"},
        {"cqqzzhain.mp3", "target_of_later_file"}, // cqzhain.mp3, later in the list
        {"cqzhain.mp3", "rename"},
        {"dqzuo.mp3", "rename"},
        {"duqzo.mp3", "same_target_as_earlier"}, // duo.mp3 too
        {"freeqz.mp3", "rename"},
        {"qz.other.mp3", other},            // .other.mp3; .Other.mp3 is there
        {"qz.secret.mp3", "target_exists"}, // .secret.mp3, hidden
        {"same.mp3", "unchanged"},
        {"sameqz.mp3", "target_exists"}, // same.mp3, listed and staying
    };
    for (const auto& [name, outcome] : foretold) {
        put(dir / name, "content of " + name);
    }
    put(dir / ".secret.mp3", "hidden");
    put(dir / ".Other.mp3", "hidden other");
    const Snapshot before = test::snapshotOf(dir);
    const std::vector<std::string> args{"rename", "-r",        "--reverse", "--lower",   "--find",
                                        "qz",     "--replace", "",          dir.string()};

    const RunResult dry = l2h(dryRun(args));
    EXPECT_EQ(dry.exitCode, 1) << dry.out << dry.err;
    const std::vector<Pair> predicted = pairsOf(dry);
    ASSERT_EQ(predicted.size(), foretold.size()) << dry.out;
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        EXPECT_EQ(fs::path(predicted[i].oldPath).lexically_relative(dir).native(),
                  foretold[i].first);
        EXPECT_EQ(predicted[i].outcome, foretold[i].second)
            << predicted[i].oldPath << " -> " << predicted[i].newPath << ": "
            << predicted[i].reason;
    }
    EXPECT_EQ(test::snapshotOf(dir), before) << "the dry run touched the folder";

    const RunResult run = l2h(json(args));
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::vector<Pair> made = pairsOf(run);
    expectAsForetold(predicted, made);
    EXPECT_EQ(test::snapshotOf(dir), afterRun(before, dir, made));

    const RunResult undo = l2h({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::snapshotOf(dir), before);
}

// What the medium says of each entry of `dir` (size, modification time in ns, inode), and the
// journal's text: what undo compared, for a failure's message.
std::string identities(const fs::path& dir) {
    std::string out;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0) {
            out += entry.path().filename().string() + " size " + std::to_string(st.st_size) +
                   " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec) + " inode " + std::to_string(st.st_ino) +
                   "\n";
        }
    }
    if (const char* state = std::getenv("XDG_STATE_HOME")) {
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(state) / "latin2hellas" / "journal", error)) {
            std::ifstream in(entry.path(), std::ios::binary);
            out += "journal " + entry.path().filename().string() + ":\n" +
                   std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
    }
    return out;
}

// l2h killed at a move of its run (see the medium's kills), then undo: the folder as it was,
// with no temporary name and no reserved target left.
TEST_P(OnEachMedium, ARunKilledPartWayIsUndone) {
    REQUIRE_STRACE();
    const auto medium = mount();
    if (!medium) {
        return;
    }
    const fs::path dir = medium->path();
    for (const char* name : {"KALIMERA.mp3", "aqz.mp3", "bqz.mp3", "cqz.mp3", "dqz.mp3"}) {
        put(dir / name, std::string("song ") + name);
    }
    const Snapshot before = test::snapshotOf(dir);
    for (const std::vector<std::string>& kill : GetParam().kills) {
        SCOPED_TRACE(kill.back());
        const RunResult run =
            l2h({"rename", "--reverse", "--lower", "--find", "qz", "--replace", "", dir.string()},
                kill);
        EXPECT_EQ(run.exitCode, 128 + SIGKILL) << run.out << run.err;
        EXPECT_NE(test::snapshotOf(dir), before) << "killed before it did anything";

        const std::string killed = identities(dir);
        const RunResult undo = l2h({"undo"});
        EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err << "after the kill:\n" << killed;
        const Snapshot after = test::snapshotOf(dir);
        EXPECT_EQ(after, before);
        if (after != before) {
            return; // the next kill would start from another folder
        }
    }
}

// A new name the medium cannot hold: foretold as refused, with the reason, and refused in the
// run without a move of the file tried (the trace names no move of it), the file kept under
// its name. Where the medium holds the name, the file is renamed and undo takes it back.
TEST_P(OnEachMedium, NamesItCannotHoldAreRefusedWithoutATry) {
    REQUIRE_STRACE();
    const auto medium = mount();
    if (!medium) {
        return;
    }
    const fs::path dir = medium->path();
    put(dir / "aqz.mp3", "song");
    put(dir / "tqz", "short"); // under four characters: converted whole, so it can end in a dot
    put(dir / "kalimera.mp3", "greek");
    const Snapshot before = test::snapshotOf(dir);

    struct Attempt {
        std::string file;
        std::string newName;
        std::vector<std::string> options;
        bool held;
        std::string reasonHas;
    };
    std::vector<Attempt> attempts;
    for (const std::string c : {":", "?", "*", "\"", "<", ">", "|"}) {
        attempts.push_back({"aqz.mp3",
                            "A" + c + ".mp3",
                            {"-f", "aqz.mp3", "--reverse", "--find", "qz", "--replace", c},
                            GetParam().holdsWindowsNames,
                            c});
    }
    attempts.push_back({"tqz",
                        "T.",
                        {"-f", "tqz", "--reverse", "--find", "qz", "--replace", "."},
                        GetParam().holdsWindowsNames,
                        "dot"});
    attempts.push_back({"kalimera.mp3",
                        "\xce\x9a\xce\x91\xce\x9b\xce\x99\xce\x9c\xce\x95\xce\xa1\xce\x91.mp3",
                        {"-f", "kalimera.mp3", "--forward"},
                        GetParam().holdsGreek,
                        ""});

    const fs::path trace = state.path() / "moves.trace";
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.newName);
        std::vector<std::string> args{"rename"};
        args.insert(args.end(), attempt.options.begin(), attempt.options.end());
        args.push_back(dir.string());

        const std::vector<Pair> predicted = pairsOf(l2h(dryRun(args)));
        ASSERT_EQ(predicted.size(), 1U);
        EXPECT_EQ(predicted[0].newPath, (dir / attempt.newName).string());
        EXPECT_EQ(predicted[0].outcome, attempt.held ? "rename" : "refused") << predicted[0].reason;

        const RunResult run =
            l2h(json(args), {"-e", "trace=rename,renameat,renameat2,link,linkat,unlink,unlinkat"},
                trace.string());
        const std::vector<Pair> made = pairsOf(run);
        expectAsForetold(predicted, made);
        const std::string moves = test::readContent(trace);
        if (attempt.held) {
            EXPECT_NE(moves.find('"' + attempt.file + '"'), std::string::npos)
                << "the trace shows no move at all:\n"
                << moves;
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            Snapshot expected = before;
            expected[attempt.newName] = expected[attempt.file];
            expected.erase(attempt.file);
            EXPECT_EQ(test::snapshotOf(dir), expected);
            const RunResult undo = l2h({"undo"});
            EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
            EXPECT_EQ(test::snapshotOf(dir), before);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_FALSE(predicted[0].reason.empty());
        EXPECT_NE(predicted[0].reason.find(attempt.reasonHas), std::string::npos)
            << predicted[0].reason;
        if (!made.empty()) {
            EXPECT_EQ(made[0].reason, predicted[0].reason);
        }
        EXPECT_EQ(moves.find('"' + attempt.file + '"'), std::string::npos)
            << "a move of the file was tried:\n"
            << moves;
        EXPECT_EQ(test::snapshotOf(dir), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Media, OnEachMedium,
                         testing::Values(kFat, kExfat, kNtfs, kNtfsWindowsNames, kSshfs,
                                         kSshfsNoLinks, kSmbnetfs, kGvfs),
                         testName);

// Waits (5 s at most) until the run has begun its journal: its moves come right after.
void waitForJournal(const fs::path& stateHome) {
    const fs::path journal = stateHome / "latin2hellas" / "journal";
    std::error_code ec;
    for (int wait = 0; wait < 250; ++wait) {
        if (fs::exists(journal, ec) && !fs::is_empty(journal, ec)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class WithASecondWriter : public FileSystems {};

// While the run waits at its first move, another writer makes both new names on the server's
// own disk: its files stay as it wrote them, the user's under their old names, and the run
// reports both renames failed.
TEST_P(WithASecondWriter, ItsFilesAreNeverReplaced) {
    REQUIRE_STRACE();
    const auto medium = mount();
    if (!medium) {
        return;
    }
    const fs::path dir = medium->path();
    const fs::path server = medium->serverPath();
    put(dir / "aqz.mp3", "ours a");
    put(dir / "bqz.mp3", "ours b");
    std::thread writer([&] {
        waitForJournal(state.path());
        std::ofstream(server / "a.mp3", std::ios::binary) << "theirs a";
        std::ofstream(server / "b.mp3", std::ios::binary) << "theirs b";
    });
    const RunResult run =
        l2h({"rename", "--json", "--reverse", "--find", "qz", "--replace", "", "-l", dir.string()},
            {"-e", "inject=renameat2:delay_enter=900000:when=1"});
    writer.join();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::vector<Pair> made = pairsOf(run);
    ASSERT_EQ(made.size(), 2U) << run.out;
    for (const Pair& pair : made) {
        // Free when the run looked: the second writer came in between.
        EXPECT_EQ(pair.predicted, "rename") << pair.oldPath;
        EXPECT_EQ(pair.outcome, "failed") << pair.oldPath;
    }
    const Snapshot expected{
        {"a.mp3", "theirs a"}, {"b.mp3", "theirs b"}, {"aqz.mp3", "ours a"}, {"bqz.mp3", "ours b"}};
    EXPECT_EQ(test::snapshotOf(server), expected);
}

INSTANTIATE_TEST_SUITE_P(Servers, WithASecondWriter,
                         testing::Values(kSshfs, kSshfsNoLinks, kSmbnetfs, kGvfs), testName);

class AcrossARemount : public FileSystems {};

// Inode numbers change at a remount here: undo still knows each renamed file, the case change
// among them, and gives every one its name back.
TEST_P(AcrossARemount, UndoRestoresEveryFile) {
    const auto medium = mount();
    if (!medium) {
        return;
    }
    const fs::path dir = medium->path();
    for (const char* name : {"KALIMERA.mp3", "aqz.mp3", "bqz.mp3", "same.mp3", "album/cqz.mp3"}) {
        put(dir / name, std::string("song ") + name);
    }
    const Snapshot before = test::snapshotOf(dir);
    const RunResult run = l2h(
        {"rename", "-r", "--reverse", "--lower", "--find", "qz", "--replace", "", dir.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_NE(test::snapshotOf(dir), before);

    ASSERT_TRUE(medium->remount()) << medium->failure();
    const RunResult dry = l2h({"undo", "-n"});
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    const RunResult undo = l2h({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::snapshotOf(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Remountable, AcrossARemount, testing::Values(kExfat, kSmbnetfs), testName);

class TwoSpellingsOnTheServer : public FileSystems {};

// The server's disk holds KALIMERA.mp3 and Kalimera.mp3, which the share cannot tell apart
// by name: a run that would change either one's case, or give a third file one of those
// names, does as its dry run said, leaves no temporary name, loses and replaces nothing, and
// undo gives back the folder.
TEST_P(TwoSpellingsOnTheServer, RunsAsForetoldAndLosesNothing) {
    const auto medium = mount();
    if (!medium) {
        return;
    }
    const std::vector<std::vector<std::string>> runs{
        {"--lower", "--find", "qz", "--replace", ""}, // both and kalimeraqz to kalimera.mp3
        {"--upper"},                                  // Kalimera.mp3 to KALIMERA.mp3
        {"--capitalize"},                             // KALIMERA.mp3 to Kalimera.mp3
        {"--upper", "--find", "qz", "--replace", ""}, // kalimeraqz.mp3 to KALIMERA.mp3
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i][0] + (runs[i].size() > 1 ? " --find qz" : ""));
        // A folder of its own for each run, made on the server, so that no cache of the mount
        // still holds the last run's names.
        const std::string folder = "spellings" + std::to_string(i);
        const fs::path server = medium->serverPath() / folder;
        put(server / "KALIMERA.mp3", "upper-1234");
        put(server / "Kalimera.mp3", "mixed");
        put(server / "kalimeraqz.mp3", "third");
        put(server / "songqz.mp3", "song"); // a rename that works, so there is a run to undo
        const Snapshot before = test::snapshotOf(server);
        const fs::path dir = medium->path() / folder;
        for (int wait = 0; wait < 100 && test::namesIn(dir).size() < before.size(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(test::namesIn(dir).size(), before.size()) << "the share does not show them";

        std::vector<std::string> args{"rename", "--reverse"};
        args.insert(args.end(), runs[i].begin(), runs[i].end());
        args.push_back(dir.string());
        const RunResult dry = l2h(dryRun(args));
        const std::vector<Pair> predicted = pairsOf(dry);
        EXPECT_EQ(predicted.size(), before.size()) << dry.out;
        const RunResult run = l2h(json(args));
        const std::vector<Pair> made = pairsOf(run);
        expectAsForetold(predicted, made);
        EXPECT_EQ(run.exitCode, dry.exitCode) << run.out << run.err;

        const Snapshot after = test::snapshotOf(server);
        for (const auto& [name, content] : after) {
            EXPECT_FALSE(name.starts_with("l2h-")) << "left under a temporary name: " << name;
        }
        EXPECT_EQ(after, afterRun(before, dir, made));

        const RunResult undo = l2h({"undo"});
        EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
        EXPECT_EQ(test::snapshotOf(server), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, TwoSpellingsOnTheServer, testing::Values(kSmbnetfs, kGvfs),
                         testName);

} // namespace
} // namespace l2h
