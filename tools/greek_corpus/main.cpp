// greek_corpus: the Greek word frequencies and the Greeklish evaluation set, from the Greek
// gettext catalogues of the system.
//
//   l2h_greek_corpus --catalogues DIR [--frequency-only DIR]... [--frequency-html DIR]...
//                    [--frequency-locale LANG] [--frequency FILE] [--evaluation FILE]
//                    [--seed N] [--phrases N]
//
// The catalogues (*.mo) are split by file name: one half counts the words of --frequency
// ("word TAB count", most frequent first, then "word word TAB count" for the words that follow
// one another twice or more), the other gives --evaluation ("greek TAB
// greeklish TAB count" for every distinct word of two letters or more, with how often its
// half uses it, then "greek TAB greeklish" for N phrases of 2-4 words from one message). The
// catalogues of each --frequency-only folder (another program's, as LibreOffice's Greek
// translation) count for the frequencies only, all of them: text the evaluation never sees. So do
// the HTML pages (*.html, *.xhtml) anywhere under each --frequency-html folder, as LibreOffice's
// Greek help: running text of many more words. And so do the names ICU's locale data gives in
// --frequency-locale's language (languages, countries, scripts, months ...). A missing or empty
// folder gives empty files and a message, never a failure, so that a build on a system without the
// Greek catalogues still goes through.
#include "tools/greek_corpus/corpus.h"
#include "tools/greek_corpus/greeklish.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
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

int usage() {
    std::cerr << "usage: l2h_greek_corpus --catalogues DIR [--frequency-only DIR]... "
                 "[--frequency-html DIR]... [--frequency-locale LANG] [--frequency FILE] "
                 "[--evaluation FILE] [--seed N] [--phrases N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path catalogues, frequencyPath, evaluationPath;
    std::vector<fs::path> frequencyOnly;
    std::vector<fs::path> frequencyHtml;
    std::string frequencyLocale;
    std::uint64_t seed = 1;
    std::size_t phraseCount = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        try {
            if (option == "--catalogues") {
                catalogues = value;
            } else if (option == "--frequency-only") {
                frequencyOnly.emplace_back(value);
            } else if (option == "--frequency-html") {
                frequencyHtml.emplace_back(value);
            } else if (option == "--frequency-locale") {
                frequencyLocale = value;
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
    if (catalogues.empty() || (frequencyPath.empty() && evaluationPath.empty())) {
        return usage();
    }

    const auto catalogueFiles = [](const fs::path& folder) {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == ".mo") {
                found.push_back(it->path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<fs::path> files = catalogueFiles(catalogues);
    std::vector<fs::path> extraFiles;
    for (const auto& folder : frequencyOnly) {
        const auto found = catalogueFiles(folder);
        if (found.empty()) {
            std::cout << "greek_corpus: no catalogues in " << folder.string() << "\n";
        }
        extraFiles.insert(extraFiles.end(), found.begin(), found.end());
    }
    if (files.empty()) {
        std::cout << "greek_corpus: no Greek message catalogues (*.mo) in " << catalogues.string()
                  << ": the word lists are empty\n";
    }

    Half frequency, evaluation;
    std::vector<std::pair<fs::path, bool>> inputs; // the file, and whether it is frequency only
    for (const auto& file : files) {
        inputs.emplace_back(file, false);
    }
    for (const auto& file : extraFiles) {
        inputs.emplace_back(file, true);
    }
    for (const auto& [file, onlyFrequency] : inputs) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::string reason;
        const auto catalogue = parseMo(bytes, reason);
        if (!catalogue) {
            std::cerr << "greek_corpus: skipping " << file << ": " << reason << "\n";
            continue;
        }
        Half& half =
            onlyFrequency || inFrequencyHalf(file.filename().string()) ? frequency : evaluation;
        ++half.files;
        for (const auto& text : catalogue->texts) {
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

    for (const auto& folder : frequencyHtml) {
        std::vector<fs::path> pages;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const auto extension = it->path().extension();
            if ((extension == ".html" || extension == ".xhtml") && it->is_regular_file(error)) {
                pages.push_back(it->path());
            }
        }
        std::sort(pages.begin(), pages.end());
        std::cout << "greek_corpus: " << pages.size() << " HTML pages in " << folder.string()
                  << ", for the frequencies only\n";
        for (const auto& page : pages) {
            std::ifstream in(page, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            const std::string text = htmlText(bytes);
            const auto words = greekWords(text);
            countPairs(frequency, messagePhrases(text));
            ++frequency.files;
            frequency.tokens += words.size();
            for (const auto& word : words) {
                ++frequency.counts[word];
            }
        }
    }

    if (!frequencyLocale.empty()) {
        const auto names = localeNames(frequencyLocale.c_str());
        std::cout << "greek_corpus: " << names.size() << " names of ICU's locale data in \""
                  << frequencyLocale << "\", for the frequencies only\n";
        for (const auto& name : names) {
            countPairs(frequency, messagePhrases(name));
            const auto words = greekWords(name);
            frequency.tokens += words.size();
            for (const auto& word : words) {
                ++frequency.counts[word];
            }
        }
    }

    std::cout << "greek_corpus: " << files.size() << " catalogues in " << catalogues.string()
              << ", " << extraFiles.size() << " for the frequencies only\n"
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
