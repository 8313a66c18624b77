// The l2h_greek_corpus program on a folder of catalogues: each file's words land in exactly
// the half its name picks, the lists have their formats, and no folder gives empty lists.
#include "tests/support/temp_dir.h"
#include "tests/tools/greek_corpus/mo_writer.h"
#include "tools/greek_corpus/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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

int run(const std::string& arguments) {
    const std::string command = std::string(L2H_GREEK_CORPUS) + " " + arguments + " >/dev/null";
    return std::system(command.c_str());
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

TEST(GreekCorpusTool, PutsEachCatalogueInOneHalf) {
    test::TempDir dir;
    const auto catalogues = dir.path() / "el";
    std::filesystem::create_directories(catalogues);
    std::set<std::string> frequencyWords, evaluationWords;
    for (int i = 0; i < 24; ++i) {
        // A family of its own for each file: "domainc.mo", "domainbe.mo".
        std::string name = "domain";
        for (const char c : std::to_string(i)) {
            name += static_cast<char>('a' + (c - '0'));
        }
        name += ".mo";
        const std::string shared = "Κοινή λέξη"; // in every file, so in both halves
        std::ofstream(catalogues / name, std::ios::binary)
            << writeMo({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                        {"a", "%s " + wordOf(i) + " &" + shared + " <b>τέλος</b>"}},
                       i % 2 == 1);
        (inFrequencyHalf(name) ? frequencyWords : evaluationWords).insert(wordOf(i));
    }
    ASSERT_FALSE(frequencyWords.empty());
    ASSERT_FALSE(evaluationWords.empty());

    const auto frequency = dir.path() / "out" / "words.tsv";
    const auto evaluation = dir.path() / "out" / "eval.tsv";
    ASSERT_EQ(run("--catalogues " + catalogues.string() + " --frequency " + frequency.string() +
                  " --evaluation " + evaluation.string() + " --seed 9 --phrases 5"),
              0);

    // The words, then the pairs of words that follow one another twice or more.
    std::string frequencyText = readFile(frequency);
    const std::size_t pairsAt = frequencyText.find("κοινή λέξη\t");
    ASSERT_NE(pairsAt, std::string::npos);
    const std::string pairText = frequencyText.substr(pairsAt);
    frequencyText.resize(pairsAt);
    // Markup ends a run of words: λέξη and τέλος are no pair.
    EXPECT_EQ(pairText, "κοινή λέξη\t" + std::to_string(frequencyWords.size()) + "\n");
    const auto counted = columnOf(frequencyText, 0);
    const auto counts = columnOf(frequencyText, 1);
    // The shared words first, most frequent first, then the single ones by their spelling.
    ASSERT_GE(counted.size(), 3u);
    EXPECT_EQ(std::set<std::string>(counted.begin(), counted.begin() + 3),
              (std::set<std::string>{"κοινή", "λέξη", "τέλος"}));
    EXPECT_EQ(counts[0], std::to_string(frequencyWords.size()));
    EXPECT_EQ(std::set<std::string>(counted.begin() + 3, counted.end()), frequencyWords);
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
    EXPECT_EQ(evaluated, evaluationWords);
    EXPECT_EQ(phrases, 5u);

    // The same seed, the same file.
    const auto again = dir.path() / "again.tsv";
    ASSERT_EQ(run("--catalogues " + catalogues.string() + " --evaluation " + again.string() +
                  " --seed 9 --phrases 5"),
              0);
    EXPECT_EQ(readFile(again), readFile(evaluation));
}

TEST(GreekCorpusTool, CountsTheWordsOfHtmlPagesForTheFrequenciesOnly) {
    test::TempDir dir;
    const auto pages = dir.path() / "help";
    std::filesystem::create_directories(pages / "text" / "shared");
    std::ofstream(pages / "index.html", std::ios::binary)
        << "<html><head><title>Βοήθεια</title><script>var x = 'κρυφό';</script></head>"
           "<body><p>Η βοήθεια &amp; η <b>λέξη</b></p><!-- σχόλιο --></body></html>";
    std::ofstream(pages / "text" / "shared" / "page.html", std::ios::binary)
        << "<body><header>Βοήθεια</header><div id=\"DisplayArea\" class=\"x\">"
           "<p>λέξη &#955;&#x3AD;&#958;&#951; ΚΕΦΑΛΑΙΑ</p></div></body>";
    std::ofstream(pages / "notes.txt", std::ios::binary) << "άλλη λέξη";
    const auto frequency = dir.path() / "words.tsv";
    const auto evaluation = dir.path() / "eval.tsv";
    ASSERT_EQ(run("--catalogues " + (dir.path() / "none").string() + " --frequency-html " +
                  pages.string() + " --frequency " + frequency.string() + " --evaluation " +
                  evaluation.string()),
              0);
    // The pages' words, their references decoded, with neither script, comment, the header
    // a help page repeats, capitals, nor other files.
    const std::string expected = "λέξη\t3\nβοήθεια\t2\nη\t2\nβοήθεια η\t2\n";
    EXPECT_EQ(readFile(frequency), expected);
    EXPECT_EQ(readFile(evaluation), "");
}

TEST(GreekCorpusTool, CountsTheLocaleDatasNamesForTheFrequenciesOnly) {
    test::TempDir dir;
    const auto frequency = dir.path() / "words.tsv";
    const auto evaluation = dir.path() / "eval.tsv";
    ASSERT_EQ(run("--catalogues " + (dir.path() / "none").string() + " --frequency-locale el" +
                  " --frequency " + frequency.string() + " --evaluation " + evaluation.string()),
              0);
    const std::string words = readFile(frequency);
    for (const char* word : {"\nκυριακή\t", "\nελληνικά\t", "\nιουλ\t"}) {
        EXPECT_NE(words.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(readFile(evaluation), "");
}

TEST(GreekCorpusTool, WritesEmptyListsWithoutCatalogues) {
    test::TempDir dir;
    const auto frequency = dir.path() / "words.tsv";
    ASSERT_EQ(run("--catalogues " + (dir.path() / "missing").string() + " --frequency " +
                  frequency.string()),
              0);
    ASSERT_TRUE(std::filesystem::exists(frequency));
    EXPECT_EQ(std::filesystem::file_size(frequency), 0u);
}

} // namespace
} // namespace l2h::corpus
