#include "core/spell/greek_repair.h"

#include "core/alphabet/utf8.h"
#include "core/convert/text.h"
#include "core/spell/greeklish.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/word_rules.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace l2h::spell {

namespace {

// The code pages a Greek name is garbled through, their tables taken from ICU's converters
// once, so that trying a way back costs a table look-up a character.
enum Page { kWindows1252, kWindows1253, kDos437, kDos737, kPageCount };
constexpr const char* kIcuNames[kPageCount] = {"windows-1252", "windows-1253", "ibm-437",
                                               "ibm-737"};
constexpr const char* kShownNames[kPageCount] = {"Windows-1252", "Windows-1253", "DOS 437",
                                                 "DOS 737"};

constexpr char16_t kNoCharacter = 0xFFFF;

struct CodePage {
    std::array<char16_t, 256> decode{};
    std::vector<std::int16_t> encode = std::vector<std::int16_t>(0x10000, -1);
};

std::array<CodePage, kPageCount> buildCodePages() {
    std::array<CodePage, kPageCount> pages;
    for (int p = 0; p < kPageCount; ++p) {
        CodePage& page = pages[p];
        page.decode.fill(kNoCharacter);
        // ASCII is the same in all four as names use it (ICU's DOS tables move a few control
        // codes about, which no name holds).
        for (int b = 0; b < 0x80; ++b) {
            page.decode[b] = static_cast<char16_t>(b);
            page.encode[b] = static_cast<std::int16_t>(b);
        }
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(kIcuNames[p], &status);
        if (U_FAILURE(status)) {
            continue; // without ICU's table, no way back through this page is tried
        }
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            UChar out[4];
            status = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(converter, out, 4, &byte, 1, &status);
            if (U_FAILURE(status) || n != 1 || U16_IS_SURROGATE(out[0]) || out[0] == 0xFFFD ||
                out[0] == 0x1A) {
                continue;
            }
            page.decode[b] = out[0];
            if (page.encode[out[0]] < 0) {
                page.encode[out[0]] = static_cast<std::int16_t>(b);
            }
        }
        ucnv_close(converter);
    }
    // Windows reads a byte of 0x80..0x9F that its page leaves undefined as the C1 control of
    // that value, and Latin-1 reads every one of them so: the same bytes back.
    for (const int p : {kWindows1252, kWindows1253}) {
        for (int c = 0x80; c < 0xA0; ++c) {
            if (pages[p].encode[c] < 0) {
                pages[p].encode[c] = static_cast<std::int16_t>(c);
            }
        }
    }
    return pages;
}

const std::array<CodePage, kPageCount>& codePages() {
    static const std::array<CodePage, kPageCount> pages = buildCodePages();
    return pages;
}

// A C1 control where Windows-1252 has a character: the text was read as Latin-1.
bool readAsLatin1(char16_t c) {
    if (c < 0x80 || c >= 0xA0) {
        return false;
    }
    const char16_t western = codePages()[kWindows1252].decode[c];
    return western != kNoCharacter && western != c;
}

// One way back: the text's characters as bytes of the page they were wrongly read in, and
// those bytes read as they were written.
enum class Step : std::uint8_t {
    Windows1253From1252, // Greek Windows bytes read as Western
    Dos737From437,       // Greek DOS bytes read as American DOS (zip archives)
    Utf8From1252,        // UTF-8 read as Western
    Utf8From1253,        // UTF-8 read as Greek Windows
};

struct Candidate {
    std::u16string text;
    std::array<Step, 3> steps{};
    std::array<bool, 3> latin1{}; // the step's text was read as Latin-1, not Windows-1252
    int count = 0;
};

bool reread(std::u16string_view in, Page from, Page to, std::u16string& out, bool& latin1) {
    const CodePage& source = codePages()[from];
    const CodePage& target = codePages()[to];
    out.clear();
    latin1 = false;
    for (const char16_t c : in) {
        if (c < 0x80) {
            out += c;
            continue;
        }
        const std::int16_t byte = source.encode[c];
        if (byte < 0) {
            return false;
        }
        const char16_t back = target.decode[static_cast<unsigned char>(byte)];
        if (back == kNoCharacter) {
            return false;
        }
        latin1 = latin1 || (from == kWindows1252 && readAsLatin1(c));
        out += back;
    }
    return true;
}

bool undoUtf8(std::u16string_view in, Page from, std::u16string& out, bool& latin1) {
    const CodePage& source = codePages()[from];
    std::string bytes;
    bytes.reserve(in.size());
    latin1 = false;
    for (const char16_t c : in) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        const std::int16_t byte = source.encode[c];
        if (byte < 0) {
            return false;
        }
        latin1 = latin1 || (from == kWindows1252 && readAsLatin1(c));
        bytes += static_cast<char>(byte);
    }
    out.resize(utf16Room(bytes.size()));
    const std::size_t units = decodeUtf8(bytes, out.data());
    if (units == kNotUtf8) {
        return false;
    }
    out.resize(units);
    return true;
}

// What a text says of itself as Greek.
struct Judgement {
    bool sound = true;            // nothing in it that no Greek name holds
    std::size_t greekLetters = 0; // in words of Greek letters
    std::size_t knownLetters = 0; // in those the dictionary has
    std::size_t greekWords = 0;
    std::size_t knownWords = 0;
    // a word of two letters or more that the dictionary has, or the article or "or"
    bool knownLongWord = false;
    std::size_t foreignLetters = 0; // letters neither Greek nor ASCII
    double usage = 0;               // how used its known words are, summed as logarithms
};

// Characters a garbled name shows and a repaired one never holds: controls, the replacement
// character, DOS's arrows, mathematics, box drawing and blocks.
bool neverInGreekName(UChar32 c) {
    return u_iscntrl(c) || c == 0xFFFD || (c >= 0x2190 && c <= 0x23FF) ||
           (c >= 0x2500 && c <= 0x25FF);
}

bool isGreekLetter(UChar32 c) {
    const char16_t base = baseGreekLetter(c);
    return base > 1;
}

// The one-letter words a name may be: ο, η, ή. Other single letters stand for too much else
// (Swedish å reads as ε).
bool isOneLetterWord(std::u16string_view word) {
    return word.size() == 1 &&
           std::u16string_view(u"οηήΟΗΉ").find(word[0]) != std::u16string_view::npos;
}

void judgeWord(const GreeklishIndex& index, std::u16string_view word, std::size_t letters,
               Judgement& j) {
    j.greekLetters += letters;
    ++j.greekWords;
    const CasePattern pattern = casePattern(word);
    if (pattern == CasePattern::Mixed) {
        j.sound = false;
        return;
    }
    if (pattern != CasePattern::Capitals) {
        const std::size_t finalSigma = word.find(u'ς');
        if (finalSigma != std::u16string_view::npos && finalSigma + 1 != word.size()) {
            j.sound = false;
            return;
        }
    }
    const std::optional<std::uint32_t> used = index.usageOfLetters(word);
    if (!used) {
        return;
    }
    j.knownLetters += letters;
    ++j.knownWords;
    j.knownLongWord = j.knownLongWord || letters >= 2 || isOneLetterWord(word);
    j.usage += std::log2(2.0 + *used);
}

// What names write between two letters without a space: Θεσ/νίκη, Rock'n'Roll, Α.Ε.Κ.
bool joinsWords(UChar32 c) {
    return c < 0x80 ? (u_isalnum(c) == 0 && c != u'\x7F')
                    : std::u16string_view(u"–—‐’‘΄").find(static_cast<char16_t>(c)) !=
                          std::u16string_view::npos;
}

Judgement judge(const GreeklishIndex& index, std::u16string_view text) {
    Judgement j;
    std::size_t runStart = 0;
    std::size_t greek = 0;
    std::size_t other = 0;
    const auto endRun = [&](std::size_t end) {
        if (greek > 0 && other > 0) {
            j.sound = false; // a word of Greek and Latin letters: no way back gives one
        } else if (greek > 0) {
            judgeWord(index, text.substr(runStart, end - runStart), greek, j);
        }
        greek = 0;
        other = 0;
    };
    bool afterLetter = false; // the character before was a letter
    UChar32 joiner = 0;       // the one character since the last letter, if not a letter
    for (std::size_t at = 0; at < text.size() && j.sound;) {
        const std::size_t start = at;
        UChar32 c = 0;
        U16_NEXT(text.data(), at, text.size(), c);
        if (neverInGreekName(c)) {
            j.sound = false;
            break;
        }
        const bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
        const bool letter = u_isalpha(c) != 0;
        if (!letter && !mark) {
            endRun(start);
            joiner = afterLetter ? c : 0;
            afterLetter = false;
            continue;
        }
        if (letter && joiner != 0 && !joinsWords(joiner)) {
            j.sound = false; // Ξ£Ξ¬: a symbol inside a word is a byte read wrongly
            break;
        }
        joiner = 0;
        afterLetter = letter || afterLetter;
        if (greek == 0 && other == 0) {
            runStart = start;
        }
        if (letter) {
            const bool isGreek = isGreekLetter(c);
            ++(isGreek ? greek : other);
            j.foreignLetters += !isGreek && c >= 0x80 ? 1 : 0;
        }
    }
    if (j.sound) {
        endRun(text.size());
    }
    return j;
}

// Whether the dictionary vouches for a text as Greek: most of its Greek letters in words it
// has, one of them longer than a letter.
bool vouched(const Judgement& j) {
    return j.sound && j.knownLongWord && 3 * j.knownLetters >= j.greekLetters;
}

// Letters a word: a wrong reading breaks words with symbols (Είχε read wrongly as Πά÷Η).
double wordLength(const Judgement& j) {
    return j.greekWords == 0
               ? 0.0
               : static_cast<double>(j.greekLetters) / static_cast<double>(j.greekWords);
}

double knownShare(const Judgement& j) {
    return j.greekLetters == 0
               ? 0.0
               : static_cast<double>(j.knownLetters) / static_cast<double>(j.greekLetters);
}

std::string stepText(Step step, bool latin1) {
    const char* western = latin1 ? "Latin-1" : kShownNames[kWindows1252];
    switch (step) {
    case Step::Windows1253From1252:
        return std::string(kShownNames[kWindows1253]) + " read as " + western;
    case Step::Dos737From437:
        return std::string(kShownNames[kDos737]) + " read as " + kShownNames[kDos437];
    case Step::Utf8From1252:
        return std::string("UTF-8 read as ") + western;
    case Step::Utf8From1253:
        return std::string("UTF-8 read as ") + kShownNames[kWindows1253];
    }
    return {};
}

// The garbling as it happened: the last way back undoes the first wrong reading.
std::string howGarbled(const Candidate& c) {
    std::string how;
    for (int i = c.count - 1; i >= 0;) {
        const std::string text = stepText(c.steps[i], c.latin1[i]);
        int times = 1;
        while (i - times >= 0 && stepText(c.steps[i - times], c.latin1[i - times]) == text) {
            ++times;
        }
        how += how.empty() ? "" : ", then ";
        how += text;
        how += times == 2 ? ", twice" : times == 3 ? ", three times" : "";
        i -= times;
    }
    return how;
}

// Double readings of UTF-8 undone this many times at most before a one-byte page: a name
// that went through more hands than that is not told from noise.
constexpr int kMostUtf8Undone = 2;

bool onlyGreekAndAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char16_t c) { return c < 0x80 || (c >= 0x0370 && c <= 0x03FF); });
}

void addCandidates(std::u16string_view name, std::vector<Candidate>& out) {
    std::vector<Candidate> utf8Undone;
    Candidate start;
    start.text = std::u16string(name);
    std::vector<Candidate> frontier{start};
    for (int depth = 0; depth < kMostUtf8Undone; ++depth) {
        std::vector<Candidate> next;
        for (const Candidate& from : frontier) {
            for (const auto& [page, step] : {std::pair{kWindows1252, Step::Utf8From1252},
                                             std::pair{kWindows1253, Step::Utf8From1253}}) {
                Candidate c = from;
                bool latin1 = false;
                if (undoUtf8(from.text, page, c.text, latin1) && c.text != from.text) {
                    c.steps[c.count] = step;
                    c.latin1[c.count] = latin1;
                    ++c.count;
                    next.push_back(std::move(c));
                }
            }
        }
        utf8Undone.insert(utf8Undone.end(), next.begin(), next.end());
        frontier = std::move(next);
    }
    std::vector<Candidate> bases{start};
    bases.insert(bases.end(), utf8Undone.begin(), utf8Undone.end());
    out.insert(out.end(), utf8Undone.begin(), utf8Undone.end());
    for (const Candidate& from : bases) {
        for (const auto& [source, target, step] :
             {std::tuple{kWindows1252, kWindows1253, Step::Windows1253From1252},
              std::tuple{kDos437, kDos737, Step::Dos737From437}}) {
            // DOS 437 has a few Greek letters of its own (α π Σ σ τ Φ Θ Ω δ φ ε); a name of
            // only those and ASCII is Greek as it stands (π is not ή misread).
            if (step == Step::Dos737From437 && onlyGreekAndAscii(from.text)) {
                continue;
            }
            Candidate c = from;
            bool latin1 = false;
            if (reread(from.text, source, target, c.text, latin1) && c.text != from.text) {
                c.steps[c.count] = step;
                c.latin1[c.count] = latin1;
                ++c.count;
                out.push_back(std::move(c));
            }
        }
    }
}

bool allAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

} // namespace

std::optional<RepairedName> repairGarbledGreek(const GreeklishIndex& index,
                                               std::u16string_view name) {
    if (allAscii(name)) {
        return std::nullopt; // no wrong reading changes ASCII
    }
    std::vector<Candidate> candidates;
    addCandidates(name, candidates);
    const Candidate* best = nullptr;
    Judgement bestJudgement;
    const auto rank = [](const Judgement& j, int steps) {
        return std::tuple(knownShare(j), wordLength(j), j.usage, -steps);
    };
    for (const Candidate& c : candidates) {
        const Judgement j = judge(index, c.text);
        if (!vouched(j)) {
            continue;
        }
        if (best == nullptr || rank(j, c.count) > rank(bestJudgement, best->count)) {
            best = &c;
            bestJudgement = j;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    // Sound Greek stays, unless the way back reads as plainly more Greek.
    const Judgement asItIs = judge(index, name);
    if (vouched(asItIs) && asItIs.foreignLetters == 0 &&
        std::tuple(knownShare(asItIs), wordLength(asItIs)) >=
            std::tuple(knownShare(bestJudgement), wordLength(bestJudgement))) {
        return std::nullopt;
    }
    return RepairedName{best->text, howGarbled(*best)};
}

namespace {

std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(kLineEnd);
        lines.push_back(text.substr(0, end));
        if (end == std::u16string_view::npos) {
            break;
        }
        text.remove_prefix(end + kLineEnd.size());
    }
    return lines;
}

} // namespace

RepairedList repairGarbledLines(const GreeklishIndex& index, std::u16string_view names,
                                std::u16string_view others) {
    const std::vector<std::u16string_view> lines = splitLines(names);
    const std::vector<std::u16string_view> kept = splitLines(others);
    const bool keepOthers = !others.empty() && kept.size() == lines.size();
    RepairedList out;
    out.text.reserve(names.size() + 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (std::optional<RepairedName> repaired = repairGarbledGreek(index, lines[i])) {
            out.text += repaired->name;
            out.repaired.push_back(
                {i, repaired->name.size(), std::u16string(lines[i]), std::move(repaired->how)});
        } else {
            out.text += keepOthers ? kept[i] : lines[i];
        }
        out.text += kLineEnd;
    }
    return out;
}

} // namespace l2h::spell
