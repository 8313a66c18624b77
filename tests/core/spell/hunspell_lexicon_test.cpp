// The word forms of a Hunspell dictionary: small .aff/.dic fixtures for each rule of the
// expansion and each error, then the installed Greek dictionary.
#include "core/alphabet/codepage.h"
#include "core/spell/hunspell_lexicon.h"
#include "core/system/file_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unicode/ucnv.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace l2h::spell {
namespace {

// Writes small affix and dictionary files into a temporary folder, reads them into a Lexicon and
// compares the word forms, in order, with lists written out by hand. The fixture's read() writes
// both files and reads them back, and expand() passes the result through forms() so that a case
// compares as a plain vector. The error cases take the same path and look at the code, path and
// description of the FileError thrown. The later tests change a lexicon in place with personal
// words and exclusions, ask where those lists lie, and end with the installed Greek dictionary,
// where there is one.
std::vector<std::u16string> forms(const Lexicon& lexicon) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        out.emplace_back(lexicon[i]);
    }
    return out;
}

std::string iso88597(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("ISO-8859-7", &status);
    // Two bytes for a UTF-16 unit and one more is ample for a page of one byte a character:
    // ουρανός, seven units, gets 15 bytes and uses 7.
    std::string out(text.size() * 2 + 1, '\0');
    const int32_t written =
        ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                        static_cast<int32_t>(text.size()), &status);
    ucnv_close(converter);
    // Cut to what ICU wrote; the unused zeros would otherwise become part of the fixture's last
    // line.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// GoogleTest builds a new fixture for each TEST_F, so no test sees another's files. Within one
// test the cases of a table share the folder.
class LexiconTest : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that is flushed and closed at the end of the statement, so the
        // reader that follows finds the whole file. Binary mode keeps CR LF and bytes such as \xFF
        // as given.
        std::ofstream(m_dir.path() / name, std::ios::binary) << bytes;
    }
    // The same two names are written over on each call. Opening an ofstream empties the file
    // first, so nothing of a longer earlier case is left behind a shorter one.
    Lexicon read(const std::string& aff, const std::string& dic) {
        write("t.aff", aff);
        write("t.dic", dic);
        return readHunspellLexicon(m_dir.path() / "t.aff", m_dir.path() / "t.dic");
    }
    std::vector<std::u16string> expand(const std::string& aff, const std::string& dic) {
        return forms(read(aff, dic));
    }
    test::TempDir m_dir;
};

struct ExpansionCase {
    const char* name;
    const char* aff; // UTF-8, SET UTF-8 added in front
    const char* dic;
    std::vector<std::u16string> forms;
};

// The expected lists fix the order as well as the words: the stem, its suffix forms, then its
// prefix forms. For do/PQS that is do, dos, undo, undos, redo; there is no "redos", because Q is
// marked N and so does not combine with S.
TEST_F(LexiconTest, ExpandsEachRuleAsHunspellReadsIt) {
    // Some cases traced: ουρανός loses ός and takes ού, while βουνό does not end in ός and stays
    // alone. In fly the l before y is outside [^aeiou]'s listed vowels, so y becomes ies; in day
    // the a is one of them, and [^y] refuses the other rule too. λόγος/AB gives λόγο before λόγοςν
    // because group B stands first in the .aff. walk/2 takes the second AF line after the count,
    // which is B, hence walked.
    const std::vector<ExpansionCase> cases = {
        {"no flags: the stems alone, in order", "", "3\nβ\nα\nγ\n", {u"β", u"α", u"γ"}},
        {"strip then append; the strip must be at the end",
         "SFX A Y 2\nSFX A ός ού .\nSFX A ός ών .\n",
         "2\nουρανός/A\nβουνό/A\n",
         {u"ουρανός", u"ουρανού", u"ουρανών", u"βουνό"}},
        {"a literal condition and a set",
         "SFX A Y 2\nSFX A 0 ς ά\nSFX A 0 ς [ώω]\n",
         "3\nκαρδιά/A\nΑργυρώ/A\nβουνό/A\n",
         {u"καρδιά", u"καρδιάς", u"Αργυρώ", u"Αργυρώς", u"βουνό"}},
        {"a negated set and a two-place condition",
         "SFX A Y 2\nSFX A 0 s [^y]\nSFX A y ies [^aeiou]y\n",
         "3\nbox/A\nfly/A\nday/A\n",
         {u"box", u"boxs", u"fly", u"flies", u"day"}},
        {"the whole stem cannot be stripped, and a condition longer than the stem fails",
         "SFX A Y 2\nSFX A ab x .\nSFX A 0 s ..b\n",
         "2\nab/A\nb/A\n",
         {u"ab", u"b"}},
        {"prefix: strip and condition at the start",
         "PFX P Y 2\nPFX P 0 ξανα .\nPFX P α ε α\n",
         "2\nζητώ/P\nαβγ/P\n",
         {u"ζητώ", u"ξαναζητώ", u"αβγ", u"ξανααβγ", u"εβγ"}},
        {"prefix with suffix only when both are cross-product",
         "PFX P Y 1\nPFX P 0 un .\nPFX Q N 1\nPFX Q 0 re .\nSFX S Y 1\nSFX S 0 s .\n",
         "1\ndo/PQS\n",
         {u"do", u"dos", u"undo", u"undos", u"redo"}},
        {"affix \"0\" is empty; the groups in the file's order, not the entry's",
         "SFX B Y 1\nSFX B ς 0 ς\nSFX A Y 1\nSFX A 0 ν .\n",
         "1\nλόγος/AB\n",
         {u"λόγος", u"λόγο", u"λόγοςν"}},
        {"a form made twice keeps its first place",
         "SFX A Y 2\nSFX A 0 s .\nSFX A 0 s .\n",
         "3\ncats\ncat/A\nx\n",
         {u"cats", u"cat", u"x"}},
        {"NEEDAFFIX: the stem is not a word, its forms are",
         "NEEDAFFIX X\nSFX A Y 1\nSFX A 0 ος .\n",
         "2\nκαλ/XA\nκαλ\n",
         {u"καλος", u"καλ"}},
        {"FORBIDDENWORD and ONLYINCOMPOUND stems give nothing",
         "FORBIDDENWORD !\nONLYINCOMPOUND C\nSFX A Y 1\nSFX A 0 s .\n",
         "3\nbad/!A\npart/CA\nok/A\n",
         {u"ok", u"oks"}},
        {"a continuation class adds one more suffix",
         "SFX A Y 1\nSFX A 0 ι/B .\nSFX B Y 1\nSFX B 0 α .\n",
         "1\nπαιδ/A\n",
         {u"παιδ", u"παιδι", u"παιδια"}},
        {"FLAG long: two characters a flag",
         "FLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\nSFX Ab Y 1\nSFX Ab 0 ed .\n",
         "1\nwalk/AaAb\n",
         {u"walk", u"walks", u"walked"}},
        {"FLAG num: numbers with commas",
         "FLAG num\nSFX 10 Y 1\nSFX 10 0 s .\nSFX 200 Y 1\nSFX 200 0 ed .\n",
         "1\nwalk/200,10\n",
         {u"walk", u"walks", u"walked"}},
        {"FLAG UTF-8: a flag is a character, not a byte",
         "FLAG UTF-8\nSFX λ Y 1\nSFX λ 0 s .\n",
         "1\nwalk/λ\n",
         {u"walk", u"walks"}},
        {"AF: the entry's flags by their line number",
         "AF 2\nAF A\nAF B\nSFX A Y 1\nSFX A 0 s .\nSFX B Y 1\nSFX B 0 ed .\n",
         "2\nwalk/2\njump/1\n",
         {u"walk", u"walked", u"jump", u"jumps"}},
        {"an escaped slash, morphology after a tab or a space, CR LF, comments",
         "# a comment\r\nSFX A Y 1 # groups may have comments\r\nSFX A 0 s . po:noun\r\n",
         "2\r\nand\\/or/A\tpo:conj\r\nrock st:rock\r\n",
         {u"and/or", u"and/ors", u"rock"}},
    };
    for (const auto& c : cases) {
        // The SET line has to come before the Greek text, since a file without one is read as
        // ISO8859-1. EXPECT lets the remaining cases run after a failure, and the name tells which
        // one it was.
        EXPECT_EQ(expand(std::string("SET UTF-8\n") + c.aff, c.dic), c.forms) << c.name;
    }
}

TEST_F(LexiconTest, ReadsTheEncodingOfTheSetLine) {
    const std::u16string aff = u"SET ISO8859-7\nSFX Α Y 1\nSFX Α ός ού .\n";
    const std::u16string dic = u"2\nουρανός/Α\nΆβα\n";
    const Lexicon greek = read(iso88597(aff), iso88597(dic));
    EXPECT_EQ(forms(greek), (std::vector<std::u16string>{u"ουρανός", u"ουρανού", u"Άβα"}));
    // Entries of the .dic are counted here, not forms: two stems gave the three words above.
    EXPECT_EQ(greek.stemCount, 2U);

    // The lone byte E9 is é in ISO8859-1 but malformed as UTF-8, so a right answer shows which
    // encoding was used.
    const Lexicon latin1 = read("SET ISO8859-1\n", "1\ncaf\xE9\n");
    EXPECT_EQ(forms(latin1), std::vector<std::u16string>{u"café"});
    // Without a SET line Hunspell takes ISO8859-1.
    EXPECT_EQ(forms(read("", "1\ncaf\xE9\n")), std::vector<std::u16string>{u"café"});
    // Other encodings go to ICU.
    EXPECT_EQ(forms(read("SET KOI8-R\n", "1\n\xCD\xC9\xD2\n")),
              std::vector<std::u16string>{u"мир"});
}

// The file must match the error's path exactly, while the saying only has to occur somewhere in
// its description.
struct ErrorCase {
    const char* name;
    std::string aff;
    std::string dic;
    std::string file; // the file the message names
    std::string saying;
};

// A line that breaks the format stops the read with the file and the line, rather than
// giving a lexicon that quietly lacks the rules after it.
TEST_F(LexiconTest, ABrokenLineIsReportedWithItsFileAndLine) {
    const std::vector<ErrorCase> cases = {
        {"a rule without its condition", "SET UTF-8\nSFX A Y 1\nSFX A 0 s\n", "1\na\n", "t.aff",
         "t.aff line 3:"},
        {"fewer rules than the count", "SET UTF-8\nSFX A Y 2\nSFX A 0 s .\nSFX B Y 1\n", "1\na\n",
         "t.aff", "t.aff line 4:"},
        {"the file ends inside a group", "SET UTF-8\nSFX A Y 2\nSFX A 0 s .\n", "1\na\n", "t.aff",
         "rule(s) short"},
        {"a group header without Y or N", "SET UTF-8\nSFX A X 1\n", "1\na\n", "t.aff",
         "t.aff line 2:"},
        {"an unclosed set", "SET UTF-8\nSFX A Y 1\nSFX A 0 s [ab\n", "1\na\n", "t.aff",
         "t.aff line 3: bad condition"},
        {"an unknown flag type", "FLAG wide\n", "1\na\n", "t.aff", "t.aff line 1:"},
        {"an unknown encoding", "SET NO-SUCH-PAGE\n", "1\na\n", "t.aff", "unknown encoding"},
        {"a long flag of odd length", "SET UTF-8\nFLAG long\n", "2\na/AA\nb/ABC\n", "t.dic",
         "t.dic line 3:"},
        {"a number flag that is not one", "SET UTF-8\nFLAG num\n", "1\na/1,x\n", "t.dic",
         "t.dic line 2:"},
        {"no count first", "SET UTF-8\n", "word\n", "t.dic", "t.dic line 1:"},
        {"not UTF-8", "SET UTF-8\n", "2\nfine\nbad\xFF\n", "t.dic", "t.dic line 3: not UTF-8"},
    };
    for (const auto& c : cases) {
        // The line after the read is reached only if nothing was thrown. It records a failure
        // without leaving the loop, so the other cases are still tried.
        try {
            read(c.aff, c.dic);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileError& error) {
            // A broken format has no system error of its own and is reported as EINVAL, apart from
            // ENOENT or EISDIR for a file that cannot be read.
            EXPECT_EQ(error.code(), EINVAL) << c.name;
            EXPECT_EQ(error.path(), m_dir.path() / c.file) << c.name;
            EXPECT_NE(error.description().find(c.saying), std::string::npos)
                << c.name << ": " << error.description();
        }
    }
}

TEST_F(LexiconTest, AFileThatCannotBeReadIsAFileError) {
    // The .aff must be good, so that the error can only come from the missing .dic.
    write("t.aff", "SET UTF-8\n");
    try {
        readHunspellLexicon(m_dir.path() / "t.aff", m_dir.path() / "missing.dic");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_EQ(error.path(), m_dir.path() / "missing.dic");
    }
    try {
        // Linux lets a folder be opened for reading and fails the read itself, so this reaches the
        // error path after the open.
        readHunspellLexicon(m_dir.path(), m_dir.path() / "t.aff");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EISDIR);
    }
    // A FIFO where the dictionary should be is refused at once, not waited on.
    const std::filesystem::path fifo = m_dir.path() / "fifo.dic";
    // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
    // without end, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        readHunspellLexicon(m_dir.path() / "t.aff", fifo);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EINVAL);
        EXPECT_EQ(error.path(), fifo);
    }
}

TEST_F(LexiconTest, PersonalWordsComeAfterTheDictionaryOnceAndExclusionsLeave) {
    Lexicon lexicon = read("SET UTF-8\n", "3\nένα\nδύο\nτρία\n");
    // As Enchant 2 reads its lists: CR LF taken off, "#" lines and lines not UTF-8 skipped.
    write("el_GR.dic", "#σχόλιο\nλεξάκι\r\nδύο\n\xFF\xFE\nνέα\n\n");
    // δύο is in the dictionary already and is not added again; the empty last line gives no word.
    // The new words go behind the old ones, so the dictionary's order stays.
    appendPersonalWords(lexicon, m_dir.path() / "el_GR.dic");
    EXPECT_EQ(forms(lexicon),
              (std::vector<std::u16string>{u"ένα", u"δύο", u"τρία", u"λεξάκι", u"νέα"}));

    write("el_GR.exc", "τρία\nλεξάκι\nάλλο\n");
    // An exclusion takes out words of either source, τρία from the dictionary and λεξάκι from the
    // personal list, and άλλο, which is in neither, changes nothing. The rest close up: νέα moves
    // from index 4 to 2.
    removeExcludedWords(lexicon, m_dir.path() / "el_GR.exc");
    EXPECT_EQ(forms(lexicon), (std::vector<std::u16string>{u"ένα", u"δύο", u"νέα"}));

    // A user who never added a word has no list.
    appendPersonalWords(lexicon, m_dir.path() / "none.dic");
    removeExcludedWords(lexicon, m_dir.path() / "none.exc");
    EXPECT_EQ(lexicon.size(), 3U);
}

TEST(PersonalWordFilesTest, EnchantsOwnFolderFirstThenTheConfigurationFolder) {
    UserFolders folders;
    folders.configHome = "/home/u/.config";
    std::map<std::string, std::string> environment;
    // Answers as getenv does, with null for a name that is not set, but from the map, so the real
    // environment plays no part. The map is captured by reference, and later assignments are seen.
    const auto lookup = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    auto files = personalWordFiles("el_GR", lookup, folders);
    EXPECT_EQ(files.words, "/home/u/.config/enchant/el_GR.dic");
    EXPECT_EQ(files.excluded, "/home/u/.config/enchant/el_GR.exc");
    // Set but empty counts as not set.
    environment["ENCHANT_CONFIG_DIR"] = "";
    EXPECT_EQ(personalWordFiles("el_GR", lookup, folders).words,
              "/home/u/.config/enchant/el_GR.dic");
    // The folder named here is used as it is, with no "enchant" added below it.
    environment["ENCHANT_CONFIG_DIR"] = "/opt/words";
    files = personalWordFiles("el_GR", lookup, folders);
    EXPECT_EQ(files.words, "/opt/words/el_GR.dic");
    EXPECT_EQ(files.excluded, "/opt/words/el_GR.exc");
}

TEST(InstalledGreekLexiconTest, HasTheFormsOfRealWords) {
    const std::filesystem::path aff = "/usr/share/hunspell/el_GR.aff";
    const std::filesystem::path dic = "/usr/share/hunspell/el_GR.dic";
    if (!std::filesystem::exists(aff) || !std::filesystem::exists(dic)) {
        std::printf("*** NOT CHECKED: hunspell-el is not installed ***\n");
        GTEST_SKIP();
    }
    const Lexicon lexicon = readHunspellLexicon(aff, dic);
    // The set holds views and not copies, so the lexicon must stay alive and unchanged while the
    // set is in use.
    std::unordered_set<std::u16string_view> words;
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        words.insert(lexicon[i]);
    }
    // A set drops duplicates, so equal sizes mean that no form occurs twice.
    EXPECT_EQ(words.size(), lexicon.size()) << "a form kept twice";
    // πότε and ποτέ, or γέρος and γερός, differ only in the place of the accent, and both of each
    // pair must be there.
    for (const std::u16string_view word :
         {u"καλημέρα", u"θάλασσα", u"χρόνια", u"πολλά", u"παραγωγή", u"δεδομένων", u"Γιώργος",
          u"πότε", u"ποτέ", u"γέρος", u"γερός"}) {
        EXPECT_EQ(words.count(word), 1U) << toUtf8(word);
    }
    // The .dic has the name with its capital only, and no word without its accent.
    EXPECT_EQ(words.count(u"γιώργος"), 0U);
    EXPECT_EQ(words.count(u"καλιμερα"), 0U);
    EXPECT_EQ(words.count(u"καλημερα"), 0U);
    // A lower bound on the entries, to notice a dictionary read only in part, which could still
    // hold the words above.
    EXPECT_GT(lexicon.stemCount, 800000U);
}

} // namespace
} // namespace l2h::spell
