#include "core/convert/readable_latin.h"

#include "core/convert/case_mapping.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace l2h {

namespace {

constexpr char16_t kZeroWidthNonJoiner = u'\u200C';
constexpr char16_t kSmallGamma = u'\u03B3';
constexpr char16_t kSmallKappa = u'\u03BA';
constexpr char16_t kSmallUpsilon = u'\u03C5';
constexpr char16_t kCombiningDiaeresis = u'\u0308';

// ICU's own ELOT 743 rules, then plain letters. The non-joiners put in before it (see
// markBreaks) come out with the accents.
constexpr char16_t kTransformId[] = u"Greek-Latin/UNGEGN; NFD; [[:M:]\\u200C] Remove; NFC";

struct RunHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view run) const noexcept {
        return std::hash<std::u16string_view>{}(run);
    }
};

// ICU's transform takes about a microsecond a word, and the words of a list come again and
// again (artists, "live", "remix"): each thread keeps the runs it has written, up to a bound.
constexpr std::size_t kKeptRuns = std::size_t{1} << 16;
// A lowered list larger than this is given back after the call rather than kept.
constexpr std::size_t kKeptUnits = std::size_t{8} << 20;

// A Transliterator must not be used by two threads at once, and l2h converts blocks on
// several: each thread makes its own the first time it needs one.
struct ThreadTransform {
    std::unique_ptr<icu::Transliterator> transliterator;
    const icu::Normalizer2* nfd = nullptr;
    icu::UnicodeString run;
    icu::UnicodeString decomposed;
    std::u16string lowered;
    std::unordered_map<std::u16string, std::u16string, RunHash, std::equal_to<>> written;

    ThreadTransform() {
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(icu::Transliterator::createInstance(icu::UnicodeString(kTransformId),
                                                                 UTRANS_FORWARD, status));
        if (U_SUCCESS(status)) {
            nfd = icu::Normalizer2::getNFDInstance(status);
        }
        if (U_FAILURE(status) || transliterator == nullptr || nfd == nullptr) {
            throw std::runtime_error(std::string("ICU cannot make the Greek-Latin/UNGEGN "
                                                 "transform: ") +
                                     u_errorName(status));
        }
    }
};

ThreadTransform& threadTransform() {
    thread_local ThreadTransform transform;
    return transform;
}

bool isMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool isGreekLetter(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return c >= 0x80 && u_isalpha(c) && uscript_getScript(c, &status) == USCRIPT_GREEK;
}

bool isSmallVowel(char16_t c) {
    return c == u'\u03B1' || c == u'\u03B5' || c == u'\u03B7' || c == u'\u03B9' || c == u'\u03BF' ||
           c == u'\u03C5' || c == u'\u03C9';
}

// Where ICU's rules part from ELOT 743, a ZERO WIDTH NON-JOINER, which those rules take for
// the end of a letter group, keeps the two letters apart:
// - γκ is "gk" wherever it stands (ICU gives "nk", as for γγ: Αγκίστρι -> Agkistri);
// - υ with a diaeresis after a vowel is a vowel of its own, not the second half of αυ, ευ,
//   ηυ or ου (ICU gives Tafgetos and proupologismos for Ταΰγετος and προϋπολογισμός).
// `run` is lowered and decomposed (NFD), so the diaeresis is a mark after its υ.
void markBreaks(const icu::UnicodeString& run, icu::UnicodeString& marked) {
    marked.remove();
    char16_t previousLetter = 0;
    const int32_t length = run.length();
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = run.charAt(i);
        if (!isMark(c)) {
            bool apart = c == kSmallKappa && previousLetter == kSmallGamma;
            if (c == kSmallUpsilon && isSmallVowel(previousLetter)) {
                for (int32_t k = i + 1; k < length && isMark(run.charAt(k)); ++k) {
                    apart = apart || run.charAt(k) == kCombiningDiaeresis;
                }
            }
            if (apart) {
                marked.append(kZeroWidthNonJoiner);
            }
            previousLetter = c;
        }
        marked.append(c);
    }
}

// Appends `run`, Greek letters and their marks, in ELOT 743's letters.
void appendRun(ThreadTransform& t, std::u16string_view run, std::u16string& out) {
    if (const auto found = t.written.find(run); found != t.written.end()) {
        out.append(found->second);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    t.nfd->normalize(icu::UnicodeString(false, run.data(), static_cast<int32_t>(run.size())),
                     t.decomposed, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU cannot decompose Greek text: ") +
                                 u_errorName(status));
    }
    markBreaks(t.decomposed, t.run);
    t.transliterator->transliterate(t.run);
    const std::u16string_view latin(t.run.getBuffer(), static_cast<std::size_t>(t.run.length()));
    out.append(latin);
    if (t.written.size() >= kKeptRuns) {
        t.written.clear();
    }
    t.written.emplace(run, latin);
}

} // namespace

std::u16string toReadableLatin(std::u16string_view text, CaseMode caseMode) {
    std::u16string result;
    toReadableLatin(text, caseMode, result);
    return result;
}

void toReadableLatin(std::u16string_view text, CaseMode caseMode, std::u16string& out) {
    ThreadTransform& t = threadTransform();
    // ICU's rules read capitals less well than small letters (ΑΥ gives "AU"), and the table
    // conversion lowers first too; the case comes back at the end.
    std::u16string& lowered = t.lowered;
    lowered.assign(text);
    toLowerInPlace(lowered);
    out.clear();
    out.reserve(lowered.size() + lowered.size() / 4);

    const char16_t* units = lowered.data();
    const std::size_t n = lowered.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        UChar32 c;
        U16_NEXT(units, i, n, c);
        if (!isGreekLetter(c)) {
            out.append(units + start, i - start);
            continue;
        }
        std::size_t end = i;
        while (end < n) {
            std::size_t next = end;
            U16_NEXT(units, next, n, c);
            if (!isGreekLetter(c) && !isMark(c)) {
                break;
            }
            end = next;
        }
        appendRun(t, std::u16string_view(units + start, end - start), out);
        i = end;
    }
    if (lowered.capacity() > kKeptUnits) {
        std::u16string().swap(lowered);
    }

    switch (caseMode) {
    case CaseMode::Upper:
        toUpperInPlace(out);
        break;
    case CaseMode::Lower:
        toLowerInPlace(out);
        break;
    case CaseMode::Proper:
        toProperInPlace(out);
        break;
    }
}

} // namespace l2h
