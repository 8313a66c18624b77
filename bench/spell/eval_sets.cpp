/*
 * Builds sets of Greek lines paired with their Latin typing, runs the spelling stage over them and
 * scores what comes back. The pairs come from a tab-separated file, from a word-frequency list
 * sampled at random, or from prose typed by simulated writers. spellSet gives two results for a
 * line, the plain table conversion and the corrected text, in the order of the input, and the
 * scoring and printing code matches them to the references by position. Text is brought to NFC
 * when read and again when cut into words, so that equal words compare equal unit by unit.
 */
#include "bench/spell/eval_sets.h"

#include "bench/bench_support.h"
#include "core/alphabet/codepage.h"
#include "core/convert/text.h"
#include "core/spell/greek_spelling.h"
#include "tools/greek_corpus/greeklish.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace l2h::bench {
namespace {

// Malformed bytes become U+FFFD instead of failing the read, so a broken entry of a word list
// arrives here as text and is then turned away by allGreekLetters.
std::u16string fromUtf8(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

std::u16string toU16(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

icu::UnicodeString toIcu(std::u16string_view text) {
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string nfc(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The normalizer is a shared instance that ICU owns, so it must not be deleted here.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return toU16(normalizer->normalize(toIcu(text), status));
}

// Takes a whole name and looks at what follows its last dot: "track.MP3" gives "mp3" and is
// accepted, while "St. Marina" gives " marina" and is not, so a dot inside a title does not pass
// for an extension.
bool isMediaExtension(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kExtensions = {
        "mp3",  "flac", "m4a", "ogg", "wav", "wma", "aac",
        "opus", "ape",  "mp4", "mkv", "avi", "webm"};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Expects NFC: a composed ά is one Greek letter, but a separate combining accent is not a letter
// and would fail the word. Digits, apostrophes and Latin look-alikes fail it too, and so does an
// empty word.
bool allGreekLetters(std::u16string_view word) {
    if (word.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size();) {
        UChar32 c = 0;
        // Steps by code point, moving i past both halves of a surrogate pair, since the script of
        // half a pair says nothing.
        U16_NEXT(word.data(), i, word.size(), c);
        UErrorCode status = U_ZERO_ERROR;
        if (!u_isalpha(c) || uscript_getScript(c, &status) != USCRIPT_GREEK) {
            return false;
        }
    }
    return true;
}

// Words text writes with an apostrophe for the vowel they lost: σ' (σε), απ' (από), γι'
// (για), and a word the list ends in a sigma that is not final (δώσ', for δώσε).
bool isElided(std::u16string_view word) {
    // The last unit is read below without a check, so the word must not be empty;
    // sampleRunningText passes words that allGreekLetters has accepted, and that refuses an empty
    // one.
    static constexpr std::array<std::u16string_view, 9> kElided = {u"σ", u"μ",  u"τ",  u"ν", u"θ",
                                                                   u"π", u"απ", u"γι", u"στ"};
    return word.back() == u'σ' || std::find(kElided.begin(), kElided.end(), word) != kElided.end();
}

// Empty lines in the middle are kept, since callers pair lines by position. A line end that closes
// the text adds no empty line after it, so "a", line end, "b", line end gives two lines.
std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(kLineEnd, at);
        // On a last line without a line end, end is npos and the length far too large; substr cuts
        // it to what is left, and the loop stops just below.
        lines.emplace_back(text.substr(at, end - at));
        if (end == std::u16string_view::npos) {
            break;
        }
        at = end + kLineEnd.size();
    }
    return lines;
}

std::u16string inCase(std::u16string_view text, CaseMode caseMode) {
    return caseMode == CaseMode::Upper ? upperCase(text) : lowerCase(text);
}

// Strips spaces alone, not tabs. For two spaces, "αβ" and a space, start is 2 and the last
// non-space is at 3, so 3 + 1 - 2 = 2 units are kept. Text of nothing but spaces gives an empty
// string.
std::u16string trimmed(std::u16string_view text) {
    const std::size_t start = text.find_first_not_of(u' ');
    if (start == std::u16string_view::npos) {
        return {};
    }
    return std::u16string(text.substr(start, text.find_last_not_of(u' ') + 1 - start));
}

// A stop before a space or the line's end, so that ό,τι and an ellipsis's first dots go on.
bool endsSentence(std::u16string_view text, std::size_t at) {
    // The semicolon is the Greek question mark. Its own code point, U+037E, turns into this one
    // under NFC, so the line must be normalized before it is cut. A stop followed by a closing
    // quote does not end the sentence, as the next unit is not a space.
    const char16_t c = text[at];
    return (c == u'.' || c == u'!' || c == u';' || c == u'\u2026') &&
           (at + 1 == text.size() || text[at + 1] == u' ');
}

// The stop stays with the sentence it closes: "Ναι... Έλα!" gives "Ναι..." and "Έλα!", as the
// third dot is the first one with a space after it. Words left after the last stop form a sentence
// of their own.
std::vector<std::u16string> sentencesOf(std::u16string_view line) {
    std::vector<std::u16string> sentences;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (endsSentence(line, i)) {
            sentences.push_back(trimmed(line.substr(start, i + 1 - start)));
            start = i + 1;
        }
    }
    if (std::u16string rest = trimmed(line.substr(start)); !rest.empty()) {
        sentences.push_back(std::move(rest));
    }
    return sentences;
}

// One Greek word as `writer` types it: in lower case, or with the Greek's capitals when the
// writer `capitalises` (a capital first letter, or all capitals for a word such as ΑΕΚ).
std::string typedWord(std::u16string_view word, corpus::GreeklishWriter& writer, bool capitalises) {
    // The writer is given the word in lower case whatever its capitals, so capitals do not affect
    // the spelling it is asked for; they are put back on the Latin afterwards.
    std::string latin = writer.spell(toUtf8(lowerCase(word)));
    if (!capitalises || latin.empty()) {
        return latin;
    }
    const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    // A single capital letter does not count as all capitals, so a one-letter word at the start of
    // a sentence raises the first Latin letter and no more, even where the writer spells it with
    // two. The comparison with the lower-case form rules out words that have no case at all.
    const bool allCapitals = word.size() > 1 && lowerCase(word) != word && upperCase(word) == word;
    if (allCapitals) {
        std::transform(latin.begin(), latin.end(), latin.begin(), upper);
    } else if (u_isupper(word[0])) {
        latin[0] = upper(latin[0]);
    }
    return latin;
}

// A Greek sentence as `writer` types it, its marks as a Latin keyboard has them.
std::string typedSentence(std::u16string_view sentence, corpus::GreeklishWriter& writer,
                          bool capitalises) {
    // Letters and combining marks gather in word until something else comes; the word is then
    // typed and the other character translated. Digits are not gathered, so they end a word and
    // are copied as they stand.
    std::string out;
    std::u16string word;
    for (std::size_t i = 0; i < sentence.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(sentence.data(), i, sentence.size(), c);
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0 || u_getCombiningClass(c) != 0) {
            word.append(sentence, start, i - start);
            continue;
        }
        if (!word.empty()) {
            out += typedWord(word, writer, capitalises);
            word.clear();
        }
        // The marks are translated one at a time from the Greek, in a single pass: ";" becomes "?"
        // and the raised dot becomes ";". Done as replacements over the finished Latin, the second
        // could be taken for the first.
        switch (c) {
        case u';':
            out += '?';
            break;
        case 0x0387: // the raised dot, which is how Greek writes a semicolon
        case 0x00B7:
            out += ';';
            break;
        case u'\u00AB':
        case u'\u00BB':
            out += '"';
            break;
        case 0x2026:
            out += "...";
            break;
        case 0x2019:
            out += '\'';
            break;
        default:
            out += toUtf8(sentence.substr(start, i - start));
            break;
        }
    }
    // A sentence that ends in a letter has no following mark to flush its last word.
    if (!word.empty()) {
        out += typedWord(word, writer, capitalises);
    }
    return out;
}

} // namespace

// Each entry is the Greek, a tab and the Latin; further tabs stay in the Latin. Blank lines, lines
// that start with # and lines without a tab are passed over, and a file that cannot be opened
// gives an empty list.
std::vector<EvalLine> readNamesSet(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<EvalLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) {
            continue;
        }
        EvalLine entry;
        entry.reference = nfc(fromUtf8(std::string_view(line).substr(0, tab)));
        const std::string latin = line.substr(tab + 1);
        entry.latin = fromUtf8(latin);
        // The extension is judged on the Latin side, and the flag then holds for the reference
        // too: wordsOf cuts both at their last dot.
        entry.extension = isMediaExtension(latin);
        lines.push_back(std::move(entry));
    }
    return lines;
}

// Reads the list, moves the counts of misspelled variants to the accepted word, then draws words
// in proportion to their counts and has simulated writers type them. The random draws come from
// the one seeded generator, so an added or moved draw changes the rest of the sample.
RunningText sampleRunningText(const std::string& path, std::size_t tokens, std::uint64_t seed,
                              std::size_t wordsPerWriter,
                              const std::function<bool(std::u16string_view)>& isWord) {
    RunningText text;
    std::vector<std::u16string> words;
    std::vector<std::uint64_t> counts;
    std::uint64_t leftOut = 0;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The count follows the last space. The number is read up to the first character that is
        // not a digit, so a carriage return at the end does no harm, and a missing number counts
        // as 0.
        const std::size_t space = line.rfind(' ');
        if (space == std::string::npos) {
            continue;
        }
        const std::uint64_t count = std::strtoull(line.c_str() + space + 1, nullptr, 10);
        // Normalized before the letter test, which would refuse a word whose accents are separate
        // marks.
        std::u16string word = nfc(fromUtf8(std::string_view(line).substr(0, space)));
        ++text.listWords;
        if (!allGreekLetters(word)) {
            ++text.leftOutWords;
            leftOut += count;
            continue;
        }
        words.push_back(std::move(word));
        counts.push_back(count);
    }
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts) {
        total += count;
    }
    text.leftOutShare = total + leftOut == 0 ? 0.0
                                             : 100.0 * static_cast<double>(leftOut) /
                                                   static_cast<double>(total + leftOut);
    // With nothing to draw from, the sample stays empty; going on would take a remainder by zero
    // below.
    if (total == 0) {
        return text;
    }
    if (isWord) {
        // Only words that share their letters with another are asked about.
        std::unordered_map<std::u16string, std::vector<std::size_t>> byLetters;
        for (std::size_t i = 0; i < words.size(); ++i) {
            byLetters[withoutAccents(words[i])].push_back(i);
        }
        // Within a group of words that differ in accents alone, those isWord refuses give their
        // counts to the most frequent accepted one. With και at 900 accepted and καί at 10
        // refused, και ends at 910 and καί at 0, with one slip and 10 uses slipped. Where both are
        // accepted, as πώς and πως may be, both keep their counts.
        std::uint64_t slipped = 0;
        for (const auto& [letters, group] : byLetters) {
            if (group.size() < 2) {
                continue;
            }
            std::vector<bool> accepted;
            // The group's size stands for "none accepted yet", as it is not a valid position in
            // the group.
            std::size_t best = group.size();
            for (std::size_t k = 0; k < group.size(); ++k) {
                accepted.push_back(isWord(words[group[k]]));
                if (accepted[k] &&
                    (best == group.size() || counts[group[k]] > counts[group[best]])) {
                    best = k;
                }
            }
            // With no accepted word to take the counts over, the group is left as it was.
            if (best == group.size()) {
                continue;
            }
            for (std::size_t k = 0; k < group.size(); ++k) {
                if (!accepted[k]) {
                    // Counts are moved, not dropped, so their sum is still total, which the share
                    // below and the draws further down rely on. The best word is an accepted one,
                    // so it is not emptied itself.
                    counts[group[best]] += counts[group[k]];
                    slipped += counts[group[k]];
                    counts[group[k]] = 0;
                    ++text.slips;
                }
            }
        }
        text.slipShare = 100.0 * static_cast<double>(slipped) / static_cast<double>(total);
    }
    // Running sums turn a draw into a word. Counts 5, 0, 3 give 5, 5, 8: draws 0 to 4 find the
    // first word and 5 to 7 the third. The second, emptied as a slip, cannot be drawn, because
    // upper_bound looks for a sum strictly above the draw.
    std::vector<std::uint64_t> cumulative;
    std::uint64_t sum = 0;
    for (const std::uint64_t count : counts) {
        sum += count;
        cumulative.push_back(sum);
    }
    std::mt19937_64 random(seed);
    std::unordered_map<std::size_t, std::size_t> seen; // word -> its entry in distinct
    std::optional<corpus::GreeklishWriter> writer;
    for (std::size_t i = 0; i < tokens; ++i) {
        // True for the first token, so there is a writer before one is used. With 1000 tokens and
        // 300 words a writer, new ones start at 0, 300, 600 and 900, four in all.
        if (i % wordsPerWriter == 0) {
            writer.emplace(random());
            ++text.writers;
        }
        // The engine's sequence is fixed by the C++ standard while its distributions are not, so a
        // plain remainder gives the same draw with a different standard library.
        const std::uint64_t draw = random() % total;
        const auto at = static_cast<std::size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), draw) - cumulative.begin());
        EvalLine entry;
        entry.reference = words[at];
        entry.latin = fromUtf8(writer->spell(toUtf8(words[at])));
        if (isElided(words[at])) {
            // The apostrophe goes on both sides so that the speller sees the elision as it is
            // typed. It does not touch the score, since wordsOf treats it as a separator.
            entry.reference += u'\'';
            entry.latin += u'\'';
        }
        // The map is keyed by the word's place in the list, not by its Latin. distinct keeps the
        // position of the word's first use in text.words, so it must be recorded before the entry
        // is pushed; later uses, even when typed differently, add to uses alone.
        const auto [found, added] = seen.emplace(at, text.distinct.size());
        if (added) {
            text.distinct.push_back(text.words.size());
            text.uses.push_back(0);
        }
        ++text.uses[found->second];
        text.words.push_back(std::move(entry));
    }
    return text;
}

ProseText readProse(const std::string& path, std::uint64_t seed) {
    ProseText text;
    // Starts with one empty passage so that back() is valid from the first line on. A blank line
    // opens a new passage only if the current one has text, so several in a row count as one
    // break, and the empty passage a final blank line leaves is removed after the loop.
    std::vector<std::vector<std::u16string>> passages(1);
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Skipped before the blank-line test, so a comment in the middle of a passage does not
        // split it.
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        std::u16string greek = trimmed(nfc(fromUtf8(line)));
        if (!greek.empty()) {
            passages.back().push_back(std::move(greek));
        } else if (!passages.back().empty()) {
            passages.emplace_back();
        }
    }
    if (passages.back().empty()) {
        passages.pop_back();
    }
    std::mt19937_64 random(seed);
    for (const std::vector<std::u16string>& passage : passages) {
        // One writer and one choice about capitals hold for the whole passage, as for one person
        // typing it. The two draws must keep this order, or the same seed would give other
        // writers.
        corpus::GreeklishWriter writer(random());
        const bool capitalises = random() % 2 == 0;
        ++text.passages;
        text.capitalising += capitalises ? 1 : 0;
        for (const std::u16string& fileLine : passage) {
            for (std::u16string& sentence : sentencesOf(fileLine)) {
                EvalLine entry;
                // The Latin is made first, because the next statement moves the sentence away.
                entry.latin = fromUtf8(typedSentence(sentence, writer, capitalises));
                entry.reference = std::move(sentence);
                text.lines.push_back(std::move(entry));
            }
        }
    }
    return text;
}

// The option for extensions applies to a whole run of the speller, so lines with and without one
// are joined into separate texts and run apart. table and stage come out with one entry for each
// input line.
SpelledSet spellSet(const spell::GreeklishIndex& index, const spell::LatinWords* latinWords,
                    const AlphabetTable& table, const std::vector<EvalLine>& lines,
                    CaseMode caseMode) {
    SpelledSet out;
    out.table.resize(lines.size());
    out.stage.resize(lines.size());
    for (const bool extension : {false, true}) {
        std::u16string latin;
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].extension == extension) {
                latin += lines[i].latin;
                latin += kLineEnd;
                order.push_back(i);
            }
        }
        if (order.empty()) {
            continue;
        }
        const std::u16string converted = convertNames(latin, table, Direction::Forward, caseMode);
        spell::SpellingOptions options;
        options.caseMode = caseMode;
        options.namesHaveExtensions = extension;
        options.latinWords = latinWords;
        const spell::SpellingResult spelled =
            spell::correctGreekSpelling(index, latin, converted, options);
        const std::vector<std::u16string> tableLines = splitLines(converted);
        const std::vector<std::u16string> stageLines = splitLines(spelled.text);
        for (std::size_t k = 0; k < order.size(); ++k) {
            // If a result has fewer lines than went in, the rest become empty strings, which keeps
            // the indexes valid and scores those lines as wrong wherever the reference has words.
            out.table[order[k]] = k < tableLines.size() ? tableLines[k] : std::u16string();
            out.stage[order[k]] = k < stageLines.size() ? stageLines[k] : std::u16string();
        }
    }
    return out;
}

// Times the spelling stage by itself: the lists are joined and converted by the table before the
// clock starts. The copies lengthen the text so that a run takes long enough to measure.
double stageNamesPerSecond(const spell::GreeklishIndex& index, const spell::LatinWords* latinWords,
                           const AlphabetTable& table, const std::vector<EvalLine>& lines,
                           CaseMode caseMode, std::size_t copies, int runs) {
    struct List {
        std::u16string latin;
        std::u16string converted;
        spell::SpellingOptions options;
    };
    std::vector<List> lists;
    for (const bool extension : {false, true}) {
        List list;
        for (std::size_t copy = 0; copy < copies; ++copy) {
            for (const EvalLine& line : lines) {
                if (line.extension == extension) {
                    list.latin += line.latin;
                    list.latin += kLineEnd;
                }
            }
        }
        if (list.latin.empty()) {
            continue;
        }
        list.converted = convertNames(list.latin, table, Direction::Forward, caseMode);
        list.options.caseMode = caseMode;
        list.options.namesHaveExtensions = extension;
        list.options.latinWords = latinWords;
        lists.push_back(std::move(list));
    }
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (const List& list : lists) {
            spell::correctGreekSpelling(index, list.latin, list.converted, list.options);
        }
        // Names spelled in one run over its seconds: 500 lines in 20 copies taking 250 ms give
        // 10000 / 0.25 = 40000 names a second.
        rates.push_back(static_cast<double>(lines.size() * copies) /
                        (millisecondsSince(start) / 1000.0));
    }
    return median(rates);
}

// Cuts a line into the words that are scored. "07. Σ' αγαπώ.mp3" with its extension gives "Σ" and
// "αγαπώ": the ending is cut at the last dot, and "07" has no letter. A mix such as "2ος" is kept
// whole.
std::vector<std::u16string> wordsOf(std::u16string_view line, bool extension) {
    if (extension) {
        // Without a dot rfind gives npos, and the whole line is kept.
        line = line.substr(0, line.rfind(u'.'));
    }
    const std::u16string text = nfc(line);
    std::vector<std::u16string> words;
    std::u16string word;
    bool letter = false;
    // Closes the current run of characters, keeping it only if it holds a letter. It also clears
    // the run, so digits that were refused do not run into the next word.
    const auto end = [&] {
        if (letter) {
            words.push_back(word);
        }
        word.clear();
        letter = false;
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        const bool isLetter = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
        if (isLetter || u_isdigit(c) || u_getCombiningClass(c) != 0) {
            word.append(text, start, i - start);
            letter = letter || isLetter;
        } else {
            end();
        }
    }
    end();
    return words;
}

std::u16string lowerCase(std::u16string_view text) {
    icu::UnicodeString unicode = toIcu(text);
    // The Greek locale is named so that the result does not depend on the machine's own locale.
    unicode.toLower(icu::Locale("el"));
    return nfc(toU16(unicode));
}

std::u16string upperCase(std::u16string_view text) {
    icu::UnicodeString unicode = toIcu(text);
    // Greek upper-casing drops the accent but keeps the dialytika: Άννα becomes ΑΝΝΑ, Μαΐου
    // becomes ΜΑΪΟΥ. A reference put in capitals therefore asks for no accents.
    unicode.toUpper(icu::Locale("el"));
    return nfc(toU16(unicode));
}

// Gives a key for comparing, not text to show. The word is decomposed and the marks U+0300 to
// U+036F are left out, which takes the dialytika along with the accents: ϊ and ί both become ι.
// Case and the final sigma are kept.
std::u16string withoutAccents(std::u16string_view word) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString decomposed = nfd->normalize(toIcu(word), status);
    std::u16string out;
    for (int32_t i = 0; i < decomposed.length(); ++i) {
        const char16_t c = decomposed.charAt(i);
        if (c < 0x0300 || c > 0x036F) {
            out.push_back(c);
        }
    }
    return out;
}

// Compares two lists of words by position. With want {μου, αρέσει}, got {μου, αρεσει} and weight
// 3, words grows by 6, exact by 3 and unaccented by 6, and the line is not exact. Weight applies
// to words; a line counts once.
void Tally::add(const std::vector<std::u16string>& want, const std::vector<std::u16string>& got,
                std::size_t weight) {
    ++lines;
    words += want.size() * weight;
    // Lists of different length cannot be paired, so the words wanted have been counted already
    // and none is given as right.
    if (want.size() != got.size()) {
        return;
    }
    bool all = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const bool right = got[i] == want[i];
        exact += right ? weight : 0;
        // An exact word counts here as well, so exact cannot exceed unaccented.
        unaccented += right || withoutAccents(got[i]) == withoutAccents(want[i]) ? weight : 0;
        all = all && right;
    }
    linesExact += all ? 1 : 0;
}

namespace {
double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}
} // namespace

double Tally::exactPercent() const {
    return percent(exact, words);
}
double Tally::unaccentedPercent() const {
    return percent(unaccented, words);
}
double Tally::linesPercent() const {
    return percent(linesExact, lines);
}

Tally score(const std::vector<EvalLine>& lines, const std::vector<std::u16string>& got,
            CaseMode caseMode, bool byCount) {
    Tally tally;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A result that is missing is scored as an empty line, so its words count as wrong instead
        // of dropping out of the total.
        const std::u16string stage = i < got.size() ? got[i] : std::u16string();
        // In lower case the output is lowered too: a Latin word given back as it was typed
        // ("Remix") is right in a lower-case list. Capitals are taken as they come.
        tally.add(
            wordsOf(inCase(lines[i].reference, caseMode), lines[i].extension),
            wordsOf(caseMode == CaseMode::Upper ? stage : lowerCase(stage), lines[i].extension),
            byCount ? lines[i].count : 1);
    }
    return tally;
}

// Scores a word of the references at its first appearance only, so frequent words weigh no more
// than rare ones. Later appearances are ignored, whether right or wrong.
Tally scoreDistinct(const std::vector<EvalLine>& lines, const std::vector<std::u16string>& got,
                    CaseMode caseMode) {
    Tally tally;
    std::unordered_set<std::u16string> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string stage = i < got.size() ? got[i] : std::u16string();
        const auto want = wordsOf(inCase(lines[i].reference, caseMode), lines[i].extension);
        const auto have =
            wordsOf(caseMode == CaseMode::Upper ? stage : lowerCase(stage), lines[i].extension);
        for (std::size_t w = 0; w < want.size(); ++w) {
            // The key is the word after its case has been set, so Και and και are one word in a
            // lower-case run.
            if (!seen.insert(want[w]).second) {
                continue;
            }
            if (want.size() == have.size()) {
                tally.add({want[w]}, {have[w]});
            } else {
                // The line's words cannot be paired, so the word is entered against an empty list,
                // which counts it as wanted and not found.
                tally.add({want[w]}, {});
            }
        }
    }
    return tally;
}

// The columns are the Latin, the table's result, the stage's result and the reference. spelled
// must come from spellSet over the same lines, since it is indexed without a check.
void printErrors(const std::vector<EvalLine>& lines, const SpelledSet& spelled, CaseMode caseMode,
                 std::size_t limit, bool byCount) {
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (byCount) {
        // A stable sort, so lines with equal counts keep the order of the set and the listing is
        // the same from run to run.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return lines[a].count > lines[b].count;
        });
    }
    std::size_t shown = 0;
    for (const std::size_t i : order) {
        if (shown >= limit) {
            break;
        }
        const EvalLine& line = lines[i];
        const std::u16string& stage = spelled.stage[i];
        const auto want = wordsOf(inCase(line.reference, caseMode), line.extension);
        const auto got =
            wordsOf(caseMode == CaseMode::Upper ? stage : lowerCase(stage), line.extension);
        const auto plain = wordsOf(spelled.table[i], line.extension);
        const auto written = wordsOf(line.latin, line.extension);
        std::string count = byCount ? " (" + std::to_string(line.count) + "x)" : "";
        // With a different number of words there is no telling which one went wrong, so the whole
        // line is printed and takes one place of the limit.
        if (want.size() != got.size()) {
            std::printf("    [line] %s\t%s\t%s\t%s%s\n", toUtf8(line.latin).c_str(),
                        toUtf8(spelled.table[i]).c_str(), toUtf8(stage).c_str(),
                        toUtf8(line.reference).c_str(), count.c_str());
            ++shown;
            continue;
        }
        // The limit is tested here too, as one line can hold several wrong words.
        for (std::size_t w = 0; w < want.size() && shown < limit; ++w) {
            if (got[w] == want[w]) {
                continue;
            }
            // The Latin and the table's result may split into another number of words than the
            // reference; a question mark then stands in for a word that cannot be matched by
            // position.
            const bool paired = written.size() == want.size();
            std::printf("    %s\t%s\t%s\t%s%s\n", paired ? toUtf8(written[w]).c_str() : "?",
                        plain.size() == want.size() ? toUtf8(plain[w]).c_str() : "?",
                        toUtf8(got[w]).c_str(), toUtf8(want[w]).c_str(), count.c_str());
            ++shown;
        }
    }
    if (shown == 0) {
        std::printf("    none\n");
    }
}

} // namespace l2h::bench
