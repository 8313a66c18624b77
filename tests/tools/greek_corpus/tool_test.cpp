// The l2h_greek_corpus program on the files of packages (a dpkg database of its own in a
// temporary folder): each catalogue's words land in exactly the half its name picks, files no
// package lists change nothing, each other kind of text counts as the tool's policy says, the
// lists have their formats, and no packages give empty lists.
#include "tests/support/temp_dir.h"
#include "tests/tools/greek_corpus/mo_writer.h"
#include "tests/tools/greek_corpus/source_writers.h"
#include "tools/greek_corpus/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace l2h::corpus {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> columnOf(const std::string& text, int column) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        out.push_back(column == 0 ? line.substr(0, tab) : line.substr(tab + 1));
    }
    return out;
}

// Runs the program; its standard error lands in `errors` when one is given.
int run(const std::string& arguments, const std::filesystem::path& errors = {}) {
    std::string command = std::string(L2H_GREEK_CORPUS) + " " + arguments + " >/dev/null";
    if (!errors.empty()) {
        command += " 2>" + errors.string();
    }
    return std::system(command.c_str());
}

// The words and their counts of a frequency list, without the pairs.
std::map<std::string, std::string> countsOf(const std::string& list) {
    std::map<std::string, std::string> counts;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (line.substr(0, tab).find(' ') == std::string::npos) {
            counts[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    return counts;
}

// A Greek word of its own for catalogue i: "λεξη" and i's digits as letters.
std::string wordOf(int i) {
    static const char* const digits[] = {"α", "β", "γ", "δ", "ζ", "θ", "κ", "λ", "μ", "ν"};
    std::string word = "λεξη";
    for (const char c : std::to_string(i)) {
        word += digits[c - '0'];
    }
    return word;
}

// Catalogues of 24 families, each with a word of its own, owned by two packages (one listed
// as dpkg lists a package of several architectures).
class GreekCorpusPackages : public ::testing::Test {
protected:
    GreekCorpusPackages() {
        std::filesystem::create_directories(m_catalogues);
        std::vector<std::filesystem::path> first, second;
        for (int i = 0; i < 24; ++i) {
            // A family of its own for each file: "domainc.mo", "domainbe.mo".
            std::string name = "domain";
            for (const char c : std::to_string(i)) {
                name += static_cast<char>('a' + (c - '0'));
            }
            name += ".mo";
            const std::string shared = "Κοινή λέξη"; // in every file, so in both halves
            std::ofstream(m_catalogues / name, std::ios::binary)
                << writeMo({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                            {"a", "%s " + wordOf(i) + " &" + shared + " <b>τέλος</b>"}},
                           i % 2 == 1);
            (inFrequencyHalf(name) ? m_frequencyWords : m_evaluationWords).insert(wordOf(i));
            (i < 12 ? first : second).push_back(m_catalogues / name);
        }
        writeDpkgList(m_info, "first-texts", first);
        writeDpkgList(m_info, "second-texts:amd64", second);
    }

    std::string arguments() const {
        return "--dpkg-info " + m_info.string() + " --package first-texts --package second-texts";
    }

    test::TempDir m_dir;
    const std::filesystem::path m_info = m_dir.path() / "info";
    const std::filesystem::path m_catalogues = m_dir.path() / "usr/share/locale/el/LC_MESSAGES";
    std::set<std::string> m_frequencyWords, m_evaluationWords;
};

TEST_F(GreekCorpusPackages, PutsEachCatalogueInOneHalf) {
    ASSERT_FALSE(m_frequencyWords.empty());
    ASSERT_FALSE(m_evaluationWords.empty());
    const auto frequency = m_dir.path() / "out" / "words.tsv";
    const auto evaluation = m_dir.path() / "out" / "eval.tsv";
    ASSERT_EQ(run(arguments() + " --frequency " + frequency.string() + " --evaluation " +
                  evaluation.string() + " --seed 9 --phrases 5"),
              0);

    // The words, then the pairs of words that follow one another twice or more.
    std::string frequencyText = readFile(frequency);
    const std::size_t pairsAt = frequencyText.find("κοινή λέξη\t");
    ASSERT_NE(pairsAt, std::string::npos);
    const std::string pairText = frequencyText.substr(pairsAt);
    frequencyText.resize(pairsAt);
    // Markup ends a run of words: λέξη and τέλος are no pair.
    EXPECT_EQ(pairText, "κοινή λέξη\t" + std::to_string(m_frequencyWords.size()) + "\n");
    const auto counted = columnOf(frequencyText, 0);
    const auto counts = columnOf(frequencyText, 1);
    // The shared words first, most frequent first, then the single ones by their spelling.
    ASSERT_GE(counted.size(), 3u);
    EXPECT_EQ(std::set<std::string>(counted.begin(), counted.begin() + 3),
              (std::set<std::string>{"κοινή", "λέξη", "τέλος"}));
    EXPECT_EQ(counts[0], std::to_string(m_frequencyWords.size()));
    EXPECT_EQ(std::set<std::string>(counted.begin() + 3, counted.end()), m_frequencyWords);
    EXPECT_TRUE(std::is_sorted(counted.begin() + 3, counted.end()));

    std::set<std::string> evaluated;
    std::size_t phrases = 0;
    const std::string evaluationText = readFile(evaluation);
    const auto evaluationGreek = columnOf(evaluationText, 0);
    const auto evaluationRest = columnOf(evaluationText, 1);
    for (std::size_t i = 0; i < evaluationGreek.size(); ++i) {
        const std::string& greek = evaluationGreek[i];
        if (greek.find(' ') != std::string::npos) {
            ++phrases;
            EXPECT_EQ(evaluationRest[i].find('\t'), std::string::npos) << "a phrase has no count";
        } else if (greek.starts_with("λεξη") && greek != "λεξη") {
            evaluated.insert(greek);
            // Its Greeklish, then how often its half uses it: once, in its own catalogue.
            EXPECT_TRUE(evaluationRest[i].ends_with("\t1")) << evaluationRest[i];
        }
    }
    EXPECT_EQ(evaluated, m_evaluationWords);
    EXPECT_EQ(phrases, 5u);

    // The same seed, the same file.
    const auto again = m_dir.path() / "again.tsv";
    ASSERT_EQ(run(arguments() + " --evaluation " + again.string() + " --seed 9 --phrases 5"), 0);
    EXPECT_EQ(readFile(again), readFile(evaluation));
}

TEST_F(GreekCorpusPackages, CountsOnlyTheFilesOfThePackagesNamed) {
    const auto words = m_dir.path() / "words.tsv";
    const auto evaluation = m_dir.path() / "eval.tsv";
    const std::string outputs =
        " --frequency " + words.string() + " --evaluation " + evaluation.string();
    ASSERT_EQ(run(arguments() + outputs), 0);
    const std::string before = readFile(words), beforeEvaluation = readFile(evaluation);
    ASSERT_NE(before, "");
    ASSERT_NE(beforeEvaluation, "");

    // Catalogues of both halves that no package named owns, in the same folder, one of them
    // another package's; and a package named that is not installed.
    for (const char* name : {"stray.mo", "other.mo", "xtra.mo", "zeta.mo"}) {
        std::ofstream(m_catalogues / name, std::ios::binary) << writeMo(
            {{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"b", "ξένη λέξη ξένη λέξη"}},
            false);
    }
    writeDpkgList(m_info, "undeclared", {m_catalogues / "other.mo"});
    const auto errors = m_dir.path() / "errors.txt";
    ASSERT_EQ(run(arguments() + " --package not-installed" + outputs, errors), 0);
    EXPECT_EQ(readFile(words), before);
    EXPECT_EQ(readFile(evaluation), beforeEvaluation);
    EXPECT_NE(readFile(errors).find("warning: the package not-installed is not installed"),
              std::string::npos)
        << readFile(errors);
}

TEST(GreekCorpusTool, CountsTheWordsOfHtmlPagesForTheFrequenciesOnly) {
    test::TempDir dir;
    const auto pages = dir.path() / "help" / "el";
    const auto index =
        dir.write("help/el/index.html", "<html><head><title>Βοήθεια</title><script>var x = 'κρυφό';"
                                        "</script></head><body><p>Η βοήθεια &amp; η <b>λέξη</b></p>"
                                        "<!-- σχόλιο --></body></html>");
    const auto page = dir.write("help/el/text/shared/page.html",
                                "<body><header>Βοήθεια</header><div id=\"DisplayArea\" "
                                "class=\"x\"><p>λέξη &#955;&#x3AD;&#958;&#951; ΚΕΦΑΛΑΙΑ</p>"
                                "</div></body>");
    const auto notes = dir.write("help/el/notes.txt", "άλλη λέξη");
    dir.write("help/el/unlisted.html", "<p>άλλη λέξη</p>");
    const auto german = dir.write("help/de/index.html", "<p>άλλη λέξη</p>");
    writeDpkgList(dir.path() / "info", "help", {index, page, notes, german});
    const auto frequency = dir.path() / "words.tsv";
    const auto evaluation = dir.path() / "eval.tsv";
    ASSERT_EQ(run("--dpkg-info " + (dir.path() / "info").string() + " --package help" +
                  " --frequency " + frequency.string() + " --evaluation " + evaluation.string()),
              0);
    // The pages' words, their references decoded, with neither script, comment, the header
    // a help page repeats, capitals, nor other files.
    const std::string expected = "λέξη\t3\nβοήθεια\t2\nη\t2\nβοήθεια η\t2\n";
    EXPECT_EQ(readFile(frequency), expected);
    EXPECT_EQ(readFile(evaluation), "");
}

TEST(GreekCorpusTool, WeighsListsAndDictionariesBelowRunningText) {
    test::TempDir dir;
    // Running text: καλά three times in one message.
    const auto catalogue = dir.write(
        "usr/lib/office/el/LC_MESSAGES/office.mo",
        writeMo({{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"a", "καλά, καλά, καλά νησί"}},
                false));
    // Into Greek: a word for each entry that has it, once however often the entry does.
    const auto into = writeDictd({{"good", "good /ɡʊd/\nκαλός, καλά\n"},
                                  {"well", "well\nκαλά, καλά\n"},
                                  {"island", "island\nνησί\n"},
                                  {"Laos", "Laos\nΛάος\n"}});
    // From Greek: each word once, whatever its entries.
    const auto from =
        writeDictd({{"λαός", "λαός /laˈos/ <n>\npeople\n"}, {"λαού", "λαού\nτου λαός λαός\n"}});
    const auto intoDict = dir.write("dictd/freedict-eng-ell.dict.dz", gzip(into.dict));
    dir.write("dictd/freedict-eng-ell.index", into.index);
    const auto fromDict = dir.write("dictd/freedict-ell-eng.dict.dz", gzip(from.dict));
    dir.write("dictd/freedict-ell-eng.index", from.index);
    // A word list: each word once, lower-cased, capitals alone left out.
    const auto words = dir.write("tessdata/ell.traineddata",
                                 writeTraineddata({"λαός", "Σταμάτα", "ΛΑΟΣ", "νησί"}));
    writeDpkgList(dir.path() / "info", "texts", {catalogue, intoDict, fromDict, words});
    const auto frequency = dir.path() / "words.tsv";
    ASSERT_EQ(run("--dpkg-info " + (dir.path() / "info").string() + " --package texts" +
                  " --frequency " + frequency.string()),
              0);
    const std::map<std::string, std::string> expected = {
        {"καλά", "5"}, // 3 in the text, in 2 entries of the dictionary into Greek
        {"νησί", "3"}, // the text, the dictionary into Greek, the word list
        {"λαός", "2"}, // the dictionary from Greek and the word list
        {"καλός", "1"}, {"σταμάτα", "1"}, {"λαού", "1"}, {"του", "1"},
    };
    const std::string list = readFile(frequency);
    EXPECT_EQ(countsOf(list), expected) << list;
    // The dictionaries' own entry (ελληνικά, λέξη) and the pairs of lists are not counted.
    EXPECT_EQ(list.find(' '), std::string::npos) << list;
}

TEST(GreekCorpusTool, CountsTheLocaleDatasNamesOnceForTheFrequenciesOnly) {
    test::TempDir dir;
    const auto frequency = dir.path() / "words.tsv";
    const auto evaluation = dir.path() / "eval.tsv";
    ASSERT_EQ(run("--frequency-locale el --frequency " + frequency.string() + " --evaluation " +
                  evaluation.string()),
              0);
    const std::string words = readFile(frequency);
    for (const char* word : {"\nκυριακή\t1\n", "\nελληνικά\t1\n", "\nιουλ\t1\n"}) {
        EXPECT_NE(words.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(words.find("\t2\n"), std::string::npos);
    EXPECT_EQ(readFile(evaluation), "");
}

// The everyday list lifts its words to a least count by their place, never lowers one, and
// takes a word listed twice at its first place; comments and blank lines are no words.
TEST(GreekCorpusTool, LiftsTheEverydayWordsByTheirPlace) {
    test::TempDir dir;
    const auto frequency = dir.path() / "words.tsv";
    const auto list = dir.path() / "everyday.txt";
    {
        std::ofstream out(list, std::ios::binary);
        out << "# the commonest first\nτι\n\nέχω\nτι\nκυριακή\n";
    }
    ASSERT_EQ(run("--frequency-locale el --everyday " + list.string() + " --frequency " +
                  frequency.string()),
              0);
    const auto counts = countsOf(readFile(frequency));
    EXPECT_EQ(counts.at("τι"), "20000");      // 200000 / (0 + 10)
    EXPECT_EQ(counts.at("έχω"), "18181");     // 200000 / (1 + 10)
    EXPECT_EQ(counts.at("κυριακή"), "16666"); // place 2: the second τι takes none
    EXPECT_EQ(counts.count("# the commonest first"), 0U);
    EXPECT_NE(run("--everyday " + (dir.path() / "missing.txt").string() + " --frequency " +
                  frequency.string()),
              0)
        << "a list that cannot be read is an error";
}

TEST(GreekCorpusTool, WritesEmptyListsWithoutPackages) {
    test::TempDir dir;
    const auto frequency = dir.path() / "words.tsv";
    const auto errors = dir.path() / "errors.txt";
    ASSERT_EQ(run("--dpkg-info " + (dir.path() / "missing").string() +
                      " --package libreoffice-l10n-el --frequency " + frequency.string(),
                  errors),
              0);
    ASSERT_TRUE(std::filesystem::exists(frequency));
    EXPECT_EQ(std::filesystem::file_size(frequency), 0u);
    EXPECT_NE(readFile(errors).find("libreoffice-l10n-el"), std::string::npos);
    EXPECT_NE(run("--package x"), 0) << "no output file is a usage error";
}

} // namespace
} // namespace l2h::corpus
