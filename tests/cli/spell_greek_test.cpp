// l2h --spell-greek: the Greek words of the converted names spelled right from the installed
// el_GR dictionary, the index kept in the user's cache folder, on convert (arguments, standard
// input in blocks, NUL records) and rename; and what it says when it cannot help.
#include "tests/cli/folder_fixture.h"
#include "tests/cli/run_l2h.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

bool haveGreekDictionary() {
    return fs::exists("/usr/share/hunspell/el_GR.dic") &&
           fs::exists("/usr/share/hunspell/el_GR.aff");
}

class SpellGreekTest : public CliFolderFixture {
protected:
    void SetUp() override {
        if (!haveGreekDictionary()) {
            GTEST_SKIP() << "NOT CHECKED: el_GR is not installed (apt-get install hunspell-el)";
        }
        // The personal word lists are part of what the index is made of: the same for all.
        m_env.push_back("XDG_CACHE_HOME=" + s_cache->path().string());
        m_env.push_back("ENCHANT_CONFIG_DIR=" + (s_cache->path() / "enchant").string());
        m_env.push_back("XDG_DATA_HOME=" + m_config.path().string());
        m_env.push_back("XDG_STATE_HOME=" + m_config.path().string());
    }
    RunResult run(const std::vector<std::string>& args, std::string input = {}) {
        RunOptions options;
        options.env = runEnvironment();
        options.input = std::move(input);
        return runL2h(args, options);
    }
    // One cache for the suite: the first run builds the index, the others read it.
    static void SetUpTestSuite() { s_cache = new TempDir; }
    static void TearDownTestSuite() {
        delete s_cache;
        s_cache = nullptr;
    }
    static TempDir* s_cache;
};

TempDir* SpellGreekTest::s_cache = nullptr;

TEST_F(SpellGreekTest, ConvertSpellsEachCaseAndKeepsWhatIsNoWord) {
    const std::string names =
        "paragogi dedomenon\nxronia polla\n8alassa\ngiorgos\nagapi-2024 (1).mp3\n";
    const struct {
        const char* mode;
        const char* expected;
    } cases[] = {
        {"--lower", "παραγωγή δεδομένων\nχρόνια πολλά\nθάλασσα\nγιώργος\nαγάπη-2024 (1).μπ3\n"},
        {"--capitalize",
         "Παραγωγή Δεδομένων\nΧρόνια Πολλά\nΘάλασσα\nΓιώργος\nΑγάπη-2024 (1).μπ3\n"},
        {"--upper", "ΠΑΡΑΓΩΓΗ ΔΕΔΟΜΕΝΩΝ\nΧΡΟΝΙΑ ΠΟΛΛΑ\nΘΑΛΑΣΣΑ\nΓΙΩΡΓΟΣ\nΑΓΑΠΗ-2024 (1).ΜΠ3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const RunResult result = run({"convert", "--spell-greek", c.mode}, names);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
    // The index was kept for the next run, in the user's cache folder.
    EXPECT_TRUE(fs::is_regular_file(s_cache->path() / "latin2hellas" / "greek-index"));
}

// kalimera is καλημέρα or καλήμερα by the way it is written; the installed frequencies
// (counted at build time, from libreoffice-help-el among others) decide for καλημέρα.
TEST_F(SpellGreekTest, TheFrequenciesDecideKalimera) {
    std::ifstream list(L2H_BINARY_DIR "/data/greek-words.tsv", std::ios::binary);
    const std::string words{std::istreambuf_iterator<char>(list), {}};
    if (words.find("\nκαλημέρα\t") == std::string::npos) {
        GTEST_SKIP() << "NOT CHECKED: the build's frequency list does not count καλημέρα "
                        "(is libreoffice-help-el installed?)";
    }
    // With the text's own words, pairs and endings: what the text never says (ψάρι, a
    // short stem that shares no ending with ψαρή) keeps the dictionary's word; τις before
    // αλλαγές; -σης, which the text prefers to -σεις, where it has neither.
    const RunResult result = run({"convert", "--spell-greek", "--lower"},
                                 "kalimera\nena psari\ntis allages\nsindesis\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "καλημέρα\nένα ψάρι\nτις αλλαγές\nσύνδεσης\n");
}

// Standard input is converted a block at a time; the stage must give what the whole list
// gives as arguments and as NUL records.
TEST_F(SpellGreekTest, StandardInputArgumentsAndRecordsAgree) {
    std::vector<std::string> names;
    std::string lines;
    std::string records;
    const char* words[] = {"kalimera", "8alassa", "xronia", "polla", "kai", "agapi", "zzqx", "04"};
    for (int i = 0; i < 12000; ++i) {
        std::string name = std::string(words[i % 8]) + " " + words[(i / 8) % 8];
        lines += name + "\n";
        records += name + '\0';
        if (i < 200) {
            names.push_back(name);
        }
    }
    const RunResult streamed = run({"convert", "--spell-greek", "--lower"}, lines);
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
    std::vector<std::string> args = {"convert", "--spell-greek", "--lower"};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult given = run(args);
    ASSERT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(streamed.out.substr(0, given.out.size()), given.out);
    const RunResult nul = run({"convert", "--spell-greek", "--lower", "--null"}, records);
    ASSERT_EQ(nul.exitCode, 0) << nul.err;
    std::string nulAsLines = nul.out;
    std::replace(nulAsLines.begin(), nulAsLines.end(), '\0', '\n');
    EXPECT_EQ(nulAsLines, streamed.out);
    EXPECT_NE(streamed.out.find("θάλασσα"), std::string::npos);
}

TEST_F(SpellGreekTest, RenameSpellsTheNewNames) {
    make({"agapi mou.mp3", "xronia polla.mp3", "zzqx.mp3"});
    // A word the dictionary does not know is renamed as the table alone renames it.
    const RunResult table = run({"convert", "--lower", "zzqx"});
    const std::string unknown = table.out.substr(0, table.out.size() - 1);
    const RunResult result = run({"rename", "--spell-greek", "--lower", "-q", m_dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(files(), (Files{"αγάπη μου.mp3", "χρόνια πολλά.mp3", unknown + ".mp3"}));
}

TEST_F(SpellGreekTest, ToLatinLettersItSaysSoAndChangesNothing) {
    const std::string names = "καλημέρα\nθάλασσα\n";
    const RunResult plain = run({"convert", "--reverse", "--lower"}, names);
    const RunResult spelled = run({"convert", "--reverse", "--lower", "--spell-greek"}, names);
    EXPECT_EQ(spelled.exitCode, 0);
    EXPECT_EQ(spelled.out, plain.out);
    EXPECT_NE(spelled.err.find("--spell-greek"), std::string::npos) << spelled.err;
}

// Without the dictionary (hidden by an empty folder mounted over it in a mount namespace of
// the test's own) the option says so and the names are the table's.
TEST_F(SpellGreekTest, WithoutTheDictionaryItSaysSoAndChangesNothing) {
    TempDir empty;
    const std::string command = "mount --bind '" + empty.path().string() +
                                "' /usr/share/hunspell && exec '" + std::string(L2H_CLI_PATH) +
                                "' convert --lower --spell-greek kalimera";
    RunOptions options;
    options.env = runEnvironment();
    options.program = "/usr/bin/unshare";
    const RunResult hidden = runL2h({"--mount", "/bin/sh", "-c", command}, options);
    if (hidden.exitCode != 0 && hidden.out.empty()) {
        GTEST_SKIP() << "NOT CHECKED: no mount namespace here (needs root): " << hidden.err;
    }
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(hidden.out, "καλιμερα\n");
    EXPECT_NE(hidden.err.find("install the package hunspell-el"), std::string::npos) << hidden.err;

    // The repair has nothing to tell a garbled name by: every name is printed as it is.
    const std::string repair = "mount --bind '" + empty.path().string() +
                               "' /usr/share/hunspell && exec '" + std::string(L2H_CLI_PATH) +
                               "' convert --repair-greek 'èÜëáóóá' kalimera";
    const RunResult unrepaired = runL2h({"--mount", "/bin/sh", "-c", repair}, options);
    EXPECT_EQ(unrepaired.exitCode, 0) << unrepaired.err;
    EXPECT_EQ(unrepaired.out, "èÜëáóóá\nkalimera\n");
    EXPECT_NE(unrepaired.err.find("install the package hunspell-el"), std::string::npos)
        << unrepaired.err;
}

// --repair-greek: names garbled by a wrong code page put back into Greek, every other name
// printed as it is (not transliterated), alike from arguments, standard input and records.
TEST_F(SpellGreekTest, RepairGreekPutsGarbledNamesBackAndLeavesTheRest) {
    const std::vector<std::string> garbled = {
        "èÜëáóóá", "ƒßóÿ⌐⌐ÿ 2.mp3", "Î¸Î¬Î»Î±ÏƒÏƒÎ±", "ΞΈΞ¬Ξ»Ξ±ΟƒΟƒΞ±", "Motörhead", "kalimera",
    };
    const std::string expected = "θάλασσα\nθάλασσα 2.mp3\nθάλασσα\nθάλασσα\nMotörhead\nkalimera\n";
    std::vector<std::string> args = {"convert", "--repair-greek"};
    args.insert(args.end(), garbled.begin(), garbled.end());
    const RunResult given = run(args);
    ASSERT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(given.out, expected);

    // Many lines, so that standard input is read in blocks (on several threads).
    std::string lines;
    std::string records;
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        lines += garbled[i % garbled.size()] + "\n";
        records += garbled[i % garbled.size()] + '\0';
    }
    for (int i = 0; i < 20000 / 6; ++i) {
        many += expected;
    }
    many += "θάλασσα\nθάλασσα 2.mp3\n";
    const RunResult streamed = run({"convert", "--repair-greek"}, lines);
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_EQ(streamed.out, many);
    const RunResult nul = run({"convert", "--repair-greek", "--null"}, records);
    ASSERT_EQ(nul.exitCode, 0) << nul.err;
    std::string nulAsLines = nul.out;
    std::replace(nulAsLines.begin(), nulAsLines.end(), '\0', '\n');
    EXPECT_EQ(nulAsLines, many);
}

// rename --repair-greek renames only the garbled names; the dry run and its JSON show each
// name as it was beside the new one; the journal says how the names were made, and undo
// takes the run back.
TEST_F(SpellGreekTest, RenameRepairsTheGarbledNamesOnly) {
    make({"èÜëáóóá ìïõ.mp3", "Î¶Ï‰Î®.mp3", "Motörhead.mp3", "kalimera.mp3"});
    const Files before = files();
    const RunResult dry = run({"rename", "--repair-greek", "--dry-run", m_dir.path()});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("èÜëáóóá ìïõ.mp3 -> " + at("θάλασσα μου.mp3")), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("Motörhead.mp3  (unchanged)"), std::string::npos) << dry.out;
    const RunResult json = run({"rename", "--repair-greek", "--dry-run", "--json", m_dir.path()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"old_path\": \"" + at("Î¶Ï‰Î®.mp3") + "\", \"new_path\": \"" +
                            at("ζωή.mp3") + "\", \"new_name\": \"ζωή.mp3\""),
              std::string::npos)
        << json.out;
    EXPECT_EQ(files(), before);

    const RunResult renamed = run({"rename", "--repair-greek", "-q", m_dir.path()});
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_EQ(files(), (Files{"θάλασσα μου.mp3", "ζωή.mp3", "Motörhead.mp3", "kalimera.mp3"}));
    std::string journal;
    for (const auto& entry : fs::directory_iterator(m_config.path() / "latin2hellas" / "journal")) {
        std::ifstream in(entry.path(), std::ios::binary);
        journal.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(journal.find("--repair-greek"), std::string::npos) << journal;
    const RunResult undone = run({"undo"});
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(files(), before);
}

} // namespace
} // namespace l2h::test
