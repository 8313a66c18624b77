// The Greek spelling stage against the Greeklish evaluation set (tools/greek_corpus): how
// many words come out exactly right (accents included, in lower case) and right but for
// their accents, for the table alone, the table with the speller's first suggestion for each
// word it rejects, and the table with the stage; the set's single words and its phrases
// apart and together, the words the index knows, and the single words each counted as often
// as the evaluation's text uses them ("running"). Then the stage's speed on the set's names
// with the index loaded, and on the set 180 times over in one thread and in parts.
//
//   bench_greek_spelling [--no-speller] [--errors N] [eval.tsv [words.tsv]]
//
// --no-speller skips the speller's method (a quarter of an hour: its suggestions are slow);
// --errors prints the first N words the stage gets wrong.
#include "bench/bench_support.h"
#include "core/alphabet/alphabet_table.h"
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/convert/text.h"
#include "core/spell/enchant_speller.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_spelling.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/hunspell_lexicon.h"
#include "core/system/file_error.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#ifndef L2H_GREEK_EVAL
#define L2H_GREEK_EVAL "greek-eval.tsv"
#endif
#ifndef L2H_GREEK_WORDS
#define L2H_GREEK_WORDS "greek-words.tsv"
#endif

namespace {

using l2h::toUtf8;
using l2h::spell::GreeklishIndex;
using Clock = l2h::bench::Clock;

constexpr double kGoal = 90.0; // % of words exactly right with the stage

std::u16string fromUtf8(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::u16string withoutAccents(std::u16string_view word) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed =
        nfd->normalize(icu::UnicodeString(word.data(), static_cast<int32_t>(word.size())), status);
    std::u16string out;
    for (int32_t i = 0; i < decomposed.length(); ++i) {
        const char16_t c = decomposed.charAt(i);
        if (c < 0x0300 || c > 0x036F) {
            out.push_back(c);
        }
    }
    return out;
}

// Whether `word` (lower case) is one of the dictionary's words, in lower case as the stage
// writes them in the lower-case list.
bool hasWord(const std::vector<std::u16string>& words, const std::u16string& word) {
    return std::any_of(words.begin(), words.end(), [&](const std::u16string& candidate) {
        icu::UnicodeString lower(candidate.data(), static_cast<int32_t>(candidate.size()));
        lower.toLower(icu::Locale("el"));
        return std::u16string_view(lower.getBuffer(), static_cast<std::size_t>(lower.length())) ==
               word;
    });
}

bool hasCandidate(const GreeklishIndex::Choice& choice, const std::u16string& word) {
    std::vector<std::u16string> words;
    for (const l2h::spell::GreekCandidate& candidate : choice.candidates) {
        words.push_back(candidate.word);
    }
    return hasWord(words, word);
}

std::vector<std::u16string> splitWords(std::u16string_view line) {
    std::vector<std::u16string> words;
    std::size_t at = 0;
    for (;;) {
        const std::size_t space = line.find(u' ', at);
        words.emplace_back(
            line.substr(at, space == std::u16string_view::npos ? space : space - at));
        if (space == std::u16string_view::npos) {
            return words;
        }
        at = space + 1;
    }
}

struct Score {
    std::size_t words = 0;
    std::size_t exact = 0;
    std::size_t unaccented = 0;
    std::size_t lines = 0;
    std::size_t linesExact = 0;

    // Each word counts `weight` times: how often the text uses it, for the running text's
    // score.
    void add(const std::vector<std::u16string>& expected, const std::vector<std::u16string>& got,
             std::size_t weight = 1) {
        ++lines;
        bool all = got.size() == expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            words += weight;
            const bool right = i < got.size() && got[i] == expected[i];
            exact += right ? weight : 0;
            unaccented +=
                right || (i < got.size() && withoutAccents(got[i]) == withoutAccents(expected[i]))
                    ? weight
                    : 0;
            all = all && right;
        }
        linesExact += all ? 1 : 0;
    }
    Score& operator+=(const Score& other) {
        words += other.words;
        exact += other.exact;
        unaccented += other.unaccented;
        lines += other.lines;
        linesExact += other.linesExact;
        return *this;
    }
};

double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void printScore(const char* method, const char* part, const Score& score) {
    std::printf("  %-24s %-8s %6zu words: exact %5.1f %%, ignoring accents %5.1f %%", method, part,
                score.words, percent(score.exact, score.words),
                percent(score.unaccented, score.words));
    if (std::strcmp(part, "phrases") == 0) {
        std::printf("; whole phrases %5.1f %%", percent(score.linesExact, score.lines));
    }
    std::printf("\n");
}

// The results of one method, line by line, against the set's Greek.
struct Method {
    const char* name;
    std::vector<std::u16string> lines;
};

std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(l2h::kLineEnd, at);
        lines.emplace_back(text.substr(at, end - at));
        if (end == std::u16string_view::npos) {
            break;
        }
        at = end + l2h::kLineEnd.size();
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    bool speller = true;
    std::size_t errors = 0;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-speller") == 0) {
            speller = false;
        } else if (std::strcmp(argv[i], "--errors") == 0 && i + 1 < argc) {
            errors = std::strtoul(argv[++i], nullptr, 10);
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    const std::string evalPath = paths.size() > 0 ? paths[0] : L2H_GREEK_EVAL;
    const std::string wordsPath = paths.size() > 1 ? paths[1] : L2H_GREEK_WORDS;
    std::printf("bench_greek_spelling (build type \"%s\")\n%s\n%s\n", L2H_BUILD_TYPE,
                evalPath.c_str(), wordsPath.c_str());

    std::vector<std::u16string> expected;
    std::vector<std::size_t> uses; // how often the text uses each single word (1 if unknown)
    std::u16string latin;
    std::size_t wordLines = 0;
    for (const std::string& line : readLines(evalPath)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        expected.push_back(fromUtf8(line.substr(0, tab)));
        const std::size_t countTab = line.find('\t', tab + 1);
        uses.push_back(
            countTab == std::string::npos
                ? 1
                : std::max<std::size_t>(1, std::strtoul(line.c_str() + countTab + 1, nullptr, 10)));
        const std::u16string greeklish = fromUtf8(line.substr(
            tab + 1, countTab == std::string::npos ? std::string::npos : countTab - tab - 1));
        wordLines += greeklish.find(u' ') == std::u16string::npos ? 1 : 0;
        latin += greeklish;
        latin += l2h::kLineEnd;
    }
    if (expected.empty()) {
        std::fprintf(stderr, "no evaluation set at %s (build the target l2h_greek_eval)\n",
                     evalPath.c_str());
        return 1;
    }

    // Built as the program builds it (no cache, no personal words): every form of el_GR and
    // the frequency list's words of keys el_GR lacks, with the list's frequencies.
    std::shared_ptr<const GreeklishIndex> loaded;
    try {
        const auto start = Clock::now();
        l2h::spell::GreekDictionaryFiles files;
        files.aff = "/usr/share/hunspell/el_GR.aff";
        files.dic = "/usr/share/hunspell/el_GR.dic";
        files.frequencies = wordsPath;
        loaded = l2h::spell::loadGreekIndex(files, {}).index;
        std::printf("index: %zu words in %.0f ms\n", loaded->size(),
                    l2h::bench::millisecondsSince(start));
    } catch (const l2h::FileError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path().c_str(), error.description().c_str());
        return 1;
    }
    const GreeklishIndex& index = *loaded;

    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);
    const std::u16string converted =
        l2h::convertNames(latin, table, l2h::Direction::Forward, l2h::CaseMode::Lower);

    std::vector<Method> methods;
    methods.push_back({"table", splitLines(converted)});

    if (speller) {
        l2h::spell::EnchantService service;
        std::unique_ptr<l2h::spell::Dictionary> dictionary =
            service.available() ? service.open("el_GR") : nullptr;
        if (!dictionary) {
            std::printf("no el_GR speller: the speller's method is left out\n");
        } else {
            const auto start = Clock::now();
            std::unordered_map<std::u16string, std::u16string> known;
            Method suggested{"table + first suggestion", {}};
            for (const std::u16string& line : methods[0].lines) {
                std::u16string out;
                for (const std::u16string& word : splitWords(line)) {
                    if (!out.empty()) {
                        out += u' ';
                    }
                    auto found = known.find(word);
                    if (found == known.end()) {
                        std::u16string fixed = word;
                        if (!word.empty() && !dictionary->check(word)) {
                            const auto suggestions = dictionary->suggest(word);
                            if (!suggestions.empty()) {
                                fixed = suggestions.front();
                            }
                        }
                        found = known.emplace(word, std::move(fixed)).first;
                    }
                    out += found->second;
                }
                suggested.lines.push_back(std::move(out));
            }
            std::printf("speller: %zu distinct words checked in %.1f s\n", known.size(),
                        l2h::bench::millisecondsSince(start) / 1000.0);
            methods.push_back(std::move(suggested));
        }
    }

    l2h::spell::SpellingOptions options;
    options.caseMode = l2h::CaseMode::Lower;
    const l2h::spell::SpellingResult spelled =
        l2h::spell::correctGreekSpelling(index, latin, converted, options);
    methods.push_back({"table + stage", splitLines(spelled.text)});
    std::printf("stage: %zu words changed, %zu of them ambiguous\n", spelled.changed,
                spelled.ambiguous);

    const std::vector<std::u16string> latinLines = splitLines(latin);
    // The index's words, lower-cased: the dictionary's forms and the words of running text it
    // adds. A word of the set that is none of them (a typing slip of the catalogues, a cut
    // word, a name) can be spelled by no stage that reads them.
    std::unordered_set<std::u16string> forms;
    for (std::size_t i = 0; i < index.size(); ++i) {
        icu::UnicodeString lower(index.word(i).data(), static_cast<int32_t>(index.word(i).size()));
        lower.toLower(icu::Locale("el"));
        forms.emplace(lower.getBuffer(), static_cast<std::size_t>(lower.length()));
    }
    std::printf("\nevaluation set: %zu single words, %zu phrases\n", wordLines,
                expected.size() - wordLines);
    double stageExact = 0;
    double stageSpelled = 0;
    for (const Method& method : methods) {
        Score words, phrases, spelled, running;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::vector<std::u16string> want = splitWords(expected[i]);
            const std::vector<std::u16string> got = i < method.lines.size()
                                                        ? splitWords(method.lines[i])
                                                        : std::vector<std::u16string>{};
            (want.size() == 1 ? words : phrases).add(want, got);
            if (want.size() == 1) {
                running.add(want, got, uses[i]);
            }
            for (std::size_t w = 0; w < want.size(); ++w) {
                if (forms.count(want[w]) != 0) {
                    spelled.add({want[w]}, {w < got.size() ? got[w] : std::u16string()});
                }
            }
        }
        Score all = words;
        all += phrases;
        printScore(method.name, "words", words);
        printScore(method.name, "phrases", phrases);
        printScore(method.name, "all", all);
        printScore(method.name, "known", spelled);
        printScore(method.name, "running", running);
        stageExact = percent(all.exact, all.words);
        stageSpelled = percent(spelled.exact, spelled.words);
    }
    // What bounds the stage: the right word must be in the dictionary under a key of its
    // Greeklish spelling.
    {
        std::size_t reachable = 0;
        std::size_t total = 0;
        std::size_t unchanged = 0;
        std::size_t wrong = 0;
        std::size_t wrongUnknown = 0; // wrong, and not a word of the index
        std::size_t rightUnknown = 0; // right though not a word of the index (a compound)
        const std::vector<std::u16string>& stage = methods.back().lines;
        const std::vector<std::u16string>& tableLines = methods.front().lines;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto want = splitWords(expected[i]);
            const auto written = splitWords(latinLines[i]);
            const auto got = splitWords(stage[i]);
            const auto plain = splitWords(tableLines[i]);
            for (std::size_t w = 0; w < want.size() && w < written.size(); ++w) {
                ++total;
                const auto choice = index.choose(written[w]);
                if (choice && hasCandidate(*choice, want[w])) {
                    ++reachable;
                }
                const bool known = forms.count(want[w]) != 0;
                if (w < got.size() && got[w] != want[w]) {
                    ++wrong;
                    unchanged += w < plain.size() && plain[w] == got[w] ? 1 : 0;
                    wrongUnknown += known ? 0 : 1;
                } else if (!known) {
                    ++rightUnknown;
                }
            }
        }
        // And the words the index does not know at all (typing slips of the catalogues, cut
        // words, names): no stage that spells from it can get them.
        std::size_t unknown = 0;
        for (const std::u16string& line : expected) {
            for (const std::u16string& word : splitWords(line)) {
                unknown += forms.count(word) == 0 ? 1 : 0;
            }
        }
        std::printf("words of the set the index does not know: %.1f %%\n", percent(unknown, total));
        std::printf("right word among the index's words of the key: %.1f %%; of the stage's "
                    "%zu wrong words, %zu left as the table made them, %zu not words of the "
                    "index; %zu words that are not are right all the same (a prefix and a "
                    "word)\n",
                    percent(reachable, total), wrong, unchanged, wrongUnknown, rightUnknown);
    }
    std::printf("goal: >= %.0f %% of words exactly right with the stage (all): %s (%.1f %%)\n",
                kGoal, stageExact >= kGoal ? "MET" : "MISSED", stageExact);
    std::printf("      the same over the words the index knows (\"known\"): %s (%.1f %%)\n",
                stageSpelled >= kGoal ? "MET" : "MISSED", stageSpelled);

    if (errors > 0) {
        const std::vector<std::u16string>& stage = methods.back().lines;
        const std::vector<std::u16string>& tableLines = methods.front().lines;
        std::printf("\nfirst %zu words the stage gets wrong (greeklish, table, stage, right):\n",
                    errors);
        std::size_t shown = 0;
        for (std::size_t i = 0; i < expected.size() && shown < errors; ++i) {
            const auto want = splitWords(expected[i]);
            const auto got = splitWords(stage[i]);
            const auto plain = splitWords(tableLines[i]);
            const auto written = splitWords(latinLines[i]);
            for (std::size_t w = 0; w < want.size() && shown < errors; ++w) {
                if (w < got.size() && got[w] != want[w]) {
                    const auto choice = index.choose(written[w]);
                    const bool reachable = choice && hasCandidate(*choice, want[w]);
                    std::printf("  %s %s\t%s\t%s\t%s\n", reachable ? "in " : "out",
                                w < written.size() ? toUtf8(written[w]).c_str() : "",
                                w < plain.size() ? toUtf8(plain[w]).c_str() : "",
                                toUtf8(got[w]).c_str(), toUtf8(want[w]).c_str());
                    ++shown;
                }
            }
        }
    }

    // Speed: the whole set as one list of names, again and again.
    const std::size_t names = expected.size();
    std::vector<double> rates;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        const l2h::spell::SpellingResult again =
            l2h::spell::correctGreekSpelling(index, latin, converted, options);
        const double ms = l2h::bench::millisecondsSince(start);
        rates.push_back(static_cast<double>(names) / (ms / 1000.0));
        if (again.text.size() != spelled.text.size()) {
            std::printf("the stage gave another result on run %d\n", run);
        }
    }
    const double rate = l2h::bench::median(rates);
    std::printf("\nspeed: %.0f names/s through the stage (median of 5 runs over %zu names); "
                "goal >= 20000: %s\n",
                rate, names, rate >= 20000 ? "MET" : "MISSED");

    // And a window's worth: the set 180 times over (about a million names), in one thread
    // and in the parts a long list is spelled in.
    std::u16string manyLatin;
    std::u16string manyConverted;
    for (int copy = 0; copy < 180; ++copy) {
        manyLatin += latin;
        manyConverted += converted;
    }
    for (const unsigned threads : {1U, 0U}) {
        l2h::spell::SpellingOptions many = options;
        many.threads = threads;
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            const l2h::spell::SpellingResult result =
                l2h::spell::correctGreekSpelling(index, manyLatin, manyConverted, many);
            times.push_back(l2h::bench::millisecondsSince(start));
            if (result.changed != 180 * spelled.changed) {
                std::printf("the long list gave another result\n");
            }
        }
        std::printf("%zu names in %s: %.0f ms (median of 3)\n", 180 * names,
                    threads == 1 ? "one thread" : "parts (up to four threads)",
                    l2h::bench::median(times));
    }
    return 0;
}
