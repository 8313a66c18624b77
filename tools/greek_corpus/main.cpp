// greek_corpus: the Greek word frequencies and the Greeklish evaluation set, from the Greek
// text of the Debian packages it is given and from nothing else.
//
//   l2h_greek_corpus [--dpkg-info DIR] --package NAME [--package NAME]...
//                    [--frequency-locale LANG] [--everyday FILE] [--frequency FILE]
//                    [--evaluation FILE]
//                    [--seed N] [--phrases N]
//
// The files of each package are those dpkg lists for it in DIR (/var/lib/dpkg/info), so a file
// that no named package owns, even in the same folder, changes nothing; a package that is not
// installed is warned about and its text is missing. What a file holds goes by its path
// (sources.h). The system's catalogues (locale/el/LC_MESSAGES/*.mo) are split by file name:
// one half counts for --frequency ("word TAB count", most frequent first, then "word word TAB
// count" for the words that follow one another twice or more in running text), the other gives
// --evaluation ("greek TAB greeklish TAB count" for every distinct word of two letters or more,
// with how often its half uses it, then "greek TAB greeklish" for N phrases of 2-4 words from one
// message). Everything else counts for the frequencies only: another program's catalogues
// (LibreOffice's), Greek help pages, dictionaries, Tesseract's word list, and the names ICU's
// locale data gives in --frequency-locale's language. Without any input the files are empty and
// the build goes on.
//
// How much each source counts. Running text (messages, help pages) counts each time a word is
// used. The other sources are lists, not text: they rank the everyday words that software
// seldom writes (λαός, νησί, μάτια) above rarer words of the same Greeklish spelling, and they
// add little, so that a word the text uses often keeps its lead:
// - a word among ICU's names, in Tesseract's word list (the commonest words of Greek web text)
//   or in a dictionary from Greek (headwords and glosses) counts 1, once for each source;
// - a word in a dictionary into Greek counts 1 for each entry it translates: the commonest
//   words translate the most foreign words and phrases (πολύ, καλά).
// A dictionary's words written with a capital are names (Λάος) and do not count; pairs of
// words come from running text alone.
// - the project's own list of the commonest everyday words (--everyday, most used first) lifts
//   each of them to at least kEverydayScale / (its place + 10): what everyday Greek uses most
//   (τι, μου, έχω, παιδιά) outranks what messages use most (τη, μη, έξω, πεδία) among words of
//   one spelling, while a word messages use more still keeps its count.
#include "tools/greek_corpus/corpus.h"
#include "tools/greek_corpus/greeklish.h"
#include "tools/greek_corpus/sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace l2h::corpus;

namespace {

struct Half {
    std::size_t files = 0;
    std::size_t tokens = 0;
    std::map<std::string, std::size_t> counts;
    std::map<std::string, std::size_t> pairs;      // "first second": how often the one follows
    std::vector<std::vector<std::string>> phrases; // runs of two words or more, in order
};

std::size_t letterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

bool writeFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "greek_corpus: cannot write " << path << "\n";
        return false;
    }
    return true;
}

// Pairs seen once say little and would be most of the list.
constexpr std::size_t kLeastPairCount = 2;

void countPairs(Half& half, const std::vector<std::vector<std::string>>& phrases) {
    for (const auto& phrase : phrases) {
        for (std::size_t i = 1; i < phrase.size(); ++i) {
            ++half.pairs[phrase[i - 1] + ' ' + phrase[i]];
        }
    }
}

std::string frequencyList(const Half& half) {
    std::string out;
    const auto write = [&out](const std::map<std::string, std::size_t>& counts, std::size_t least) {
        std::vector<std::pair<std::string, std::size_t>> rows;
        for (const auto& row : counts) {
            if (row.second >= least) {
                rows.push_back(row);
            }
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [word, count] : rows) {
            out += word;
            out += '\t';
            out += std::to_string(count);
            out += '\n';
        }
    };
    write(half.counts, 1);
    write(half.pairs, kLeastPairCount);
    return out;
}

std::string evaluationSet(const Half& half, std::uint64_t seed, std::size_t phraseCount,
                          std::size_t& wordLines, std::size_t& phraseLines) {
    GreeklishGenerator generator(seed);
    std::string out;
    wordLines = 0;
    for (const auto& [word, count] : half.counts) {
        if (letterCount(word) < 2) {
            continue;
        }
        out += word;
        out += '\t';
        out += generator.spell(word);
        out += '\t';
        out += std::to_string(count);
        out += '\n';
        ++wordLines;
    }
    std::set<std::string> seen;
    phraseLines = 0;
    // Bounded, so that a small catalogue with few distinct phrases cannot loop for ever.
    for (std::size_t attempt = 0;
         phraseLines < phraseCount && !half.phrases.empty() && attempt < phraseCount * 50;
         ++attempt) {
        const auto& words = half.phrases[generator.below(half.phrases.size())];
        const std::size_t length =
            std::min<std::size_t>(2 + generator.below(3), words.size()); // 2-4 words
        const std::size_t start = generator.below(words.size() - length + 1);
        std::string greek = words[start];
        for (std::size_t i = start + 1; i < start + length; ++i) {
            greek += ' ';
            greek += words[i];
        }
        if (!seen.insert(greek).second) {
            continue;
        }
        std::string latin = generator.spell(words[start]);
        for (std::size_t i = start + 1; i < start + length; ++i) {
            latin += ' ';
            latin += generator.spell(words[i]);
        }
        out += greek + '\t' + latin + '\n';
        ++phraseLines;
    }
    return out;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return bytes;
}

// Counts a list's words once each: a list is no text, so a word it repeats counts no more.
void countList(Half& half, const std::vector<std::string>& words) {
    const std::set<std::string> distinct(words.begin(), words.end());
    half.tokens += distinct.size();
    for (const auto& word : distinct) {
        ++half.counts[word];
    }
}

// A dictionary from Greek counts each of its words once; one into Greek counts a word once for
// each entry that has it.
void countDictionary(Half& half, const fs::path& file, SourceKind kind) {
    std::string reason;
    const auto packed = readFile(file);
    const fs::path indexPath =
        file.parent_path() /
        (file.filename().string().substr(0, file.filename().string().size() -
                                                std::string(".dict.dz").size()) +
         ".index");
    const auto index = readFile(indexPath);
    const auto dict = packed ? gunzip(*packed, reason) : std::nullopt;
    if (!dict || !index) {
        std::cerr << "greek_corpus: skipping " << file << ": "
                  << (!index ? "no index " + indexPath.string() : reason) << "\n";
        return;
    }
    std::vector<std::string> all;
    for (const auto entry : dictEntries(*index, *dict)) {
        const auto words = dictionaryWords(entry);
        if (kind == SourceKind::GreekTranslations) {
            const std::set<std::string> distinct(words.begin(), words.end());
            half.tokens += distinct.size();
            for (const auto& word : distinct) {
                ++half.counts[word];
            }
        } else {
            all.insert(all.end(), words.begin(), words.end());
        }
    }
    countList(half, all);
    ++half.files;
}

void countCatalogue(Half& half, const Catalogue& catalogue) {
    ++half.files;
    for (const auto& text : catalogue.texts) {
        const auto words = messageWords(text);
        half.tokens += words.size();
        for (const auto& word : words) {
            ++half.counts[word];
        }
        auto phrases = messagePhrases(text);
        countPairs(half, phrases);
        for (auto& phrase : phrases) {
            if (phrase.size() >= 2) {
                half.phrases.push_back(std::move(phrase));
            }
        }
    }
}

// The count the word in place `place` (from 0) of the everyday list is lifted to.
constexpr std::size_t kEverydayScale = 200000;

// Lifts the words of the everyday list (one a line, most used first; # starts a comment) to
// their least counts; returns how many words it holds.
std::size_t liftEveryday(Half& half, const std::string& list) {
    std::istringstream lines(list);
    std::string line;
    std::set<std::string> seen;
    std::size_t place = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || !seen.insert(line).second) {
            continue;
        }
        std::size_t& count = half.counts[line];
        count = std::max(count, kEverydayScale / (place + 10));
        ++place;
    }
    return place;
}

int usage() {
    std::cerr
        << "usage: l2h_greek_corpus [--dpkg-info DIR] --package NAME [--package NAME]... "
           "[--frequency-locale LANG] [--everyday FILE] [--frequency FILE] [--evaluation FILE] "
           "[--seed N] "
           "[--phrases N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path dpkgInfo = "/var/lib/dpkg/info";
    fs::path frequencyPath, evaluationPath;
    std::vector<std::string> packages;
    std::string frequencyLocale;
    fs::path everydayPath;
    std::uint64_t seed = 1;
    std::size_t phraseCount = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        try {
            if (option == "--dpkg-info") {
                dpkgInfo = value;
            } else if (option == "--package") {
                packages.push_back(value);
            } else if (option == "--frequency-locale") {
                frequencyLocale = value;
            } else if (option == "--everyday") {
                everydayPath = value;
            } else if (option == "--frequency") {
                frequencyPath = value;
            } else if (option == "--evaluation") {
                evaluationPath = value;
            } else if (option == "--seed") {
                seed = std::stoull(value);
            } else if (option == "--phrases") {
                phraseCount = std::stoull(value);
            } else {
                return usage();
            }
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (frequencyPath.empty() && evaluationPath.empty()) {
        return usage();
    }

    // Every file of the packages once, in the order of their paths, whichever package names
    // it: the phrases of the evaluation set are drawn in this order.
    std::map<SourceKind, std::vector<fs::path>> inputs;
    std::vector<fs::path> all;
    for (const auto& package : packages) {
        const auto files = packageFiles(dpkgInfo, package);
        if (!files) {
            std::cerr << "greek_corpus: warning: the package " << package
                      << " is not installed (no list in " << dpkgInfo.string()
                      << "): its Greek text is missing from the word lists\n";
            continue;
        }
        all.insert(all.end(), files->begin(), files->end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (const auto& file : all) {
        if (const SourceKind kind = sourceKind(file); kind != SourceKind::None) {
            inputs[kind].push_back(file);
        }
    }

    Half frequency, evaluation;
    std::size_t catalogues = 0, extraCatalogues = 0;
    for (const SourceKind kind : {SourceKind::Catalogue, SourceKind::FrequencyCatalogue}) {
        for (const auto& file : inputs[kind]) {
            const auto bytes = readFile(file);
            std::string reason = "cannot read it";
            const auto catalogue = bytes ? parseMo(*bytes, reason) : std::nullopt;
            if (!catalogue) {
                std::cerr << "greek_corpus: skipping " << file << ": " << reason << "\n";
                continue;
            }
            const bool split = kind == SourceKind::Catalogue;
            ++(split ? catalogues : extraCatalogues);
            countCatalogue(!split || inFrequencyHalf(file.filename().string()) ? frequency
                                                                               : evaluation,
                           *catalogue);
        }
    }

    for (const auto& page : inputs[SourceKind::Page]) {
        const auto bytes = readFile(page);
        if (!bytes) {
            std::cerr << "greek_corpus: skipping " << page << ": cannot read it\n";
            continue;
        }
        const std::string text = htmlText(*bytes);
        const auto words = greekWords(text);
        countPairs(frequency, messagePhrases(text));
        ++frequency.files;
        frequency.tokens += words.size();
        for (const auto& word : words) {
            ++frequency.counts[word];
        }
    }

    for (const SourceKind kind : {SourceKind::GreekHeadwords, SourceKind::GreekTranslations}) {
        for (const auto& file : inputs[kind]) {
            countDictionary(frequency, file, kind);
        }
    }

    for (const auto& file : inputs[SourceKind::WordList]) {
        const auto bytes = readFile(file);
        std::string reason = "cannot read it";
        const auto listed = bytes ? tesseractWords(*bytes, reason) : std::vector<std::string>{};
        if (listed.empty()) {
            std::cerr << "greek_corpus: skipping " << file << ": " << reason << "\n";
            continue;
        }
        std::vector<std::string> words;
        for (const auto& entry : listed) {
            for (auto& word : greekWords(entry)) {
                words.push_back(std::move(word));
            }
        }
        countList(frequency, words);
        ++frequency.files;
    }

    std::size_t names = 0;
    if (!frequencyLocale.empty()) {
        std::vector<std::string> words;
        for (const auto& name : localeNames(frequencyLocale.c_str())) {
            ++names;
            for (auto& word : greekWords(name)) {
                words.push_back(std::move(word));
            }
        }
        countList(frequency, words);
    }

    std::size_t everyday = 0;
    if (!everydayPath.empty()) {
        const auto bytes = readFile(everydayPath);
        if (!bytes) {
            std::cerr << "greek_corpus: cannot read " << everydayPath << "\n";
            return 1;
        }
        everyday = liftEveryday(frequency, *bytes);
    }

    std::cout << "greek_corpus: " << packages.size() << " packages; " << catalogues
              << " catalogues split, " << extraCatalogues << " more catalogues, "
              << inputs[SourceKind::Page].size() << " pages, "
              << inputs[SourceKind::GreekHeadwords].size() +
                     inputs[SourceKind::GreekTranslations].size()
              << " dictionaries, " << inputs[SourceKind::WordList].size() << " word lists, "
              << names << " names of ICU's locale data, " << everyday << " everyday words\n"
              << "  frequency half:  " << frequency.files << " files, " << frequency.tokens
              << " tokens, " << frequency.counts.size() << " distinct words\n"
              << "  evaluation half: " << evaluation.files << " files, " << evaluation.tokens
              << " tokens, " << evaluation.counts.size() << " distinct words\n";
    bool ok = true;
    if (!frequencyPath.empty()) {
        ok = writeFile(frequencyPath, frequencyList(frequency)) && ok;
    }
    if (!evaluationPath.empty()) {
        std::size_t wordLines = 0, phraseLines = 0;
        ok = writeFile(evaluationPath,
                       evaluationSet(evaluation, seed, phraseCount, wordLines, phraseLines)) &&
             ok;
        std::cout << "  evaluation set:  " << wordLines << " words, " << phraseLines
                  << " phrases (seed " << seed << ")\n";
    }
    return ok ? 0 : 1;
}
