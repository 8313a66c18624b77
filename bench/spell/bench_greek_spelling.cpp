// The Greek spelling stage on its evaluation sets: how many words come out exactly right
// (accents included, in lower case) and right but for their accents. Each set is spelled as
// the program spells a list: the built-in table, then the stage with the index and the
// English words of en_US.
//
// - General Greek: running text drawn by count from the commonest words of film subtitles
//   (read at run time from --subtitles; measuring data, never part of the project), in the
//   Greeklish of many writers (GreeklishWriter), one word a line: each word drawn, and each
//   distinct word once. Words drawn one by one are no text, so this set has no phrases.
// - General Greek prose: passages of running text written by hand for measuring
//   (data/greek-prose.txt, or --prose), each in one writer's Greeklish, spelled a sentence a
//   line with its punctuation: every word, and each distinct word once where the text first
//   uses it. Its wrong words are never printed: the set is kept out of tuning, to say how the
//   stage does on text it was not tuned on.
// - Song titles and artists' names as music files and folders carry them
//   (data/greek-song-titles.tsv), in lower case and in capitals.
// - Greeklish chat messages, each writer in their own spelling (data/greeklish-chat.tsv).
// - The catalogue set (tools/greek_corpus), as it always was: for the table alone, the table
//   with the speller's first suggestion for each word it rejects, and the table with the
//   stage; the set's single words and its phrases apart and together, the words the index
//   knows, and the single words each counted as often as the catalogues use them
//   ("running").
//
// Then the stage's speed on the catalogue set's names with the index loaded, on that set 180
// times over in one thread and in parts, and on the song titles; last a table of every figure
// against its goal.
//
//   bench_greek_spelling [--quick] [--no-speller] [--errors N] [--subtitles PATH]
//                        [--prose PATH] [--songs PATH] [--chat PATH] [--tokens N]
//                        [--seed N] [eval.tsv [words.tsv]]
//
// --quick leaves out the speller's method and the speed runs: seconds, for tuning the
// ranking. --no-speller leaves out the speller's method alone (a quarter of an hour: its
// suggestions are slow). --errors prints the first N words each set gets wrong (greeklish,
// table, stage, right); the general set's commonest first, and none of the prose's. --tokens
// and --seed change the general set's draw (20000 words, seed 1); --seed draws the prose's
// writers too.
#include "bench/bench_support.h"
#include "bench/spell/eval_sets.h"
#include "core/alphabet/alphabet_table.h"
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/convert/text.h"
#include "core/spell/enchant_speller.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_spelling.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/hunspell_lexicon.h"
#include "core/spell/latin_words.h"
#include "core/system/file_error.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifndef L2H_GREEK_EVAL
#define L2H_GREEK_EVAL "greek-eval.tsv"
#endif
#ifndef L2H_GREEK_WORDS
#define L2H_GREEK_WORDS "greek-words.tsv"
#endif
#ifndef L2H_SOURCE_DIR
#define L2H_SOURCE_DIR "."
#endif

namespace {

using l2h::toUtf8;
using l2h::bench::withoutAccents;
using l2h::spell::GreeklishIndex;
using Clock = l2h::bench::Clock;

constexpr double kGoal = 90.0; // % of the catalogue set's words exactly right with the stage
// Names a second through the stage, in-process, the index loaded.
constexpr double kNamesPerSecond = 200000;
// The stage's figure on the catalogue set (all words) when the other sets came beside it: it
// should not fall.
constexpr double kCatalogueToday = 90.5;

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

// One line of the table at the end.
struct Figure {
    std::string set;
    std::string figure;
    double goal = 0;
    double value = 0;
    bool measured = true;
};

struct Options {
    bool speller = true;
    bool speed = true;
    std::size_t errors = 0;
    std::string subtitles;
    std::string prose;
    std::string songs;
    std::string chat;
    std::size_t tokens = 20000;
    std::uint64_t seed = 1;
    std::string evalPath;
    std::string wordsPath;
};

struct Index {
    std::shared_ptr<const GreeklishIndex> greek;
    std::shared_ptr<const l2h::spell::LatinWords> latin;
};

// Built as the program builds it, with no cache and no personal words: every form of el_GR,
// the frequency list's words with their frequencies, and the English words of en_US beside
// it where the program finds one.
Index loadIndex(const std::string& wordsPath) {
    const auto start = Clock::now();
    l2h::spell::GreekDictionaryFiles files;
    if (auto found = l2h::spell::findGreekDictionary()) {
        files = *found;
    } else {
        files.aff = "/usr/share/hunspell/el_GR.aff";
        files.dic = "/usr/share/hunspell/el_GR.dic";
    }
    files.personal = {};
    files.frequencies = wordsPath;
    l2h::spell::LoadedGreekIndex loaded = l2h::spell::loadGreekIndex(files, {});
    std::printf("index: %zu words in %.0f ms (%s); English words: %zu (%s)\n", loaded.index->size(),
                l2h::bench::millisecondsSince(start), files.aff.c_str(),
                loaded.latin ? loaded.latin->size() : 0,
                files.englishDic.empty() ? "no en_US" : files.englishDic.c_str());
    return {loaded.index, loaded.latin};
}

struct CatalogueRun {
    bool ran = false;
    double all = 0;
    double known = 0;
    double running = 0;
    std::u16string latin;
    std::u16string converted;
    std::size_t names = 0;
    std::size_t changed = 0;
};

// The catalogue set, as the benchmark always measured it.
CatalogueRun runCatalogue(const Index& loaded, const l2h::AlphabetTable& table,
                          const Options& options) {
    CatalogueRun run;
    std::vector<std::u16string> expected;
    std::vector<std::size_t> uses; // how often the text uses each single word (1 if unknown)
    std::u16string latin;
    std::size_t wordLines = 0;
    for (const std::string& line : readLines(options.evalPath)) {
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
    std::printf("\n== catalogue set (%s)\n", options.evalPath.c_str());
    if (expected.empty()) {
        std::printf("no evaluation set at %s (build the target l2h_greek_eval): left out\n",
                    options.evalPath.c_str());
        return run;
    }
    const GreeklishIndex& index = *loaded.greek;
    const std::u16string converted =
        l2h::convertNames(latin, table, l2h::Direction::Forward, l2h::CaseMode::Lower);

    std::vector<Method> methods;
    methods.push_back({"table", splitLines(converted)});

    if (options.speller) {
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

    l2h::spell::SpellingOptions spelling;
    spelling.caseMode = l2h::CaseMode::Lower;
    spelling.latinWords = loaded.latin.get();
    const l2h::spell::SpellingResult spelled =
        l2h::spell::correctGreekSpelling(index, latin, converted, spelling);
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
    std::printf("%zu single words, %zu phrases\n", wordLines, expected.size() - wordLines);
    for (const Method& method : methods) {
        Score words, phrases, spelledWords, running;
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
                    spelledWords.add({want[w]}, {w < got.size() ? got[w] : std::u16string()});
                }
            }
        }
        Score all = words;
        all += phrases;
        printScore(method.name, "words", words);
        printScore(method.name, "phrases", phrases);
        printScore(method.name, "all", all);
        printScore(method.name, "known", spelledWords);
        printScore(method.name, "running", running);
        run.all = percent(all.exact, all.words);
        run.known = percent(spelledWords.exact, spelledWords.words);
        run.running = percent(running.exact, running.words);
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
                kGoal, l2h::bench::verdict(run.all >= kGoal), run.all);
    std::printf("      the same over the words the index knows (\"known\"): %s (%.1f %%)\n",
                l2h::bench::verdict(run.known >= kGoal), run.known);

    if (options.errors > 0) {
        const std::vector<std::u16string>& stage = methods.back().lines;
        const std::vector<std::u16string>& tableLines = methods.front().lines;
        std::printf("first %zu words the stage gets wrong (greeklish, table, stage, right; "
                    "\"in\" when the right word is among the key's):\n",
                    options.errors);
        std::size_t shown = 0;
        for (std::size_t i = 0; i < expected.size() && shown < options.errors; ++i) {
            const auto want = splitWords(expected[i]);
            const auto got = splitWords(stage[i]);
            const auto plain = splitWords(tableLines[i]);
            const auto written = splitWords(latinLines[i]);
            for (std::size_t w = 0; w < want.size() && shown < options.errors; ++w) {
                if (w < got.size() && got[w] != want[w]) {
                    const auto choice =
                        w < written.size() ? index.choose(written[w]) : std::nullopt;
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
    run.ran = true;
    run.latin = std::move(latin);
    run.converted = converted;
    run.names = expected.size();
    run.changed = spelled.changed;
    return run;
}

void printTally(const char* part, const l2h::bench::Tally& tally, bool lines) {
    std::printf("  %-24s %6zu words: exact %5.1f %%, ignoring accents %5.1f %%", part, tally.words,
                tally.exactPercent(), tally.unaccentedPercent());
    if (lines) {
        std::printf("; whole lines %5.1f %%", tally.linesPercent());
    }
    std::printf("\n");
}

// General Greek: running text drawn from the subtitles' words.
void runGeneral(const Index& loaded, const l2h::AlphabetTable& table, const Options& options,
                std::vector<Figure>& figures) {
    const char* set = "general Greek";
    std::printf("\n== general Greek (%s)\n", options.subtitles.c_str());
    l2h::spell::EnchantService service;
    std::unique_ptr<l2h::spell::Dictionary> dictionary =
        service.available() ? service.open("el_GR") : nullptr;
    std::function<bool(std::u16string_view)> isWord;
    if (dictionary) {
        isWord = [&](std::u16string_view word) { return dictionary->check(word); };
    } else {
        std::printf("no el_GR speller: the list's slips (αυτο for αυτό) stay as they are\n");
    }
    const l2h::bench::RunningText text =
        l2h::bench::sampleRunningText(options.subtitles, options.tokens, options.seed, 100, isWord);
    if (text.words.empty()) {
        std::printf("no word list at %s (give one with --subtitles): left out\n",
                    options.subtitles.c_str());
        figures.push_back({set, "running text", 96, 0, false});
        figures.push_back({set, "distinct words", 93, 0, false});
        return;
    }
    std::printf("%zu words drawn by count (seed %llu) by %zu writers, %zu distinct; the list's "
                "%zu words not all Greek letters (%.2f %% of its counts) are never drawn, its "
                "%zu slips of accent (%.2f %%) count as the word they miss\n",
                text.words.size(), static_cast<unsigned long long>(options.seed), text.writers,
                text.distinct.size(), text.leftOutWords, text.leftOutShare, text.slips,
                text.slipShare);
    const l2h::bench::SpelledSet spelled = l2h::bench::spellSet(
        *loaded.greek, loaded.latin.get(), table, text.words, l2h::CaseMode::Lower);
    std::vector<l2h::bench::EvalLine> distinct;
    l2h::bench::SpelledSet distinctSpelled;
    for (std::size_t k = 0; k < text.distinct.size(); ++k) {
        const std::size_t i = text.distinct[k];
        distinct.push_back(text.words[i]);
        distinct.back().count = text.uses[k];
        distinctSpelled.table.push_back(spelled.table[i]);
        distinctSpelled.stage.push_back(spelled.stage[i]);
    }
    const auto tableRunning = l2h::bench::score(text.words, spelled.table, l2h::CaseMode::Lower);
    const auto running = l2h::bench::score(text.words, spelled.stage, l2h::CaseMode::Lower);
    const auto tableDistinct =
        l2h::bench::score(distinct, distinctSpelled.table, l2h::CaseMode::Lower);
    const auto distinctWords =
        l2h::bench::score(distinct, distinctSpelled.stage, l2h::CaseMode::Lower);
    printTally("table, running text", tableRunning, false);
    printTally("table, distinct words", tableDistinct, false);
    printTally("stage, running text", running, false);
    printTally("stage, distinct words", distinctWords, false);
    std::printf("  phrases: none (words drawn one by one are no text)\n");
    figures.push_back({set, "running text", 96, running.exactPercent()});
    figures.push_back({set, "distinct words", 93, distinctWords.exactPercent()});
    if (options.errors > 0) {
        std::printf("first %zu distinct words wrong, the commonest first (greeklish, table, "
                    "stage, right; how often drawn):\n",
                    options.errors);
        l2h::bench::printErrors(distinct, distinctSpelled, l2h::CaseMode::Lower, options.errors,
                                true);
    }
}

// General Greek prose: passages of running text, each in one writer's Greeklish.
void runProse(const Index& loaded, const l2h::AlphabetTable& table, const Options& options,
              std::vector<Figure>& figures) {
    const char* set = "general Greek prose";
    std::printf("\n== general Greek prose (%s)\n", options.prose.c_str());
    const l2h::bench::ProseText text = l2h::bench::readProse(options.prose, options.seed);
    if (text.lines.empty()) {
        std::printf("no passages at %s (give them with --prose): left out\n",
                    options.prose.c_str());
        figures.push_back({set, "running text", 96, 0, false});
        figures.push_back({set, "distinct words", 93, 0, false});
        return;
    }
    const l2h::bench::SpelledSet spelled = l2h::bench::spellSet(
        *loaded.greek, loaded.latin.get(), table, text.lines, l2h::CaseMode::Lower);
    const auto tableRunning = l2h::bench::score(text.lines, spelled.table, l2h::CaseMode::Lower);
    const auto running = l2h::bench::score(text.lines, spelled.stage, l2h::CaseMode::Lower);
    const auto tableDistinct =
        l2h::bench::scoreDistinct(text.lines, spelled.table, l2h::CaseMode::Lower);
    const auto distinct =
        l2h::bench::scoreDistinct(text.lines, spelled.stage, l2h::CaseMode::Lower);
    std::printf("%zu passages by as many writers (seed %llu; %zu of them capitalise as the Greek "
                "does, the others write in lower case), %zu sentences, %zu words, %zu distinct\n",
                text.passages, static_cast<unsigned long long>(options.seed), text.capitalising,
                text.lines.size(), running.words, distinct.words);
    printTally("table, running text", tableRunning, true);
    printTally("table, distinct words", tableDistinct, false);
    printTally("stage, running text", running, true);
    printTally("stage, distinct words", distinct, false);
    std::printf("  (whole lines are sentences; the set's wrong words are not printed)\n");
    figures.push_back({set, "running text", 96, running.exactPercent()});
    figures.push_back({set, "distinct words", 93, distinct.exactPercent()});
}

std::vector<l2h::bench::EvalLine> readSet(const char* name, const std::string& path) {
    std::printf("\n== %s (%s)\n", name, path.c_str());
    std::vector<l2h::bench::EvalLine> lines = l2h::bench::readNamesSet(path);
    if (lines.empty()) {
        std::printf("no names at %s: left out\n", path.c_str());
    }
    return lines;
}

// A set of names scored in `caseMode`: its figure, and its errors when asked.
double scoreNames(const Index& loaded, const l2h::AlphabetTable& table,
                  const std::vector<l2h::bench::EvalLine>& lines, l2h::CaseMode caseMode,
                  const char* caseName, const Options& options) {
    const l2h::bench::SpelledSet spelled =
        l2h::bench::spellSet(*loaded.greek, loaded.latin.get(), table, lines, caseMode);
    const std::string tablePart = std::string("table, ") + caseName;
    const std::string stagePart = std::string("stage, ") + caseName;
    printTally(tablePart.c_str(), l2h::bench::score(lines, spelled.table, caseMode), true);
    const auto stage = l2h::bench::score(lines, spelled.stage, caseMode);
    printTally(stagePart.c_str(), stage, true);
    if (options.errors > 0) {
        std::printf("first %zu words wrong in %s (greeklish, table, stage, right):\n",
                    options.errors, caseName);
        l2h::bench::printErrors(lines, spelled, caseMode, options.errors);
    }
    return stage.exactPercent();
}

std::size_t wordCount(const std::vector<l2h::bench::EvalLine>& lines) {
    std::size_t words = 0;
    for (const l2h::bench::EvalLine& line : lines) {
        words += l2h::bench::wordsOf(line.reference, line.extension).size();
    }
    return words;
}

bool isFile(const std::string& path) {
    std::ifstream in(path);
    return static_cast<bool>(in);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    const std::filesystem::path source = L2H_SOURCE_DIR;
    options.subtitles =
        (source / ".." / "shared" / "eval" / "greek-subtitles-50k.txt").lexically_normal();
    options.prose = source / "bench" / "spell" / "data" / "greek-prose.txt";
    options.songs = source / "bench" / "spell" / "data" / "greek-song-titles.tsv";
    options.chat = source / "bench" / "spell" / "data" / "greeklish-chat.tsv";
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--no-speller") {
            options.speller = false;
        } else if (argument == "--quick") {
            options.speller = false;
            options.speed = false;
        } else if (argument == "--errors" && hasValue) {
            options.errors = std::strtoul(argv[++i], nullptr, 10);
        } else if (argument == "--subtitles" && hasValue) {
            options.subtitles = argv[++i];
        } else if (argument == "--prose" && hasValue) {
            options.prose = argv[++i];
        } else if (argument == "--songs" && hasValue) {
            options.songs = argv[++i];
        } else if (argument == "--chat" && hasValue) {
            options.chat = argv[++i];
        } else if (argument == "--tokens" && hasValue) {
            options.tokens = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--seed" && hasValue) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr,
                         "usage: bench_greek_spelling [--quick] [--no-speller] [--errors N] "
                         "[--subtitles PATH] [--prose PATH] [--songs PATH] [--chat PATH] "
                         "[--tokens N] [--seed N] [eval.tsv [words.tsv]]\n");
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    options.evalPath = paths.size() > 0 ? paths[0] : L2H_GREEK_EVAL;
    options.wordsPath = paths.size() > 1 ? paths[1] : L2H_GREEK_WORDS;
    std::printf("bench_greek_spelling (build type \"%s\"%s)\nword frequencies: %s\n",
                L2H_BUILD_TYPE, options.speed ? "" : ", quick", options.wordsPath.c_str());
    const auto started = Clock::now();

    Index loaded;
    try {
        loaded = loadIndex(options.wordsPath);
    } catch (const l2h::FileError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path().c_str(), error.description().c_str());
        return 1;
    }
    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);
    std::vector<Figure> figures;

    if (isFile(options.subtitles)) {
        runGeneral(loaded, table, options, figures);
    } else {
        std::printf("\n== general Greek: no word list at %s (give one with --subtitles): left "
                    "out\n",
                    options.subtitles.c_str());
        figures.push_back({"general Greek", "running text", 96, 0, false});
        figures.push_back({"general Greek", "distinct words", 93, 0, false});
    }
    runProse(loaded, table, options, figures);

    const std::vector<l2h::bench::EvalLine> songs = readSet("song titles", options.songs);
    if (!songs.empty()) {
        std::printf("%zu names, %zu words\n", songs.size(), wordCount(songs));
        figures.push_back(
            {"song titles", "lower case", 92,
             scoreNames(loaded, table, songs, l2h::CaseMode::Lower, "lower case", options)});
        figures.push_back(
            {"song titles", "capitals", 95,
             scoreNames(loaded, table, songs, l2h::CaseMode::Upper, "capitals", options)});
    } else {
        figures.push_back({"song titles", "lower case", 92, 0, false});
        figures.push_back({"song titles", "capitals", 95, 0, false});
    }

    const std::vector<l2h::bench::EvalLine> chat = readSet("chat", options.chat);
    if (!chat.empty()) {
        std::printf("%zu messages, %zu words\n", chat.size(), wordCount(chat));
        figures.push_back(
            {"chat", "lower case", 90,
             scoreNames(loaded, table, chat, l2h::CaseMode::Lower, "lower case", options)});
    } else {
        figures.push_back({"chat", "lower case", 90, 0, false});
    }

    const CatalogueRun catalogue = runCatalogue(loaded, table, options);
    figures.push_back(
        {"catalogue set", "all words", kCatalogueToday, catalogue.all, catalogue.ran});

    if (options.speed && catalogue.ran) {
        // Speed: the whole set as one list of names, again and again.
        l2h::spell::SpellingOptions spelling;
        spelling.caseMode = l2h::CaseMode::Lower;
        spelling.latinWords = loaded.latin.get();
        std::vector<double> rates;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            const l2h::spell::SpellingResult again = l2h::spell::correctGreekSpelling(
                *loaded.greek, catalogue.latin, catalogue.converted, spelling);
            const double ms = l2h::bench::millisecondsSince(start);
            rates.push_back(static_cast<double>(catalogue.names) / (ms / 1000.0));
            if (again.changed != catalogue.changed) {
                std::printf("the stage gave another result on run %d\n", run);
            }
        }
        const double rate = l2h::bench::median(rates);
        std::printf("\nspeed: %.0f names/s through the stage (median of 5 runs over the "
                    "catalogue set's %zu names); goal >= %.0f: %s\n",
                    rate, catalogue.names, kNamesPerSecond,
                    l2h::bench::verdict(rate >= kNamesPerSecond));

        // And a window's worth: the set 180 times over (about a million names), in one thread
        // and in the parts a long list is spelled in.
        std::u16string manyLatin;
        std::u16string manyConverted;
        for (int copy = 0; copy < 180; ++copy) {
            manyLatin += catalogue.latin;
            manyConverted += catalogue.converted;
        }
        for (const unsigned threads : {1U, 0U}) {
            l2h::spell::SpellingOptions many = spelling;
            many.threads = threads;
            std::vector<double> times;
            for (int run = 0; run < 3; ++run) {
                const auto start = Clock::now();
                const l2h::spell::SpellingResult result =
                    l2h::spell::correctGreekSpelling(*loaded.greek, manyLatin, manyConverted, many);
                times.push_back(l2h::bench::millisecondsSince(start));
                if (result.changed != 180 * catalogue.changed) {
                    std::printf("the long list gave another result\n");
                }
            }
            std::printf("%zu names in %s: %.0f ms (median of 3)\n", 180 * catalogue.names,
                        threads == 1 ? "one thread" : "parts (up to four threads)",
                        l2h::bench::median(times));
        }
    }
    if (options.speed && !songs.empty()) {
        // Song titles are longer names than the catalogues' words, with Latin words among
        // them.
        const double rate = l2h::bench::stageNamesPerSecond(
            *loaded.greek, loaded.latin.get(), table, songs, l2h::CaseMode::Lower, 100, 5);
        std::printf("speed: %.0f names/s through the stage over the song titles (median of 5 "
                    "runs over %zu names); goal >= %.0f: %s\n",
                    rate, 100 * songs.size(), kNamesPerSecond,
                    l2h::bench::verdict(rate >= kNamesPerSecond));
    }

    std::printf("\n%-19s %-15s %8s %8s\n", "set", "figure", "goal", "stage");
    for (const Figure& figure : figures) {
        if (figure.measured) {
            std::printf("%-19s %-15s %6.1f %% %6.1f %%  %s\n", figure.set.c_str(),
                        figure.figure.c_str(), figure.goal, figure.value,
                        l2h::bench::verdict(figure.value >= figure.goal));
        } else {
            std::printf("%-19s %-15s %6.1f %% %8s  not measured\n", figure.set.c_str(),
                        figure.figure.c_str(), figure.goal, "-");
        }
    }
    std::printf("(%.1f s in all)\n", l2h::bench::millisecondsSince(started) / 1000.0);
    return 0;
}
