// l2h over real temporary folders: listing, renaming, dry runs, user alphabets and the
// failures a user meets.
#include "tests/cli/folder_fixture.h"
#include "tests/cli/run_l2h.h"
#include "tests/support/deny_access.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using l2h::test::RunOptions;
using l2h::test::RunResult;
using l2h::test::TempDir;
using Files = std::set<std::string>;

// lng.dat as the alphabet editor writes it: entries 1..41, then the name; each string is its
// 16-bit little-endian byte count and its Windows-1253 bytes.
std::string alphabetFile(const std::vector<std::pair<std::string, std::string>>& pairs,
                         const std::string& name) {
    // Both strings of an entry go out as length then bytes, so the pair "ch" -> "x" becomes 02 00
    // 63 68 01 00 78. There is no separator or terminator between entries: a reader finds the next
    // one only by the counts.
    std::string bytes;
    const auto field = [&bytes](const std::string& text) {
        bytes.push_back(static_cast<char>(text.size() & 0xff));
        bytes.push_back(static_cast<char>(text.size() >> 8));
        bytes += text;
    };
    // The loop runs to 41 whatever the size of pairs, because the format has a fixed number of
    // entries. A missing pair is written as two empty strings, four zero bytes, and pairs past the
    // 41st would be left out.
    for (std::size_t k = 0; k < 41; ++k) {
        field(k < pairs.size() ? pairs[k].first : "");
        field(k < pairs.size() ? pairs[k].second : "");
    }
    // The name sits in the first string of the 42nd entry; the second string is empty but still
    // has to be there to complete the entry.
    field(name);
    field("");
    return bytes;
}

// "ch" becomes "x", "a" becomes α (0xe1 in Windows-1253).
const std::string kRussianLike = alphabetFile({{"ch", "x"}, {"a", "\xe1"}}, "RU");

// Every run gets the same private environment from the fixture, so the tests differ only in
// arguments, input, program and what they add to m_env.
class FolderTest : public l2h::test::CliFolderFixture {
protected:
    // The environment is built anew for each run, so a test may change m_env or m_program between
    // two runs and the next one picks it up.
    RunResult run(std::vector<std::string> args, const std::string& input = {}) {
        RunOptions options;
        options.input = input;
        options.env = runEnvironment();
        if (!m_program.empty()) {
            options.program = m_program;
        }
        return l2h::test::runL2h(args, options);
    }
    // Runs a command with the folder as its last argument.
    RunResult runOn(std::vector<std::string> args) {
        // The folder is appended after the options: runOn({"list", "--paths"}) runs "list --paths
        // FOLDER". A test that needs another folder calls run and passes it itself.
        args.push_back(m_dir.path().string());
        return run(std::move(args));
    }

    // Empty means the program that RunOptions names by default. When a test sets this to a shell,
    // the arguments given to run are the shell's, not those of l2h.
    std::string m_program;
};

TEST_F(FolderTest, ListsNamesAsTheWindowDoes) {
    // Each name probes one rule: A/x.mp3 and a/x.mp3 differ only in the folder's letter case,
    // live.mp3 is a folder whose name fits the filter, and "ab" has no extension. The link zlink
    // would list the files of "a" twice if it were followed.
    make({"Z.mp3", "AB.mp3", "SONG.MP3", "A/x.mp3", "a/x.mp3", "a/b/c/deep.mp3",
          "live.mp3/inner.mp3", ".hidden.mp3", ".hid/y.mp3", "cover.jpg", "ab"});
    fs::create_directory_symlink(m_dir.path() / "a", m_dir.path() / "zlink");

    // The separator counts as a backslash, 0x5C, so AB.mp3 ('B' is 0x42) comes before A/x.mp3.
    // With the slash's own value, 0x2F, the two would change places. Z.mp3 comes before the folder
    // "a" because 'Z' is 0x5A and 'a' is 0x61.
    const std::string all = at("AB.mp3") + "\n" + at("A/x.mp3") + "\n" + at("SONG.MP3") + "\n" +
                            at("Z.mp3") + "\n" + at("a/b/c/deep.mp3") + "\n" + at("a/x.mp3") +
                            "\n" + at("live.mp3/inner.mp3") + "\n";
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        // Hidden files, folders and non-matching files stay out; letter case of the
        // extension does not matter.
        {{"list"}, "AB\nSONG\nZ\n"},
        {{"list", "--filter", "*.MP3"}, "AB\nSONG\nZ\n"},
        {{"list", "--filter", "s*"}, "SONG\n"},
        // A name shorter than the kept four characters has no tail: it lists whole.
        {{"list", "--filter", "*.*"}, "AB\nSONG\nZ\nab\ncover\n"},
        // Whole paths sort by code unit with the separator weighing as a backslash, so
        // AB.mp3 precedes A/x.mp3 and Z.mp3 precedes a/...; the link is not followed.
        {{"list", "--recursive"}, "AB\nx\nSONG\nZ\ndeep\nx\ninner\n"},
        {{"list", "--recursive", "--paths"}, all},
        {{"list", "--paths", "--filter", "*.jpg"}, at("cover.jpg") + "\n"},
    };
    for (const auto& c : cases) {
        const auto result = runOn(c.args);
        EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(c.args) << result.err;
        EXPECT_EQ(result.out, c.expected) << testing::PrintToString(c.args);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(FolderTest, TheFiltersWildcardsAreStarAndQuestionMarkAlone) {
    // The literal "\\[x].mp3" is a name with one backslash. The file [ab].mp3 is there to catch an
    // escaping matcher: the filter \[ab]* would find it if the backslash escaped the bracket, and
    // so has to list nothing.
    make({"[ab].mp3", "a.mp3", "b.mp3", "\\[x].mp3", "ΚΑΛΗ.mp3"});
    const struct {
        std::string filter;
        std::string expected;
    } cases[] = {
        {"?.mp3", "a\nb\n"},
        // Brackets are the characters themselves, not a class, and a backslash escapes
        // nothing: it is a character of the name too.
        {"[ab].mp3", "[ab]\n"},
        {"[ab]*", "[ab]\n"},
        {"\\[x]*", "\\[x]\n"},
        {"\\[ab]*", ""},
        // Greek letters' case is ignored as well.
        {"καλη*", "ΚΑΛΗ\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto result = runOn({"list", "--filter", c.filter});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST_F(FolderTest, EmptyFolderListsNothingAndHasNothingToRename) {
    // The folder does hold a file, but one that the default filter leaves out. To l2h that is an
    // empty list, which both commands treat as success.
    make({"cover.jpg"});
    auto result = runOn({"list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");

    result = runOn({"rename"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Nothing to do!\n");
    EXPECT_EQ(files(), Files{"cover.jpg"});
}

TEST_F(FolderTest, RenamesWithinEachFolderAndBack) {
    // One file lies in a sub-folder and cover.jpg fits no filter, so the check of names below also
    // shows that a renamed file stays in its own folder and that the others are not touched.
    make({"kalimera.mp3", "sub/nikos papas.mp3", "cover.jpg"});

    auto result = runOn({"rename", "--recursive"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 Files Renamed\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files(), (Files{"ΚΑΛΙΜΕΡΑ.mp3", "sub/ΝΙΚΟΣ ΠΑΠΑΣ.mp3", "cover.jpg"}));

    // The Greek names now make the guess choose the reverse direction.
    result = runOn({"rename", "--recursive", "--lower"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 Files Renamed\n");
    // With --lower the way back gives exactly the names the test began with, so the two runs
    // together are a round trip.
    EXPECT_EQ(files(), (Files{"kalimera.mp3", "sub/nikos papas.mp3", "cover.jpg"}));
}

TEST_F(FolderTest, CollisionIsReportedAndReplacesNothing) {
    // Both names convert to ΝΙΚΟΣ.mp3. 'N' (0x4E) sorts before 'n' (0x6E), so NIKOS.mp3 is renamed
    // first and takes the name; the different contents show afterwards which file holds it.
    m_dir.write("NIKOS.mp3", "first");
    m_dir.write("nikos.mp3", "second");

    const auto result = runOn({"rename"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "1 Files Renamed\n\nThe following error(s) occur :\n\n" +
                              at("nikos.mp3") + " -- File exists\n");
    EXPECT_EQ(result.err, "l2h: 1 of 2 renames failed\n");
    EXPECT_EQ(files(), (Files{"ΝΙΚΟΣ.mp3", "nikos.mp3"}));
    // Names alone would not show whether the second file had been written over the first, so the
    // content is read as well.
    std::ifstream kept(m_dir.path() / "ΝΙΚΟΣ.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "first");
}

TEST_F(FolderTest, DryRunShowsEveryPairAndTouchesNothing) {
    // Three files for three outcomes, in list order: 123.mp3 has nothing to convert, kalimera.mp3
    // changes, and x1.mp3 is refused once "x" is replaced by a slash.
    make({"123.mp3", "kalimera.mp3", "x1.mp3"});
    const Files before = files();

    // "x" becomes "/": that name would leave the folder, so it is refused.
    auto result = runOn({"rename", "--find", "x", "--replace", "/", "--dry-run"});
    EXPECT_EQ(result.exitCode, 1);
    // The refused target is shown as the folder, its separator and the new name "/1.mp3", which is
    // why it has two slashes in a row.
    EXPECT_EQ(result.out, at("123.mp3") + " -> " + at("123.mp3") + "  (unchanged)\n" +
                              at("kalimera.mp3") + " -> " + at("ΚΑΛΙΜΕΡΑ.mp3") + "\n" +
                              at("x1.mp3") + " -> " + m_dir.path().string() + "//1.mp3" +
                              "  (refused: Invalid file name)\n");
    EXPECT_EQ(result.err, "l2h: 1 of 3 renames would fail\n");
    EXPECT_EQ(files(), before);

    // -n is the short form; with nothing refused a dry run succeeds.
    result = runOn({"rename", "-n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files(), before);

    result = runOn({"rename", "--find", "x", "--replace", "/"});
    EXPECT_EQ(result.exitCode, 1);
    // The count is 2 because 123.mp3, whose name stays the same, is counted as renamed along with
    // kalimera.mp3. The refused x1.mp3 does not stop the others.
    EXPECT_EQ(result.out, "2 Files Renamed\n\nThe following error(s) occur :\n\n" + at("x1.mp3") +
                              " -- Invalid file name\n");
    EXPECT_EQ(files(), (Files{"123.mp3", "ΚΑΛΙΜΕΡΑ.mp3", "x1.mp3"}));
}

// What a dry run predicts is what the run then does, pair by pair, for the ways a new name
// can already be taken.
TEST_F(FolderTest, DryRunPredictsEveryCollisionAndTheRunAgrees) {
    // An empty dryRun marks the hidden-file case, which needs its own options and is checked by a
    // part of the message and the exit status; its after set is not used.
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string dryRun; // with the folder as "F/"
        Files after;
    } cases[] = {
        {"two files to one name: the first in list order wins",
         {"NIKOS.mp3", "nikos.mp3"},
         {},
         "F/NIKOS.mp3 -> F/ΝΙΚΟΣ.mp3\n"
         "F/nikos.mp3 -> F/ΝΙΚΟΣ.mp3  (fails: the new name of F/NIKOS.mp3 too, earlier in the "
         "list)\n",
         {"ΝΙΚΟΣ.mp3", "nikos.mp3"}},
        {"a folder holds the new name",
         {"kalimera.mp3", "nikos.mp3"},
         {"ΚΑΛΙΜΕΡΑ.mp3"},
         "F/kalimera.mp3 -> F/ΚΑΛΙΜΕΡΑ.mp3  (fails: ΚΑΛΙΜΕΡΑ.mp3 exists already)\n"
         "F/nikos.mp3 -> F/ΝΙΚΟΣ.mp3\n",
         {"kalimera.mp3", "ΝΙΚΟΣ.mp3"}},
        {"a hidden file the listing leaves out holds the new name",
         {"a.mp3", ".A.mp3"},
         {},
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the files left by one from colliding with the next. The
        // commands therefore go through run with this folder, not through runOn.
        TempDir dir;
        for (const auto& file : c.files) {
            dir.write(file, file);
        }
        for (const auto& folder : c.folders) {
            fs::create_directory(dir.path() / folder);
        }
        // Replacing "a" by ".A" turns a.mp3 into .A.mp3. The listing leaves that hidden file out,
        // so the clash can be seen only by looking in the folder itself, not by comparing the new
        // names with each other.
        if (c.dryRun.empty()) {
            // The extra pair turns "a" into ".A": onto the hidden file.
            const auto dry =
                run({"rename", "-n", "--find", "a", "--replace", ".A", dir.path().string()});
            EXPECT_EQ(dry.exitCode, 1);
            EXPECT_NE(dry.out.find("(fails: .A.mp3 exists already)"), std::string::npos) << dry.out;
            const auto real =
                run({"rename", "--find", "a", "--replace", ".A", dir.path().string()});
            EXPECT_EQ(real.exitCode, 1);
            continue;
        }
        std::string expected = c.dryRun;
        const std::string folder = dir.path().string() + "/";
        // Searched on after each replacement: the folder's own name may hold "F/".
        for (std::size_t at = 0; (at = expected.find("F/", at)) != std::string::npos;) {
            expected.replace(at, 2, folder);
            // Stepping past the inserted path also makes the loop end: a folder whose path ends in
            // "F" would put "F/" back at the same place each time.
            at += folder.size();
        }
        const auto dry = run({"rename", "--dry-run", dir.path().string()});
        EXPECT_EQ(dry.exitCode, 1);
        EXPECT_EQ(dry.out, expected);
        EXPECT_EQ(dry.err, "l2h: 1 of 2 renames would fail\n");

        const auto real = run({"rename", dir.path().string()});
        EXPECT_EQ(real.exitCode, 1);
        EXPECT_EQ(real.err, "l2h: 1 of 2 renames failed\n");
        Files after;
        // Only regular files are gathered, so the folder ΚΑΛΙΜΕΡΑ.mp3 of the second case is not
        // expected in after.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                after.insert(entry.path().filename().string());
            }
        }
        EXPECT_EQ(after, c.after);
    }
}

// A name with a line break in it is one file of its own: it never shifts the other pairs.
TEST_F(FolderTest, ANameWithALineBreakIsRenamedOnItsOwn) {
    // CR (0x0D) sorts before 'm', so the name with the line break is first in the list. Were the
    // names joined into lines and split again, it would count as two, and each later file would
    // get its neighbour's name. The contents tell the files apart.
    m_dir.write("kali\r\nmera.mp3", "two lines");
    m_dir.write("kalimera.mp3", "kalimera");
    m_dir.write("nikos.mp3", "nikos");

    auto result = runOn({"rename", "-n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, at("kali\r\nmera.mp3") + " -> " + at("ΚΑΛΙ\r\nΜΕΡΑ.mp3") + "\n" +
                              at("kalimera.mp3") + " -> " + at("ΚΑΛΙΜΕΡΑ.mp3") + "\n" +
                              at("nikos.mp3") + " -> " + at("ΝΙΚΟΣ.mp3") + "\n");

    result = runOn({"rename"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "3 Files Renamed\n");
    EXPECT_EQ(files(), (Files{"ΚΑΛΙ\r\nΜΕΡΑ.mp3", "ΚΑΛΙΜΕΡΑ.mp3", "ΝΙΚΟΣ.mp3"}));
    // A shifted pairing could still leave the right set of names, so the content shows that this
    // name went to the file that was kalimera.mp3.
    std::ifstream kept(m_dir.path() / "ΚΑΛΙΜΕΡΑ.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kalimera");

    // A line break that the conversion keeps in a name the folder refuses stays its own.
    m_dir.write("a\nb\r\n.mp3", "refused");
    result = runOn({"rename", "--find", "a", "--replace", "/", "-n"});
    EXPECT_EQ(result.exitCode, 1);
    // The pair is searched for within the output, since the three files renamed above are listed
    // by this dry run too.
    EXPECT_NE(result.out.find(at("a\nb\r\n.mp3") + " -> " + m_dir.path().string() +
                              "//\nΒ\r\n.mp3" + "  (refused: Invalid file name)\n"),
              std::string::npos)
        << result.out;
}

// Names that would steer a terminal or break a line: escaped for a terminal, exact in a pipe.
TEST_F(FolderTest, ControlCharactersAreEscapedOnATerminalAndExactInAPipe) {
    const std::string folder = m_dir.path().string();
    // The names cover an escape character, a line feed, a tab, bytes that are not UTF-8 (ff 9b), a
    // control character that is valid UTF-8 (c2 9b is U+009B) and a plain backslash.
    make({"a\x1b[31mred.mp3", "b\nline.mp3", "c\ttab.mp3", "d\xff\x9b.mp3", "e\xc2\x9bx.mp3",
          "f\\g.mp3"});
    const std::string pathsRaw = folder + "/a\x1b[31mred.mp3\n" + folder + "/b\nline.mp3\n" +
                                 folder + "/c\ttab.mp3\n" + folder + "/d\xff\x9b.mp3\n" + folder +
                                 "/e\xc2\x9bx.mp3\n" + folder + "/f\\g.mp3\n";
    // The backslash is doubled on a terminal so that the shown text stays unambiguous: a name
    // holding a real line feed shows as \n, one holding a backslash and an "n" as \\n.
    const std::string pathsShown = folder + "/a\\x1b[31mred.mp3\n" + folder + "/b\\nline.mp3\n" +
                                   folder + "/c\\ttab.mp3\n" + folder + "/d\\xff\\x9b.mp3\n" +
                                   folder + "/e\\xc2\\x9bx.mp3\n" + folder + "/f\\\\g.mp3\n";
    // The names are text as the window shows it: "d\xff\x9b" is Windows-1253 there.
    const std::string namesRaw = "a\x1b[31mred\nb\nline\nc\ttab\nd\xef\xbf\xbd\xe2\x80\xba\n"
                                 "e\xc2\x9bx\nf\\g\n";
    // The "d" name is not escaped here, though it is in the paths above. As text its two bytes
    // have become U+FFFD and U+203A, both printable, while a path keeps the raw bytes and has to
    // escape them.
    const std::string namesShown = "a\\x1b[31mred\nb\\nline\nc\\ttab\nd\xef\xbf\xbd\xe2\x80\xba\n"
                                   "e\\xc2\\x9bx\nf\\\\g\n";
    // The folder is written out in the arguments because the convert cases take none. Most
    // commands appear twice, and only the terminal flag changes what is expected.
    const struct {
        std::vector<std::string> args;
        bool terminal;
        std::string expected;
    } cases[] = {
        {{"list", "--filter", "*.*", "--paths", folder}, false, pathsRaw},
        {{"list", "--filter", "*.*", "--paths", folder}, true, pathsShown},
        {{"list", "--filter", "*.*", folder}, false, namesRaw},
        {{"list", "--filter", "*.*", folder}, true, namesShown},
        {{"convert", "--builtin", "--lower", "a\tb", "c\x1b"}, false, "α\tβ\nγ\x1b\n"},
        {{"convert", "--builtin", "--lower", "a\tb", "c\x1b"}, true, "α\\tβ\nγ\\x1b\n"},
        {{"rename", "-n", "--filter", "b*", folder},
         true,
         folder + "/b\\nline.mp3 -> " + folder + "/Β\\nΛΙΝΕ.mp3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + (c.terminal ? " on a terminal" : ""));
        // The options are filled in here because run has no way to ask for a terminal.
        RunOptions options;
        options.env = {"HOME=" + m_config.path().string(),
                       "XDG_CONFIG_HOME=" + m_config.path().string()};
        options.stdoutTerminal = c.terminal;
        const auto result = l2h::test::runL2h(c.args, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }

    // A message on standard error is escaped whether or not it goes to a terminal.
    for (const bool terminal : {false, true}) {
        // The folder named does not exist, so its name comes back in the error message. The
        // expected text is the same for both values of terminal.
        RunOptions options;
        options.stderrTerminal = terminal;
        const auto result = l2h::test::runL2h({"list", folder + "/no\x1b]0;such\n"}, options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "l2h: " + folder + "/no\\x1b]0;such\\n: no such folder\n");
    }
}

TEST_F(FolderTest, NullEndedRecordsForScripts) {
    const std::string folder = m_dir.path().string();
    make({"kali\nmera.mp3", "nikos.mp3", "sub/x\r\ny.mp3"});
    // Holds a single NUL byte, built by count: a string made from the literal "\0" would be empty.
    const std::string cr = std::string(1, '\0');
    // Literals with NUL inside need their length, or the string would end at the first one.
    // "kali\nmera" is 9 bytes, its NUL the 10th, "nikos" brings it to 15 and the last NUL to 16.
    // The input of 25 bytes has no NUL after its last record, yet the output ends that record with
    // one. Empty input gives no record at all.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    } cases[] = {
        {{"list", "-0", folder}, "", std::string("kali\nmera\0nikos\0", 16)},
        {{"list", "--null", "--recursive", "--paths", folder},
         "",
         folder + "/kali\nmera.mp3" + cr + folder + "/nikos.mp3" + cr + folder + "/sub/x\r\ny.mp3" +
             cr},
        // A listed name holding CR LF is still one record.
        {{"list", "-0", "--recursive", folder},
         "",
         "kali\nmera" + cr + "nikos" + cr + "x\r\ny" + cr},
        // Records end with NUL; a line break inside one is converted within it.
        {{"convert", "-0", "--builtin"},
         std::string("kalimera\0nikos\npapas\0a\r\nb", 25),
         "ΚΑΛΙΜΕΡΑ" + cr + "ΝΙΚΟΣ\nΠΑΠΑΣ" + cr + "Α\r\nΒ" + cr},
        {{"convert", "-0", "--builtin"}, "", ""},
        {{"convert", "--null", "--builtin", "--lower", "kali\nmera", "nikos"},
         "",
         "καλι\nμερα" + cr + "νικος" + cr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run(c.args, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, "");
    }
    const auto refused = run({"rename", "-0", folder});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "l2h: --null is not an option of rename\n");
}

// A sub-folder that cannot be read is named on standard error, once, and the run says so in
// its exit status; what could be read is listed and renamed as usual.
TEST_F(FolderTest, AnUnreadableSubFolderIsNamedAndTheExitStatusSaysSo) {
    // The literal is split after \x1b because 'c' is a hexadecimal digit: in one piece, "\x1bc"
    // would be read as a single, longer escape.
    make({"kalimera.mp3", "open/nikos.mp3",
          "lo\x1b"
          "cked/papas.mp3",
          "lo\x1b"
          "cked/in/x.mp3"});
    const fs::path locked = m_dir.path() / "lo\x1b"
                                           "cked";
    // The denial travels in the environment of the l2h process alone. The test itself can still
    // read the folder, which lets files() below show that its contents were left as they were.
    m_env = l2h::test::DenyAccess::childEnvironment({locked});
    const std::string warning =
        "l2h: skipped folder '" + m_dir.path().string() + "/lo\\x1bcked': Permission denied\n";

    auto result = runOn({"list", "--recursive"});
    EXPECT_EQ(result.exitCode, 3);
    // papas.mp3 is missing from the list and standard output says nothing of it; the warning and
    // exit status 3 are the only signs that the list is not complete.
    EXPECT_EQ(result.out, "kalimera\nnikos\n");
    EXPECT_EQ(result.err, warning);

    result = runOn({"list", "--recursive", "--paths"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, at("kalimera.mp3") + "\n" + at("open/nikos.mp3") + "\n");
    EXPECT_EQ(result.err, warning);

    // Without --recursive the folder is not entered: nothing is skipped.
    result = runOn({"list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");

    result = runOn({"rename", "--recursive", "-n"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, warning);

    result = runOn({"rename", "--recursive"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "2 Files Renamed\n");
    EXPECT_EQ(result.err, warning);
    // Both files in the locked folder keep their Latin names, while the other two are renamed.
    EXPECT_EQ(files(), (Files{"ΚΑΛΙΜΕΡΑ.mp3", "open/ΝΙΚΟΣ.mp3",
                              "lo\x1b"
                              "cked/papas.mp3",
                              "lo\x1b"
                              "cked/in/x.mp3"}));

    // A failed rename weighs more than a skipped folder.
    m_dir.write("open/NIKOS.mp3");
    // The folder is still skipped, but the status is now 1 and not 3. Only the start of standard
    // error is compared, because the message about the failed rename follows the warning.
    result = runOn({"rename", "--recursive", "--lower"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.substr(0, warning.size()), warning);
}

// A chain of folders far deeper than the open-file limit: the walk holds a bounded number of
// descriptors and the folders past PATH_MAX are reached through their handles.
class DeepTree {
public:
    // Builds the chain root/d/d/..., one folder for each level. At 2500 levels the path below the
    // root is about 5000 bytes, more than the 4096 of Linux's PATH_MAX, so each folder is made and
    // opened relative to its parent's descriptor and no long path is ever passed.
    DeepTree(const fs::path& root, int levels, const std::set<int>& withFile)
        : m_root(root), m_levels(levels) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; level <= levels && fd >= 0; ++level) {
            ::mkdirat(fd, "d", 0755);
            // The child is opened before its parent is closed, so at most two folders are open at
            // a time. A failed mkdirat needs no check of its own: if the folder is not there, this
            // gives -1 and the loop ends.
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            // The level is part of the file name, as in kalimera500.mp3, so names stay unique over
            // the whole tree and can be compared as one flat set.
            if (fd >= 0 && withFile.count(level) != 0) {
                const std::string name = "kalimera" + std::to_string(level) + ".mp3";
                ::close(::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            }
        }
        // A valid descriptor here means that the deepest level was reached; a failure on the way
        // leaves -1.
        m_made = fd >= 0;
        ::close(fd);
    }
    // Removed from the bottom up through descriptors: its paths are too long for TempDir.
    ~DeepTree() {
        // Works in two passes: first down to the last "d", counting the levels, then up again
        // through "..", emptying each folder and removing it from its parent. This must happen
        // before TempDir clears the root, and it does, since the tree is a local of the test body
        // while the folder belongs to the fixture.
        int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int depth = 0;
        for (int next;
             fd >= 0 &&
             (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;
             ++depth) {
            ::close(fd);
            fd = next;
        }
        for (; fd >= 0 && depth >= 0; --depth) {
            // The files go first because unlinkat with AT_REMOVEDIR removes only an empty folder;
            // the "d" inside was removed on the previous turn.
            clearFiles(fd);
            // At depth 0 the descriptor is the root itself. No parent is opened, so the climb
            // stops there and the root is left for TempDir to remove.
            const int parent = depth > 0 ? ::openat(fd, "..", O_RDONLY | O_DIRECTORY) : -1;
            ::close(fd);
            fd = parent;
            if (fd >= 0) {
                ::unlinkat(fd, "d", AT_REMOVEDIR);
            }
        }
    }
    // A copy would run the removal a second time on the same root.
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;
    bool made() const { return m_made; }

    // The regular files of every level, by name.
    Files names() const {
        Files result;
        int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd >= 0) {
            // closedir closes the descriptor it was given, so the stream gets a duplicate and fd
            // stays open for the step down to the next level.
            DIR* dir = ::fdopendir(::dup(fd));
            for (dirent* entry; dir != nullptr && (entry = ::readdir(dir)) != nullptr;) {
                // Leaves out ".", ".." and the next "d", which are folders.
                if (entry->d_type == DT_REG) {
                    result.insert(entry->d_name);
                }
            }
            if (dir != nullptr) {
                ::closedir(dir);
            }
            // At the last level there is no "d": openat gives -1 and the loop ends.
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        return result;
    }

private:
    static void clearFiles(int fd) {
        DIR* dir = ::fdopendir(::dup(fd));
        // The names are gathered first and removed once the stream is closed, so the folder does
        // not change while it is being read.
        std::vector<std::string> files;
        for (dirent* entry; dir != nullptr && (entry = ::readdir(dir)) != nullptr;) {
            if (entry->d_type == DT_REG) {
                files.emplace_back(entry->d_name);
            }
        }
        if (dir != nullptr) {
            ::closedir(dir);
        }
        for (const auto& name : files) {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }

    fs::path m_root;
    int m_levels;
    bool m_made = false;
};

TEST_F(FolderTest, ATreeDeeperThanTheOpenFileLimitIsListedAndRenamedWhole) {
    // Files at the top, in the middle and at the very bottom. A walk that kept one descriptor open
    // for each level would run out near level 300.
    const std::set<int> levels{1, 2, 500, 1000, 2000, 2500};
    const DeepTree tree(m_dir.path(), 2500, levels);
    ASSERT_TRUE(tree.made());
    // Sends the journal to a folder of this test, where the undo at the end looks for it.
    m_env.push_back("XDG_STATE_HOME=" + m_config.path().string());
    // ulimit -n sets the hard limit too, so l2h cannot raise it back.
    const auto limited = [&](const std::string& command) {
        // The shell sets the limit and then becomes l2h through exec, so the exit status is that
        // of l2h. The program is $0 and the folder is $1, both quoted; command is put into the
        // script as it is and split into words there, so it can hold only plain words.
        RunOptions options;
        options.program = "/bin/sh";
        options.env = {"XDG_CONFIG_HOME=" + m_config.path().string(),
                       "HOME=" + m_config.path().string()};
        options.env.insert(options.env.end(), m_env.begin(), m_env.end());
        return l2h::test::runL2h({"-c", "ulimit -n 300 && exec \"$0\" " + command + " \"$1\"",
                                  L2H_CLI_PATH, m_dir.path().string()},
                                 options);
    };
    std::string listed;
    std::string renamed;
    // The deepest file comes first: in each folder "d" (0x64) sorts before "kalimera" ('k' is
    // 0x6B), so everything below is listed before the file beside it. The Greek names sort after
    // "d" too, so the order is the same once they are renamed.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        listed += "kalimera" + std::to_string(*level) + "\n";
        renamed += "ΚΑΛΙΜΕΡΑ" + std::to_string(*level) + "\n";
    }

    auto result = limited("list --recursive");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, listed);
    EXPECT_EQ(result.err, "");

    result = limited("rename --recursive");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "6 Files Renamed\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(limited("list --recursive").out, renamed);
    Files expected;
    for (const int level : levels) {
        expected.insert("ΚΑΛΙΜΕΡΑ" + std::to_string(level) + ".mp3");
    }
    // The names are read from the disk by the tree's own walk, not taken from what l2h prints.
    EXPECT_EQ(tree.names(), expected);

    // The undo reaches the same folders beneath the root.
    RunOptions options;
    // No folder is given to undo, and only the state folder is in its environment: the paths to
    // restore come from the journal.
    options.program = "/bin/sh";
    options.env = {"XDG_STATE_HOME=" + m_config.path().string()};
    result = l2h::test::runL2h({"-c", "ulimit -n 300 && exec \"$0\" undo", L2H_CLI_PATH}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "6 Files Restored\n");
    EXPECT_EQ(limited("list --recursive").out, listed);
}

TEST_F(FolderTest, LegacyGreekFileNameIsListedAndRenamedToUtf8) {
    make({"\xea\xe1\xeb\xe7.mp3"}); // "καλη" in Windows-1253
    auto result = runOn({"list"});
    EXPECT_EQ(result.out, "καλη\n");

    result = runOn({"rename", "--lower"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "1 Files Renamed\n");
    // Decoded, the four bytes are κ, α, λ, η, which go back to k, a, l, h. The name was Greek
    // although it was not UTF-8, so the guess chose Greek to Latin.
    EXPECT_EQ(files(), Files{"kalh.mp3"});
}

TEST_F(FolderTest, UserAlphabetFromFile) {
    TempDir store;
    const std::string russian = store.write("ru.dat", kRussianLike).string();
    // The two stores differ in the letter case of the name: "gr" stands for the built-in table,
    // "GR" is an ordinary user table. The pair "q" -> "!" would show in the output if the first
    // were read as a user table.
    const std::string greek = store.write("gr.dat", alphabetFile({{"q", "!"}}, "gr")).string();
    const std::string upperGreek = store.write("GR.dat", alphabetFile({}, "GR")).string();

    // In "chat" the table turns "ch" into "x" and "a" into α and has nothing for "t", so upper
    // case gives XΑT with a Latin X, a Greek Α and a Latin T.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {{"convert", "--alphabet", russian, "chat"}, 0, "XΑT\n", ""},
        {{"convert", "--alphabet", russian, "--reverse", "--lower", "xαx"}, 0, "chach\n", ""},
        {{"convert", "--alphabet", russian, "--th", "theos"},
         2,
         "",
         "l2h: --th works with the built-in table only (alphabet 'RU' is in use)\n"},
        {{"convert", "--alphabet", russian, "--ps", "x"},
         2,
         "",
         "l2h: --ps works with the built-in table only (alphabet 'RU' is in use)\n"},
        // A stored name of exactly "gr" selects the built-in table and ignores the pairs.
        {{"convert", "--alphabet", greek, "--lower", "--th", "theos q"}, 0, "θεος q\n", ""},
        {{"convert", "--alphabet", upperGreek, "--ks", "x"},
         2,
         "",
         "l2h: --ks works with the built-in table only (alphabet 'GR' is in use)\n"},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args);
        EXPECT_EQ(result.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.args);
    }

    make({"chat.mp3"});
    // The option is refused before any file is touched, so the name is still the old one.
    auto result = runOn({"rename", "--alphabet", russian, "--th"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(files(), Files{"chat.mp3"});

    result = runOn({"rename", "--alphabet", russian});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(files(), Files{"XΑT.mp3"});
}

TEST_F(FolderTest, DefaultAlphabetIsTheUsersLngDat) {
    // A copy of the program in a folder of its own, with lng.dat where a build tree keeps
    // it (beside the program) and where an installed one does (the configuration folder).
    TempDir bin;
    const fs::path program = bin.path() / "l2h";
    fs::copy_file(L2H_CLI_PATH, program);
    bin.write("lng.dat", kRussianLike);
    m_config.write("latin2hellas/lng.dat", kRussianLike);
    // From here on run starts the copy, whose own folder holds lng.dat. Both places hold the same
    // table, so the results do not depend on which of them is read.
    m_program = program.string();

    // The same word shows which table is in use: XΑT comes from the user's, ΓΗΑΤ from the built-in
    // one. The third run is refused because --th needs the built-in table and the user's is the
    // default here.
    EXPECT_EQ(run({"convert", "chat"}).out, "XΑT\n");
    EXPECT_EQ(run({"convert", "--builtin", "chat"}).out, "ΓΗΑΤ\n");
    EXPECT_EQ(run({"convert", "--th", "chat"}).exitCode, 2);
    EXPECT_EQ(run({"convert", "--builtin", "--th", "theos"}).out, "ΘΕΟΣ\n");
}

TEST_F(FolderTest, UnreadableInputsAreBadInput) {
    const fs::path alphabet = m_dir.write("lng.dat", kRussianLike);
    const fs::path locked = m_dir.path() / "locked";
    fs::create_directory(locked);
    m_env = l2h::test::DenyAccess::childEnvironment({alphabet, locked});

    auto result = run({"convert", "--alphabet", alphabet.string(), "x"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "l2h: " + alphabet.string() + ": Permission denied\n");

    // A folder named on the command line that cannot be read is bad input, status 2. One met
    // during a recursive walk is only skipped, with status 3.
    result = run({"list", locked.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "l2h: " + locked.string() + ": Permission denied\n");
}

TEST_F(FolderTest, LineBreakInExtraStringIsRefused) {
    // The value is refused even though no --find goes with it.
    const auto result = run({"convert", "--replace", "a\r\nb", "x"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "l2h: --replace cannot hold a line break\n");
}

TEST_F(FolderTest, OutputThatCannotBeWrittenHasItsOwnExitStatus) {
    make({"kalimera.mp3"});
    const std::string folder = m_dir.path().string();
    // Each command's standard output on a full disk, the help and the version too.
    const std::vector<std::string> cases[] = {
        {"--help"},
        {"--version"},
        {"convert", "--builtin", "kalimera"},
        {"list", folder},
        {"list", "--json", folder},
        {"rename", "--dry-run", folder},
    };
    // From here the arguments given to run are the shell's, which is what toFullDisk prepares.
    m_program = "/bin/sh";
    const auto toFullDisk = [this](std::vector<std::string> args) {
        // The shell takes the program as $0 and the rest as "$@", so each argument arrives
        // unchanged. Writing to /dev/full fails with "No space left on device"; standard error is
        // not redirected, so the message can still be read.
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" > /dev/full", L2H_CLI_PATH});
        return run(args);
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto result = toFullDisk(args);
        EXPECT_EQ(result.exitCode, 4);
        EXPECT_EQ(result.err, "l2h: cannot write output: No space left on device\n");
    }
    EXPECT_EQ(files(), Files({"kalimera.mp3"})) << "the dry run touched nothing";

    // A rename whose report is lost still renamed, and its journal can take it back.
    auto result = toFullDisk({"rename", folder});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "l2h: cannot write output: No space left on device\n");
    EXPECT_EQ(files(), Files({"ΚΑΛΙΜΕΡΑ.mp3"}));
    result = toFullDisk({"undo", "--list"});
    EXPECT_EQ(result.exitCode, 4);
    // Back to the default program: left as it was, the shell would take "undo" for the name of a
    // script. HOME is the same as before, so this run finds the journal of the rename whose report
    // was lost.
    m_program.clear();
    result = run({"undo"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(files(), Files({"kalimera.mp3"}));
}

TEST_F(FolderTest, LongInputKeepsEveryLine) {
    constexpr int kLines = 100000;
    std::string input;
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        const std::string number = std::to_string(i);
        input += "kalimera 🎵 " + number + (i % 2 ? "\r\n" : "\n");
        expected += "ΚΑΛΙΜΕΡΑ 🎵 " + number + "\n";
    }
    const auto result = run({"convert", "--builtin"}, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out == expected) << "output of " << result.out.size() << " bytes differs";
}

// Undo keeps its journal in a state folder of each test's own, so that "the last rename" is
// this test's.
class UndoTest : public FolderTest {
protected:
    // runEnvironment adds m_env to every run, so a rename and the undo after it share one journal.
    // A test that needs more variables must append to m_env: assigning to it would drop this one.
    void SetUp() override { m_env.push_back("XDG_STATE_HOME=" + m_state.path().string()); }

    // Gives one string for each run, the newest first, and an empty vector when nothing is
    // printed.
    std::vector<std::string> listedRuns() {
        const auto result = run({"undo", "--list"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempDir m_state;
};

TEST_F(UndoTest, ARenameUndoneLeavesTheFolderAsBeforeAndASecondUndoFindsNothing) {
    m_dir.write("kalimera.mp3", "one");
    m_dir.write("sub/nikos papas.mp3", "two");
    m_dir.write("cover.jpg", "three");
    const Files before = files();

    auto result = runOn({"rename", "--recursive"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Makes sure the rename changed something; otherwise the comparison after the undo would hold
    // even if undo did nothing.
    ASSERT_NE(files(), before);

    result = run({"undo"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 Files Restored\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files(), before);
    std::ifstream kept(m_dir.path() / "sub/nikos papas.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "two");

    // The only rename is now marked as undone. Without a run id, undo looks for one that is not,
    // so it ends as bad input and leaves the files alone.
    result = run({"undo"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "l2h: nothing to undo: no rename run in the journal is left undone\n");
    EXPECT_EQ(files(), before);
}

TEST_F(UndoTest, ListShowsEachRunNewestFirst) {
    EXPECT_EQ(listedRuns(), std::vector<std::string>{}); // no journal yet
    make({"kalimera.mp3", "agapi.mp3"});
    ASSERT_EQ(runOn({"rename"}).exitCode, 0);
    ASSERT_EQ(run({"undo"}).exitCode, 0);

    const auto lines = listedRuns();
    // Two lines, not one, because the undo is written to the journal as a run of its own.
    ASSERT_EQ(lines.size(), 2U);
    const std::string folder = m_dir.path().string();
    // Matches ids such as 20200101T000000.000000Z-1-0. It has no group of its own, so the groups
    // in the two patterns below keep their numbers.
    const std::string id = R"(\d{8}T\d{6}\.\d{6}Z-\d+-\d+)";
    const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
    // Group 1 is the id of the rename that was undone and group 2 the folder. In the rename's line
    // group 1 is that run's own id, so the two can be compared.
    const std::regex undoLine(id + "  " + time + "  undo  2 restored  ended  undoes (" + id +
                              ")  (.*)");
    const std::regex renameLine("(" + id + ")  " + time +
                                "  rename  2 renamed  ended  undone  (.*)");
    std::smatch undo;
    std::smatch rename;
    ASSERT_TRUE(std::regex_match(lines[0], undo, undoLine)) << lines[0];
    ASSERT_TRUE(std::regex_match(lines[1], rename, renameLine)) << lines[1];
    EXPECT_EQ(undo[1], rename[1]);
    EXPECT_EQ(undo[2], folder);
    EXPECT_EQ(rename[2], folder);

    // The id from the list undoes that run again: every file is back already.
    const auto result = run({"undo", rename[1]});
    // A run named by its id is taken even if it is already undone. Files found under their old
    // names count as already back and not as failures, so the status is 0.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0 Files Restored\n2 already back\n");
}

TEST_F(UndoTest, ADryRunShowsEachStepAndTheUndoThenAgrees) {
    m_dir.write("kalimera.mp3", "one");
    m_dir.write("agapi.mp3", "two");
    m_dir.write("NIKOS.mp3", "three");
    // The list order is NIKOS, agapi, kalimera, nikos, by first letter with the capital before the
    // small ones. The undo goes through it backwards, which gives the order of the four lines
    // expected below.
    m_dir.write("nikos.mp3", "four"); // meets NIKOS.mp3: not renamed
    ASSERT_EQ(runOn({"rename"}).exitCode, 1);
    // With the renamed file gone, its move back has to fail while the others go ahead.
    fs::remove(m_dir.path() / "ΑΓΑΠΙ.mp3");
    const Files renamed = files();

    // Newest rename first.
    auto result = run({"undo", "-n"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, at("ΝΙΚΟΣ.mp3") + " -> " + at("nikos.mp3") +
                              "  (not renamed by the run)\n" + at("ΚΑΛΙΜΕΡΑ.mp3") + " -> " +
                              at("kalimera.mp3") + "\n" + at("ΑΓΑΠΙ.mp3") + " -> " +
                              at("agapi.mp3") + "  (fails: no longer there)\n" + at("ΝΙΚΟΣ.mp3") +
                              " -> " + at("NIKOS.mp3") + "\n");
    // The dry run counts all 4 pairs of the journal, the one never renamed among them; the undo
    // itself counts only the 3 moves it tries.
    EXPECT_EQ(result.err, "l2h: 1 of 4 moves back would fail\n");
    EXPECT_EQ(files(), renamed);
    EXPECT_EQ(listedRuns().size(), 1U); // a dry run writes no journal

    result = run({"undo"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "2 Files Restored\n\nThe following error(s) occur :\n\n" +
                              at("ΑΓΑΠΙ.mp3") + " -- no longer there\n");
    EXPECT_EQ(result.err, "l2h: 1 of 3 moves back failed\n");
    // agapi.mp3 was deleted and does not return, and nikos.mp3 is there because it never moved.
    EXPECT_EQ(files(), (Files{"kalimera.mp3", "NIKOS.mp3", "nikos.mp3"}));
}

TEST_F(UndoTest, AnUnreadableJournalIsNamed) {
    make({"kalimera.mp3"});
    ASSERT_EQ(runOn({"rename"}).exitCode, 0);
    const fs::path journal = m_state.path() / "latin2hellas" / "journal";
    // Denied only after the rename, which had to write this journal first. The variables are
    // appended, so that XDG_STATE_HOME stays in m_env.
    const auto env = l2h::test::DenyAccess::childEnvironment({journal});
    m_env.insert(m_env.end(), env.begin(), env.end());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"undo", "--list"}, std::vector<std::string>{"undo"}}) {
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.err, "l2h: " + journal.string() + ": Permission denied\n");
    }
    EXPECT_EQ(files(), Files{"ΚΑΛΙΜΕΡΑ.mp3"});
}

TEST_F(UndoTest, MisusedFlagsAndUnknownRunsAreUsageErrors) {
    make({"kalimera.mp3"});
    ASSERT_EQ(runOn({"rename"}).exitCode, 0);
    const std::string undoRun = [&] {
        run({"undo"});
        // The newest run comes first, so the front line is the undo just made, and its id is the
        // text up to the first space.
        return listedRuns().front().substr(0, listedRuns().front().find(' '));
    }();
    // err holds the message without the "l2h: " before it and the line feed after it. "nope" does
    // not have the form of an id, while the id from 2020 does but is not in the journal, so their
    // messages differ.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"undo", "--recursive"}, "--recursive is not an option of undo"},
        {{"undo", "--filter", "*.*"}, "--filter is not an option of undo"},
        {{"rename", "--list", "x"}, "--list is not an option of rename"},
        {{"undo", "--list", "-n"}, "--list and --dry-run cannot be used together"},
        {{"undo", "--list", undoRun}, "--list takes no RUN"},
        {{"undo", "nope"}, "'nope' is not a run id (try 'l2h undo --list')"},
        {{"undo", undoRun, undoRun}, "undo takes one RUN, not 2"},
        {{"undo", "20200101T000000.000000Z-1-0"},
         "no run 20200101T000000.000000Z-1-0 in the journal (try 'l2h undo --list')"},
        {{"undo", undoRun}, undoRun + " is an undo run; only rename runs are undone"},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(result.err, "l2h: " + c.err + "\n") << testing::PrintToString(c.args);
        EXPECT_EQ(result.out, "");
    }
    // The undo that supplied the id brought the Latin name back, and none of the refused commands
    // changed it.
    EXPECT_EQ(files(), Files{"kalimera.mp3"});
}

} // namespace
