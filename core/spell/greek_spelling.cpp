#include "core/spell/greek_spelling.h"

#include "core/convert/text.h"
#include "core/spell/greek_names.h"
#include "core/spell/greek_ranking.h"
#include "core/spell/greeklish.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/greeklish_tables.h"
#include "core/spell/latin_words.h"
#include "core/system/cores.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace l2h::spell {

namespace {

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// The digits Greeklish writes for the letters they look like ("8" θ, "3" ξ).
bool isLetterDigit(char16_t c) {
    return c == u'8' || c == u'3';
}
bool isGreekMark(char16_t c) {
    return c >= 0x0300 && c <= 0x036F;
}
bool isGreekLetter(char16_t c) {
    return (c >= 0x0386 && c <= 0x03CE && c != 0x0387) || (c >= 0x1F00 && c <= 0x1FFF);
}

// What a word is made of: letters of any script, their marks, digits. A surrogate counts too,
// so that a word with one stays one word (and is never spelled).
bool isWordUnit(char16_t c) {
    if (c < 0x80) {
        return isAsciiLetter(c) || isAsciiDigit(c);
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return true;
    }
    return u_isalpha(c) != 0 || u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK;
}

struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
};

void tokenize(std::u16string_view line, std::vector<Token>& tokens) {
    tokens.clear();
    for (std::size_t at = 0; at < line.size();) {
        if (!isWordUnit(line[at])) {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        while (at < line.size() && isWordUnit(line[at])) {
            ++at;
        }
        tokens.push_back({begin, at});
    }
}

// The line's words pair with the table's when there are as many and what lies between them is
// the same: the table turned each word into one word and kept the rest.
bool wordsPair(std::u16string_view latin, const std::vector<Token>& latinTokens,
               std::u16string_view converted, const std::vector<Token>& convertedTokens) {
    if (latinTokens.size() != convertedTokens.size()) {
        return false;
    }
    std::size_t latinAt = 0;
    std::size_t convertedAt = 0;
    for (std::size_t i = 0; i <= latinTokens.size(); ++i) {
        const std::size_t latinEnd = i < latinTokens.size() ? latinTokens[i].begin : latin.size();
        const std::size_t convertedEnd =
            i < convertedTokens.size() ? convertedTokens[i].begin : converted.size();
        if (latin.substr(latinAt, latinEnd - latinAt) !=
            converted.substr(convertedAt, convertedEnd - convertedAt)) {
            return false;
        }
        if (i < latinTokens.size()) {
            latinAt = latinTokens[i].end;
            convertedAt = convertedTokens[i].end;
        }
    }
    return true;
}

// A word the table made Greek: Greek letters and their marks, and the digits Greeklish uses as
// letters; nothing else. Returns the number of Greek letters, 0 for any other word.
std::size_t greekLetterCount(std::u16string_view word) {
    std::size_t letters = 0;
    for (const char16_t c : word) {
        if (isGreekLetter(c)) {
            ++letters;
        } else if (!isGreekMark(c) && !isLetterDigit(c)) {
            return 0;
        }
    }
    return letters;
}

// The converted word read back into Latin letters that keep what its letters tell: η as "h",
// ω as "w", υ as "y", β as "v", ξ as "ks", χ as "ch", so that choose() weighs the table's own
// letters as it weighs a Greeklish spelling. An η after a letter that "h" would join (θ from
// "th", χ from "kh") is written "i": the key stays right, only that evidence is lost.
void latinReading(std::u16string_view greek, std::u16string& out) {
    out.clear();
    char16_t previous = 0;
    for (std::size_t i = 0; i < greek.size(); ++i) {
        const char16_t c = greek[i];
        if (isLetterDigit(c)) {
            out.push_back(c);
            previous = c;
            continue;
        }
        const char16_t letter = baseGreekLetter(c);
        if (letter < 2) {
            continue; // a mark
        }
        std::u16string_view latin = tables::latinOfGreekLetter(letter);
        if (letter == u'η' &&
            (previous == u'τ' || previous == u'κ' || previous == u'π' || previous == u'δ')) {
            latin = u"i";
        } else if (letter == u'υ' && previous == u'ο') {
            latin = u"u";
        }
        out.append(latin);
        previous = letter;
    }
}

// The separators after which Capitalize makes a letter a capital (toProperInPlace's).
bool isWordBreak(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == 0;
}

// Whether the first letter of a word is a capital.
bool firstLetterIsCapital(std::u16string_view word) {
    for (const char16_t c : word) {
        if (isGreekLetter(c) || isAsciiLetter(c)) {
            return u_isupper(c) != 0 || u_istitle(c) != 0;
        }
    }
    return false;
}

// Greek case mapping into `out`, whose memory serves again.
template <typename Map> void mapCase(std::u16string_view word, std::u16string& out, Map map) {
    out.resize(word.size() + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(out.data(), static_cast<int32_t>(out.size()), word.data(),
                         static_cast<int32_t>(word.size()), "el", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        length = map(out.data(), static_cast<int32_t>(out.size()), word.data(),
                     static_cast<int32_t>(word.size()), "el", &status);
    }
    if (U_FAILURE(status)) {
        out.assign(word);
        return;
    }
    out.resize(static_cast<std::size_t>(length));
}

// The dictionary's word in the case the list asked for: upper case as Greek capitals are
// written (no accents), else lower case with the first letter a capital where `capital`.
void applyCase(std::u16string_view word, CaseMode mode, bool capital, std::u16string& out) {
    if (mode == CaseMode::Upper) {
        mapCase(word, out, u_strToUpper);
        return;
    }
    mapCase(word, out, u_strToLower);
    if (capital && !out.empty() && !U16_IS_SURROGATE(out[0])) {
        out[0] = static_cast<char16_t>(u_totitle(out[0]));
    }
}

// How often each word of the index stands in Greek letters in the listed names themselves: a
// collection that writes Σαββατοκύριακο in one name most likely means it in another.
using SeenWords = std::unordered_map<std::uint32_t, std::uint32_t>;

SeenWords greekWordsOf(const GreeklishIndex& index, std::u16string_view names) {
    SeenWords seen;
    std::u16string lower;
    for (std::size_t at = 0; at < names.size();) {
        if (!isGreekLetter(names[at])) {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        while (at < names.size() && (isGreekLetter(names[at]) || isGreekMark(names[at]))) {
            ++at;
        }
        const std::u16string_view word = names.substr(begin, at - begin);
        std::uint32_t number = index.find(word);
        if (number == GreekCandidate::kNoWord) {
            mapCase(word, lower, u_strToLower);
            number = index.find(lower);
        }
        if (number != GreekCandidate::kNoWord) {
            ++seen[number];
        }
    }
    return seen;
}

// Spells the words of one list, with its buffers kept from word to word.
class Speller {
public:
    Speller(const GreeklishIndex& index, const SpellingOptions& options, const SeenWords& seen)
        : m_index(index), m_options(options), m_seen(seen) {}

    // The index's choice for the word `converted` (the table's), read from `latin` where
    // known, else from the converted word's own letters (into `reading`).
    std::optional<GreeklishIndex::Choice> choose(std::u16string_view latin,
                                                 std::u16string_view converted,
                                                 std::u16string& reading) const {
        // Words of one letter are spelled too: "i" is far more often the article η than ι,
        // which the table writes (the evaluation set's phrases gain 3 %).
        if (greekLetterCount(converted) == 0) {
            return std::nullopt;
        }
        const bool fromReading = latin.empty();
        if (fromReading) {
            latinReading(converted, reading);
            latin = reading;
        }
        std::optional<GreeklishIndex::Choice> choice = m_index.choose(latin);
        if (choice && !m_seen.empty()) {
            bool any = false;
            for (GreekCandidate& candidate : choice->candidates) {
                const auto found = m_seen.find(candidate.number);
                if (found != m_seen.end()) {
                    candidate.seen = found->second;
                    any = true;
                }
            }
            if (any) {
                choice->ambiguous =
                    rankCandidates(choice->candidates, m_index, firstLetterIsCapital(latin));
                choice->word = choice->candidates.front().word;
            }
        }
        if (choice && !fromReading && writtenAgainst(choice->candidates.front())) {
            choice.reset(); // no word of the index is written so: as one it lacks
        }
        // A name that only prefixes make a word of, or a genitive only names spelled otherwise
        // than surnames are stand for, that ends as a surname does is the surname
        // (Makropoulos: Μακρόπουλος, not μακρο-πούλος; Papadopoulou: Παπαδοπούλου, not
        // Παπαδόπουλου).
        if (choice && firstLetterIsCapital(latin)) {
            const auto& candidates = choice->candidates;
            const bool compounds = std::all_of(candidates.begin(), candidates.end(),
                                               [](const GreekCandidate& c) { return c.compound; });
            const bool otherNames =
                !compounds && latin.size() > 3 && latin.substr(latin.size() - 2) == u"ou" &&
                std::all_of(candidates.begin(), candidates.end(), [](const GreekCandidate& c) {
                    return c.compound || (c.name && !endsAsSurname(c.word));
                });
            // The surname is asked for only where it could win: most words are neither.
            if (compounds || otherNames) {
                const std::optional<std::u16string> surname = surnameByEnding(latin);
                if (surname && (compounds || surname->ends_with(u"ου"))) {
                    choice.reset();
                }
            }
        }
        if (!choice) {
            GreekCandidate unknown;
            if (std::optional<std::u16string> name = surnameByEnding(latin)) {
                unknown.word = std::move(*name);
                unknown.name = true;
            } else if (std::optional<std::u16string> usual = usualGreekLetters(latin);
                       usual && !fromReading) {
                // No word of the index: the letters Greeklish means (v is β), not the table's
                // look-alikes (v as ν), where the Latin is known.
                unknown.word = m_index.stress(firstLetterIsCapital(latin)).accented(*usual);
                unknown.guessed = true;
            } else {
                return choice;
            }
            choice.emplace();
            choice->word = unknown.word;
            choice->candidates.push_back(std::move(unknown));
        }
        return choice;
    }

    // The chosen word in the list's case, into word(); false when the word stays as the table
    // made it. Fills the mark's kind and alternatives.
    bool spell(const GreeklishIndex::Choice& choice, std::u16string_view converted, bool startsName,
               SpellingMark& mark) {
        const GreekCandidate& best = choice.candidates.front();
        // Written against the word's own letters: more likely a word the dictionary lacks.
        if (writtenAgainst(best)) {
            return false;
        }
        const bool capital =
            m_options.caseMode != CaseMode::Lower &&
            (firstLetterIsCapital(converted) ||
             (m_options.caseMode == CaseMode::Proper && startsName && !converted.empty() &&
              !isGreekLetter(converted[0]) && !isAsciiLetter(converted[0])));
        applyCase(choice.word, m_options.caseMode, capital, m_word);
        if (m_word == converted) {
            return false;
        }
        mark.kind = SpellingMark::Kind::Changed;
        mark.alternatives.clear();
        if (choice.ambiguous) {
            // The other words worth offering, spelled differently in this case.
            for (std::size_t i = 1; i < choice.candidates.size() && mark.alternatives.size() < 8;
                 ++i) {
                const GreekCandidate& candidate = choice.candidates[i];
                if (!worthOffering(best, candidate)) {
                    break;
                }
                applyCase(candidate.word, m_options.caseMode, capital, m_alternative);
                if (m_alternative != m_word &&
                    std::find(mark.alternatives.begin(), mark.alternatives.end(), m_alternative) ==
                        mark.alternatives.end()) {
                    mark.alternatives.push_back(m_alternative);
                }
            }
            if (!mark.alternatives.empty()) {
                mark.kind = SpellingMark::Kind::Ambiguous;
            }
        }
        return true;
    }

    const std::u16string& word() const { return m_word; }

private:
    const GreeklishIndex& m_index;
    const SpellingOptions& m_options;
    const SeenWords& m_seen;
    std::u16string m_word;
    std::u16string m_alternative;
};

// The next line of a CR LF text from `at`, without its line end; `at` moves past it.
std::optional<std::u16string_view> nextLine(std::u16string_view text, std::size_t& at,
                                            bool& ended) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    const std::size_t end = text.find(kLineEnd, at);
    std::u16string_view line;
    if (end == std::u16string_view::npos) {
        line = text.substr(at);
        at = text.size();
        ended = false;
    } else {
        line = text.substr(at, end - at);
        at = end + kLineEnd.size();
        ended = true;
    }
    return line;
}

// The part of a name before its extension; a name that starts with its only dot (".bashrc")
// has none.
std::u16string_view stem(std::u16string_view name, bool hasExtension) {
    if (!hasExtension) {
        return name;
    }
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// One word of a line: the Latin it was read from and the index's choice.
struct LineWord {
    std::u16string_view latin;
    std::u16string reading; // the Latin read back from the table's letters, where none is known
    std::optional<GreeklishIndex::Choice> choice;
};

// Whether only spaces or underscores part two words of a line: words of one phrase.
bool follows(std::u16string_view stem, const Token& before, const Token& after) {
    if (after.begin <= before.end) {
        return false;
    }
    const std::u16string_view gap = stem.substr(before.end, after.begin - before.end);
    return gap.find_first_not_of(u" _") == std::u16string_view::npos;
}

// The parts of names that are no Greek whatever the index says (lower case): a number may
// follow them (CD1, vol2).
constexpr std::u16string_view kLatinNameParts[] = {
    u"feat",     u"ft",        u"remix",        u"mix",     u"live",       u"cd",       u"dvd",
    u"vol",      u"radio",     u"edit",         u"version", u"remastered", u"remaster", u"original",
    u"acoustic", u"unplugged", u"instrumental", u"demo",    u"bonus",      u"intro",    u"outro",
    u"dj",       u"mc",        u"official",     u"video",   u"hd",         u"hq",       u"lyrics",
    u"extended", u"club",      u"karaoke",      u"cover",   u"medley",     u"disc",     u"mp3",
};

// How often a Greek word must be used for an English word of the same letters to be read as
// it even beside other English words: the word list counts every word it has seen at least
// once (its word lists and dictionaries), the everyday words far more.
constexpr std::uint32_t kGreekOverLatin = 3;

// How surely a word written in Latin letters is no Greek: a name part (feat, CD1), or an English
// word the index has no word for, surely; an English word whose Greek words are hardly used
// (it, my, come: ιτ, μυ, κομμέ) only beside a word that surely is (Shake It, My Number One).
enum class Latinness : std::uint8_t { Greek, Beside, Sure };

Latinness latinness(std::u16string_view latin, const std::optional<GreeklishIndex::Choice>& choice,
                    const LatinWords* latinWords) {
    std::u16string lower;
    std::size_t letters = 0;
    for (const char16_t c : latin) {
        if (isAsciiLetter(c)) {
            if (letters != lower.size()) {
                return Latinness::Greek; // a letter after a digit
            }
            lower.push_back(c < u'a' ? static_cast<char16_t>(c - u'A' + u'a') : c);
            ++letters;
        } else if (isAsciiDigit(c)) {
            lower.push_back(c);
        } else {
            return Latinness::Greek;
        }
    }
    const std::u16string_view part = std::u16string_view(lower).substr(0, letters);
    if (std::find(std::begin(kLatinNameParts), std::end(kLatinNameParts), part) !=
        std::end(kLatinNameParts)) {
        return Latinness::Sure;
    }
    if (letters == 0 || letters != lower.size() || latinWords == nullptr ||
        !latinWords->contains(latin)) {
        return Latinness::Greek;
    }
    if (!choice || choice->candidates.front().guessed) {
        return Latinness::Sure;
    }
    const bool hardlyUsed = std::all_of(
        choice->candidates.begin(), choice->candidates.end(),
        [](const GreekCandidate& c) { return c.frequency < kGreekOverLatin && c.seen == 0; });
    return hardlyUsed ? Latinness::Beside : Latinness::Greek;
}

// A name with this many words surely English, and this many tenths of its words English, is
// English as a whole.
constexpr std::size_t kLeastSureInEnglishName = 2;
constexpr std::size_t kEnglishNameTenths = 6;

bool isEnglish(std::u16string_view latinStem, const Token& token, const LatinWords* latinWords) {
    return latinWords != nullptr &&
           latinWords->contains(latinStem.substr(token.begin, token.end - token.begin));
}

// A phrase (words parted by spaces alone) with this many words of three letters or more that
// no Greek word is written as, and this many tenths of its words such or English, is in a
// language of its own (Besame mucho, Via con me, Piu bella cosa): all of it stays as written.
constexpr std::size_t kLeastForeignInPhrase = 2;
constexpr std::size_t kForeignPhraseTenths = 7;

bool isNamePart(std::u16string_view latin) {
    std::u16string lower;
    for (const char16_t c : latin) {
        if (isAsciiDigit(c)) {
            return true; // CD1, 2nd
        }
        lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    return std::find(std::begin(kLatinNameParts), std::end(kLatinNameParts), lower) !=
           std::end(kLatinNameParts);
}

// -is, -as, -os, -es, -ou: how Greek names end in Latin letters, and seldom a word of the
// languages whose songs a Greek collection holds.
bool endsAsGreekName(std::u16string_view latin) {
    if (latin.size() < 2) {
        return false;
    }
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    const char16_t last = lower(latin.back());
    const char16_t before = lower(latin[latin.size() - 2]);
    return (last == u's' && before == u'i') || (last == u'u' && before == u'o');
}

void keepForeignPhrases(std::u16string_view latinStem, const std::vector<Token>& tokens,
                        const std::vector<LineWord>& words, const std::vector<Latinness>& how,
                        std::vector<bool>& kept) {
    for (std::size_t first = 0; first < tokens.size();) {
        std::size_t last = first;
        while (last + 1 < tokens.size() && follows(latinStem, tokens[last], tokens[last + 1])) {
            ++last;
        }
        std::size_t counted = 0;
        std::size_t unknown = 0;
        std::size_t foreign = 0;
        for (std::size_t t = first; t <= last; ++t) {
            const std::u16string_view latin =
                latinStem.substr(tokens[t].begin, tokens[t].end - tokens[t].begin);
            if (latin.size() < 3 || isNamePart(latin)) {
                continue; // too short to tell, or a part of any name (feat, CD1)
            }
            ++counted;
            const auto& choice = words[t].choice;
            // A name the dictionary lacks is still Greek where it ends as Greek names do
            // (Mazonakis, Bithikotsis, Paparizou).
            const bool noGreek = (!choice || choice->candidates.front().guessed) &&
                                 !surnameByEnding(latin).has_value() && !endsAsGreekName(latin);
            unknown += noGreek ? 1 : 0;
            foreign += noGreek || how[t] != Latinness::Greek ? 1 : 0;
        }
        if (unknown >= kLeastForeignInPhrase && foreign * 10 >= counted * kForeignPhraseTenths) {
            std::fill(kept.begin() + static_cast<std::ptrdiff_t>(first),
                      kept.begin() + static_cast<std::ptrdiff_t>(last) + 1, true);
        }
        first = last + 1;
    }
}

// Which words of a paired line stay in Latin letters: the sure ones, and those only likely
// beside a word of the phrase that stays.
void wordsKeptLatin(std::u16string_view latinStem, const std::vector<Token>& tokens,
                    const std::vector<LineWord>& words, const LatinWords* latinWords,
                    std::vector<bool>& kept) {
    std::vector<Latinness> how(tokens.size());
    kept.assign(tokens.size(), false);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        how[t] = latinness(latinStem.substr(tokens[t].begin, tokens[t].end - tokens[t].begin),
                           words[t].choice, latinWords);
        kept[t] = how[t] == Latinness::Sure;
    }
    // A name mostly of English words (Love Me Tender, an artist credited in Latin letters) is
    // English as a whole: every English word of it stays, however Greek it also reads.
    // Words of two letters are English and Greeklish alike (to, me, na): they count for neither.
    std::size_t sure = 0;
    std::size_t english = 0;
    std::size_t counted = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].end - tokens[t].begin < 3) {
            continue;
        }
        ++counted;
        sure += how[t] == Latinness::Sure ? 1 : 0;
        english +=
            how[t] != Latinness::Greek || isEnglish(latinStem, tokens[t], latinWords) ? 1 : 0;
    }
    if (sure >= kLeastSureInEnglishName && english * 10 >= counted * kEnglishNameTenths) {
        // And a word no Greek word is written as, in such a name, is foreign too (Iglesias).
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const auto& choice = words[t].choice;
            const bool unknown = choice && choice->candidates.front().guessed;
            kept[t] = kept[t] || unknown || isEnglish(latinStem, tokens[t], latinWords);
        }
    }
    keepForeignPhrases(latinStem, tokens, words, how, kept);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            const std::size_t t = pass == 0 ? k : tokens.size() - 1 - k;
            if (kept[t] || how[t] != Latinness::Beside) {
                continue;
            }
            const bool before =
                t > 0 && kept[t - 1] && follows(latinStem, tokens[t - 1], tokens[t]);
            const bool after = t + 1 < tokens.size() && kept[t + 1] &&
                               follows(latinStem, tokens[t], tokens[t + 1]);
            kept[t] = before || after;
        }
    }
}

// A word kept in Latin letters in the list's case: lower or upper case as the table made every
// other word; Capitalize keeps it as it was written (CD1, not Cd1).
void latinInCase(std::u16string_view word, CaseMode mode, std::u16string& out) {
    out.assign(word);
    for (char16_t& c : out) {
        if (mode == CaseMode::Lower && c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        } else if (mode == CaseMode::Upper && c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
}

bool endsSentence(char16_t c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u';' || c == 0x037E;
}

// Whether token `t` is the first word of a sentence that ends with a question mark (Latin or
// Greek: ; is the Greek one).
bool opensQuestion(std::u16string_view stem, const std::vector<Token>& tokens, std::size_t t) {
    const std::size_t from = t == 0 ? 0 : tokens[t - 1].end;
    const std::u16string_view before = stem.substr(from, tokens[t].begin - from);
    if (t > 0 && std::none_of(before.begin(), before.end(), endsSentence)) {
        return false;
    }
    for (std::size_t at = tokens[t].end; at < stem.size(); ++at) {
        if (endsSentence(stem[at])) {
            return stem[at] == u'?' || stem[at] == u';' || stem[at] == 0x037E;
        }
    }
    return false;
}

// Each word ranked again with its neighbours (greek_ranking.cpp): the words before and after
// it in the phrase as chosen, and the next word's ending. Left to right, each word with its
// neighbours' picks.
void applyContext(const GreeklishIndex& index, std::u16string_view stem,
                  const std::vector<Token>& tokens, std::vector<LineWord>& words) {
    if (words.size() < 2) {
        return;
    }
    const auto pick = [&](std::size_t t) {
        const auto& choice = words[t].choice;
        return choice ? choice->candidates.front().number : GreekCandidate::kNoWord;
    };
    for (std::size_t t = 0; t < words.size(); ++t) {
        auto& choice = words[t].choice;
        if (!choice || choice->candidates.size() < 2) {
            continue;
        }
        GreekNeighbours neighbours;
        if (t > 0 && follows(stem, tokens[t - 1], tokens[t])) {
            neighbours.before = pick(t - 1);
            if (words[t - 1].choice) {
                neighbours.previous = words[t - 1].choice->word;
            }
        }
        neighbours.opensQuestion = opensQuestion(stem, tokens, t);
        if (t + 1 < words.size() && follows(stem, tokens[t], tokens[t + 1])) {
            neighbours.after = pick(t + 1);
            if (words[t + 1].choice) {
                neighbours.next = words[t + 1].choice->word;
            }
        }
        if (neighbours.before == GreekCandidate::kNoWord &&
            neighbours.after == GreekCandidate::kNoWord && neighbours.next.empty() &&
            !neighbours.opensQuestion) {
            continue;
        }
        choice->ambiguous = rankCandidates(choice->candidates, index,
                                           firstLetterIsCapital(words[t].latin), neighbours);
        choice->word = choice->candidates.front().word;
    }
}

SpellingResult spellLines(const GreeklishIndex& index, std::u16string_view latin,
                          std::u16string_view converted, const SpellingOptions& options,
                          const SeenWords& seen) {
    SpellingResult result;
    result.text.reserve(converted.size() + converted.size() / 4);
    Speller speller(index, options, seen);
    std::vector<Token> latinTokens;
    std::vector<Token> convertedTokens;
    std::vector<LineWord> words;
    SpellingMark mark;
    std::u16string keptLatin; // a word kept in Latin letters, in the list's case
    std::vector<bool> keptLatinWords;
    std::size_t latinAt = 0;
    std::size_t convertedAt = 0;
    for (std::size_t lineNumber = 0;; ++lineNumber) {
        bool ended = false;
        bool latinEnded = false;
        const std::optional<std::u16string_view> line = nextLine(converted, convertedAt, ended);
        if (!line) {
            break;
        }
        const std::optional<std::u16string_view> latinLine = nextLine(latin, latinAt, latinEnded);
        const std::u16string_view convertedStem = stem(*line, options.namesHaveExtensions);
        tokenize(convertedStem, convertedTokens);
        bool paired = false;
        std::u16string_view latinStem;
        if (latinLine) {
            latinStem = stem(*latinLine, options.namesHaveExtensions);
            tokenize(latinStem, latinTokens);
            paired = wordsPair(latinStem, latinTokens, convertedStem, convertedTokens);
        }
        // Each word's choice first, then the choices its neighbours make likelier.
        words.resize(convertedTokens.size());
        for (std::size_t t = 0; t < convertedTokens.size(); ++t) {
            const Token& token = convertedTokens[t];
            LineWord& lineWord = words[t];
            lineWord.latin = paired ? latinStem.substr(latinTokens[t].begin,
                                                       latinTokens[t].end - latinTokens[t].begin)
                                    : std::u16string_view();
            lineWord.reading.clear();
            lineWord.choice = speller.choose(
                lineWord.latin, convertedStem.substr(token.begin, token.end - token.begin),
                lineWord.reading);
            if (lineWord.latin.empty()) {
                lineWord.latin = lineWord.reading;
            }
        }
        applyContext(index, convertedStem, convertedTokens, words);
        if (paired) {
            wordsKeptLatin(latinStem, latinTokens, words, options.latinWords, keptLatinWords);
        }
        const std::size_t lineStart = result.text.size();
        std::size_t copied = 0;
        for (std::size_t t = 0; t < convertedTokens.size(); ++t) {
            const Token& token = convertedTokens[t];
            const std::u16string_view word =
                convertedStem.substr(token.begin, token.end - token.begin);
            // Where the table capitalised nothing because the word begins with a digit
            // ("8αλασσα"), Capitalize still wants its first letter a capital.
            const bool startsName = token.begin == 0 || isWordBreak(convertedStem[token.begin - 1]);
            const std::u16string_view latinWord =
                paired ? latinStem.substr(latinTokens[t].begin,
                                          latinTokens[t].end - latinTokens[t].begin)
                       : std::u16string_view();
            const bool keepLatin = paired && keptLatinWords[t] && latinWord != word;
            if (keepLatin) {
                mark.kind = SpellingMark::Kind::Changed;
                mark.alternatives.clear();
            } else if (!words[t].choice ||
                       !speller.spell(*words[t].choice, word, startsName, mark)) {
                continue;
            }
            if (keepLatin) {
                latinInCase(latinWord, options.caseMode, keptLatin);
            }
            const std::u16string_view spelled =
                keepLatin ? std::u16string_view(keptLatin) : speller.word();
            result.text.append(line->substr(copied, token.begin - copied));
            mark.replaced.assign(word);
            mark.line = lineNumber;
            mark.column = result.text.size() - lineStart;
            mark.length = spelled.size();
            result.text.append(spelled);
            copied = token.end;
            ++result.changed;
            if (mark.kind == SpellingMark::Kind::Ambiguous) {
                ++result.ambiguous;
            }
            result.marks.push_back(mark);
        }
        result.text.append(line->substr(copied));
        if (ended) {
            result.text.append(kLineEnd);
        }
    }
    return result;
}

// Where the line after `lines` more lines of `text` from `at` starts (text's end when it has
// fewer).
std::size_t afterLines(std::u16string_view text, std::size_t at, std::size_t lines) {
    for (; lines > 0 && at < text.size(); --lines) {
        const std::size_t end = text.find(kLineEnd, at);
        at = end == std::u16string_view::npos ? text.size() : end + kLineEnd.size();
    }
    return at;
}

std::size_t lineEndsIn(std::u16string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(kLineEnd, at)) != std::u16string_view::npos;
         at += kLineEnd.size()) {
        ++count;
    }
    return count;
}

// Below this many units a list is spelled in one go: a thread costs more than it saves.
constexpr std::size_t kPartUnits = std::size_t{1} << 17;
constexpr unsigned kMostThreads = 4;

} // namespace

SpellingResult correctGreekSpelling(const GreeklishIndex& index, std::u16string_view latin,
                                    std::u16string_view converted, const SpellingOptions& options) {
    const unsigned most =
        options.threads != 0 ? options.threads : std::min(kMostThreads, usableCores());
    const auto parts = static_cast<unsigned>(
        std::min<std::size_t>(most, std::max<std::size_t>(1, converted.size() / kPartUnits)));
    const SeenWords seen = greekWordsOf(index, latin);
    if (parts < 2) {
        return spellLines(index, latin, converted, options, seen);
    }
    // Each part whole lines of both lists, the same lines of each; the lines of a part are
    // spelled as they would be in the whole list.
    struct Part {
        std::u16string_view latin;
        std::u16string_view converted;
        std::size_t firstLine = 0;
        SpellingResult result;
        std::exception_ptr error;
    };
    std::vector<Part> split;
    std::size_t convertedAt = 0;
    std::size_t latinAt = 0;
    std::size_t line = 0;
    for (unsigned k = 1; k <= parts && convertedAt < converted.size(); ++k) {
        std::size_t cut = converted.size();
        if (k < parts) {
            const std::size_t end =
                converted.find(kLineEnd, std::max(convertedAt, converted.size() / parts * k));
            cut = end == std::u16string_view::npos ? converted.size() : end + kLineEnd.size();
        }
        const std::u16string_view piece = converted.substr(convertedAt, cut - convertedAt);
        const std::size_t lines = lineEndsIn(piece) + (piece.ends_with(kLineEnd) ? 0 : 1);
        const std::size_t latinCut =
            cut == converted.size() ? latin.size() : afterLines(latin, latinAt, lines);
        split.push_back({latin.substr(latinAt, latinCut - latinAt), piece, line, {}, {}});
        convertedAt = cut;
        latinAt = latinCut;
        line += lines;
    }
    {
        const auto spellPart = [&](Part& part) {
            try {
                part.result = spellLines(index, part.latin, part.converted, options, seen);
            } catch (...) {
                part.error = std::current_exception();
            }
        };
        // The first part here; a part the system gives no thread for, here too.
        std::vector<std::thread> threads;
        std::vector<Part*> here = {&split[0]};
        for (std::size_t i = 1; i < split.size(); ++i) {
            try {
                threads.emplace_back(spellPart, std::ref(split[i]));
            } catch (const std::system_error&) {
                here.push_back(&split[i]);
            }
        }
        for (Part* part : here) {
            spellPart(*part);
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    SpellingResult result;
    std::size_t units = 0;
    std::size_t marks = 0;
    for (const Part& part : split) {
        if (part.error) {
            std::rethrow_exception(part.error);
        }
        units += part.result.text.size();
        marks += part.result.marks.size();
    }
    result.text.reserve(units);
    result.marks.reserve(marks);
    for (Part& part : split) {
        result.text += part.result.text;
        for (SpellingMark& mark : part.result.marks) {
            mark.line += part.firstLine;
            result.marks.push_back(std::move(mark));
        }
        result.changed += part.result.changed;
        result.ambiguous += part.result.ambiguous;
    }
    return result;
}

std::vector<std::u16string> rankGreekSuggestions(const GreeklishIndex& index,
                                                 std::u16string_view misspelled,
                                                 std::span<const std::u16string> suggestions,
                                                 std::u16string_view latin) {
    std::vector<std::u16string> ranked;
    std::u16string reading;
    if (latin.empty()) {
        latinReading(misspelled, reading);
        latin = reading;
    }
    const std::optional<GreeklishIndex::Choice> choice = index.choose(latin);
    if (choice) {
        // In the misspelled word's case: all capitals, a first capital, or the dictionary's.
        std::size_t capitals = 0;
        std::size_t letters = 0;
        for (const char16_t c : misspelled) {
            if (isGreekLetter(c)) {
                ++letters;
                capitals += u_isupper(c) != 0 ? 1 : 0;
            }
        }
        const bool upper = letters > 1 && capitals == letters;
        const bool capital = firstLetterIsCapital(misspelled);
        std::u16string cased;
        for (const GreekCandidate& candidate : choice->candidates) {
            if (upper) {
                applyCase(candidate.word, CaseMode::Upper, false, cased);
            } else if (capital) {
                applyCase(candidate.word, CaseMode::Proper, true, cased);
            } else {
                cased = candidate.word;
            }
            if (std::find(ranked.begin(), ranked.end(), cased) == ranked.end()) {
                ranked.push_back(cased);
            }
        }
    }
    const std::size_t ofKey = ranked.size();
    for (const std::u16string& suggestion : suggestions) {
        const auto keyEnd = ranked.begin() + static_cast<std::ptrdiff_t>(ofKey);
        if (std::find(ranked.begin(), keyEnd, suggestion) == keyEnd &&
            std::find(keyEnd, ranked.end(), suggestion) == ranked.end()) {
            ranked.push_back(suggestion);
        }
    }
    return ranked;
}

} // namespace l2h::spell
