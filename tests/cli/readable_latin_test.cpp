// l2h --readable-latin: Greek names in ELOT 743's Latin letters on convert (arguments,
// standard input in blocks, NUL records) and rename, with the run's journal saying so; the
// flags it cannot go with; and the flags --repair-greek cannot go with.
#include "core/files/journal.h"
#include "tests/cli/folder_fixture.h"
#include "tests/cli/run_l2h.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the built program and compares its exit code and both output streams with exact texts for
// the switch that writes Greek names in Latin letters. The tests start it through run(), which
// gives it an environment whose state folder is the fixture's configuration folder, so that the
// rename test can read the journal back from there. The first three tests check converted text and
// renamed files, the last two the combinations that must end with exit code 2 and one error line.
class ReadableLatinTest : public CliFolderFixture {
protected:
    RunResult run(const std::vector<std::string>& args, std::string input = {}) {
        RunOptions options;
        options.env = runEnvironment();
        options.env.push_back("XDG_STATE_HOME=" + m_config.path().string());
        options.input = std::move(input);
        if (!m_program.empty()) {
            options.program = m_program;
        }
        return runL2h(args, options);
    }
    // While this is empty the default of RunOptions, L2H_CLI_PATH, is run; a test that needs the
    // program in another folder sets it before calling run().
    std::string m_program;
};

TEST_F(ReadableLatinTest, ConvertWritesTheStandardsLettersInEachCase) {
    // The names exercise rules that depend on neighbouring letters: ευ before χ gives "ef", the
    // dieresis in Ταΰγετος keeps αΰ as "ay", and Μπάμπης has "B" for its first μπ but "mp" for the
    // inner one. The last name also has digits and Latin text, which change in case at most.
    const std::vector<std::string> names = {"Θεσσαλονίκη", "ευχαριστώ πολύ", "Αγκίστρι", "Ταΰγετος",
                                            "01 Μπάμπης (live).mp3"};
    // Without a case option the result is in capitals. --reverse and --builtin are accepted beside
    // the switch and, as the two equal texts show, change nothing here.
    const struct {
        std::vector<std::string> flags;
        std::string expected;
    } cases[] = {
        {{"--readable-latin"},
         "THESSALONIKI\nEFCHARISTO POLY\nAGKISTRI\nTAYGETOS\n01 BAMPIS (LIVE).MP3\n"},
        {{"--readable-latin", "--lower"},
         "thessaloniki\nefcharisto poly\nagkistri\ntaygetos\n01 bampis (live).mp3\n"},
        {{"--capitalize", "--readable-latin", "--reverse"},
         "Thessaloniki\nEfcharisto Poly\nAgkistri\nTaygetos\n01 Bampis (live).mp3\n"},
        {{"--readable-latin", "--builtin", "--capitalize"},
         "Thessaloniki\nEfcharisto Poly\nAgkistri\nTaygetos\n01 Bampis (live).mp3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), names.begin(), names.end());
        const RunResult result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, "");
    }
}

// A long standard input goes through in blocks on several threads, each with its own ICU
// transform: every line must come out as it does alone. NUL records too.
TEST_F(ReadableLatinTest, StandardInputInBlocksAndRecords) {
    const std::string greek[] = {"Θεσσαλονίκη", "Αυγή", "ψυχή", "Ταΰγετος", "Γκόλφω", "καλημέρα"};
    const std::string latin[] = {"thessaloniki", "avgi",   "psychi",
                                 "taygetos",     "gkolfo", "kalimera"};
    std::string input;
    std::string expected;
    for (int line = 0; line < 200000; ++line) {
        const int a = line % 6;
        const int b = (line / 6) % 6;
        input += greek[a] + " " + std::to_string(line) + " " + greek[b] + "\n";
        expected += latin[a] + " " + std::to_string(line) + " " + latin[b] + "\n";
    }
    const RunResult streamed = run({"convert", "--readable-latin", "--lower"}, input);
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
    // Compared as a plain truth value, because EXPECT_EQ would print megabytes of text on a
    // mismatch.
    EXPECT_TRUE(streamed.out == expected) << "the streamed lines differ";

    // A record holding a line break is converted on its own; ευ ends before it.
    const RunResult records =
        run({"convert", "--readable-latin", "--lower", "--null"}, "Αυγή\0ευ\nβ\0"s);
    EXPECT_EQ(records.exitCode, 0) << records.err;
    // The first ευ gives "ef" since a line break follows it; if the β after the break counted as
    // its neighbour, it would be "ev". The s suffix keeps the NUL bytes, at which a plain C string
    // would end.
    EXPECT_EQ(records.out, "avgi\0ef\nv\0"s);
}

TEST_F(ReadableLatinTest, RenameGivesReadableNamesAndTheJournalSaysHow) {
    make({"Θεσσαλονίκη.mp3", "Ευχαριστώ.mp3"});
    const RunResult result = run({"rename", "--readable-latin", "-c", "-q", m_dir.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(files(), (Files{"Thessaloniki.mp3", "Efcharisto.mp3"}));
    // The path follows from run(), which sets XDG_STATE_HOME to m_config.
    const std::vector<RunSummary> runs = listRuns(m_config.path() / "latin2hellas" / "journal");
    // This has to be fatal, as front() on an empty list is undefined.
    ASSERT_EQ(runs.size(), 1U);
    // The journal holds the options in effect rather than those typed: --reverse and the filter
    // are spelled out though not given, -c has its long form and -q is left out.
    EXPECT_EQ(runs.front().options,
              "l2h rename --reverse --capitalize --readable-latin --filter *.mp3");
}

TEST_F(ReadableLatinTest, FlagsItCannotGoWithAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--readable-latin", "--forward"},
         "--readable-latin writes Greek in Latin letters: it cannot be used with --forward"},
        {{"--th", "--readable-latin"},
         "--th has no part in --readable-latin: it writes each Greek letter by ELOT 743, not "
         "by the table"},
        {{"--readable-latin", "--ps"},
         "--ps has no part in --readable-latin: it writes each Greek letter by ELOT 743, not "
         "by the table"},
        {{"--readable-latin", "--find", "a", "--replace", "b"},
         "--find has no part in --readable-latin: it writes each Greek letter by ELOT 743, not "
         "by the table"},
        {{"--repair-greek", "--spell-greek"},
         "--repair-greek and --spell-greek cannot be used together: --repair-greek repairs "
         "names instead of converting them"},
        {{"--readable-latin", "--repair-greek"},
         "--repair-greek and --readable-latin cannot be used together: --repair-greek repairs "
         "names instead of converting them"},
    };
    for (const char* command : {"convert", "rename"}) {
        for (const auto& c : cases) {
            std::vector<std::string> args = {command};
            args.insert(args.end(), c.args.begin(), c.args.end());
            // The same last argument is a text for convert and a folder for rename; both must
            // refuse the flags with the same message and print no result.
            args.push_back(m_dir.path().string());
            SCOPED_TRACE(testing::PrintToString(args));
            const RunResult result = run(args);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.err, "l2h: " + c.error + "\n");
            EXPECT_EQ(result.out, "");
        }
    }
    // list does not take these flags at all, so its error is about the option itself and not about
    // a combination.
    for (const char* flag : {"--readable-latin", "--repair-greek"}) {
        const RunResult result = run({"list", flag, m_dir.path().string()});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "l2h: " + std::string(flag) + " is not an option of list\n");
    }
}

// A user alphabet, named on the command line or found as lng.dat, is refused once read.
TEST_F(ReadableLatinTest, AUserAlphabetIsAUsageError) {
    std::string bytes;
    // Appends one string as a two-byte length, low byte first, and then its bytes: "RU" becomes 02
    // 00 52 55. The high byte is fixed at zero, so a text must be shorter than 256 bytes.
    const auto field = [&bytes](const std::string& text) {
        bytes.push_back(static_cast<char>(text.size()));
        bytes.push_back(0);
        bytes += text;
    };
    for (int entry = 1; entry <= 41; ++entry) {
        field(entry == 1 ? "a" : "");
        field(entry == 1 ? "\xe1" : ""); // α in Windows-1253
    }
    // This is the name that the expected error quotes.
    field("RU");
    field("");
    const fs::path alphabet = m_dir.write("lng.dat", bytes);
    const std::string error = "l2h: --readable-latin works with the built-in table only "
                              "(alphabet 'RU' is in use)\n";

    RunResult result =
        run({"convert", "--readable-latin", "--alphabet", alphabet.string(), "Αυγή"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, error);

    // lng.dat beside the program, where a build tree keeps it.
    const TempDir bin;
    // A copy in a folder of its own lets lng.dat lie beside the program without touching the build
    // tree.
    fs::copy_file(L2H_CLI_PATH, bin.path() / "l2h");
    bin.write("lng.dat", bytes);
    // From here on run() starts the copy.
    m_program = (bin.path() / "l2h").string();
    result = run({"convert", "--readable-latin", "Αυγή"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, error);
    // lng.dat is still beside the program, so success here shows that --builtin sets it aside.
    result = run({"convert", "--readable-latin", "--builtin", "Αυγή"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "AVGI\n");
}

} // namespace
} // namespace l2h::test
