/*
 * Finds the words of a text, tells how each is written, and decides with the dictionary whether it
 * is right, accepting Greek capitals written without accents. A caller steps through the text with
 * nextWord() and hands each word to the checker. isCorrect() and suggestions() both go through
 * judge(), which asks the dictionary once per spelling and keeps the verdict in m_verdicts,
 * together with the suggestions it had to fetch on the way. Suggestions are put back into the case
 * of the word in question before they are returned. addToDictionary() also corrects the stored
 * verdict, so that a word already judged wrong is accepted from then on.
 */
#include "core/spell/word_rules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace l2h::spell {

namespace {

constexpr UChar32 kDialytika = 0x0308;
constexpr UChar32 kSmallSigma = 0x03C3;
constexpr UChar32 kFinalSigma = 0x03C2;

bool isLetter(UChar32 c) {
    return u_isalpha(c) != 0;
}
bool isDigit(UChar32 c) {
    return u_isdigit(c) != 0;
}
bool isMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}
bool isApostrophe(UChar32 c) {
    return c == u'\'' || c == 0x2019;
}
bool isGreek(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_GREEK && U_SUCCESS(status);
}

// Code point walks over a UTF-16 view.
template <typename Visit> void forEachCodePoint(std::u16string_view text, Visit visit) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // An unpaired surrogate comes out as its own value, and append() writes it back as one
        // unit, so broken UTF-16 passes through unchanged.
        U16_NEXT(text.data(), i, length, c);
        visit(c);
    }
}

void append(std::u16string& out, UChar32 c) {
    if (U_IS_BMP(c)) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
}

// Falls back to the text as it came when ICU cannot supply or run the normalizer.
std::u16string normalized(std::u16string_view text, bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = decompose ? icu::Normalizer2::getNFDInstance(status)
                                                   : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    // The string only borrows the view's units, and false says that no terminating zero follows
    // them; the view has to outlive the call.
    const icu::UnicodeString result = normalizer->normalize(
        icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())), status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    return std::u16string(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

// Upper case with the marks of Greek letters dropped; the dialytika only when asked.
std::u16string capitals(std::u16string_view word, bool keepDialytika) {
    std::u16string out;
    // Combining marks are not of the Greek script themselves, so the last base letter decides: the
    // accent of a Greek letter goes, that of a Latin é stays.
    bool greekBase = false;
    forEachCodePoint(normalized(word, true), [&](UChar32 c) {
        if (isMark(c)) {
            if (!greekBase || (keepDialytika && c == kDialytika)) {
                append(out, c);
            }
            return;
        }
        greekBase = isGreek(c);
        append(out, u_toupper(c));
    });
    // Composed again, so that Ι followed by U+0308 becomes the single Ϊ and compares equal to text
    // written that way.
    return normalized(out, false);
}

// The form two spellings in capitals are compared in: a Greek text in capitals may leave the
// dialytika out as well.
std::u16string capitalsKey(std::u16string_view word) {
    return capitals(word, false);
}

// σ that ends a word is written ς.
void finalSigma(std::u16string& word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != kSmallSigma) {
            continue;
        }
        // Marks after the sigma belong to it, so the letter test has to look past them.
        std::size_t next = i + 1;
        while (next < word.size() && isMark(word[next])) {
            ++next;
        }
        if (next == word.size() || !isLetter(word[next])) {
            word[i] = static_cast<char16_t>(kFinalSigma);
        }
    }
}

// u_tolower() sees one code point without its neighbours and turns every Σ into σ; finalSigma()
// then makes οδοσ into οδος.
std::u16string lowered(std::u16string_view word) {
    std::u16string out;
    forEachCodePoint(word, [&](UChar32 c) { append(out, u_tolower(c)); });
    finalSigma(out);
    return out;
}

std::u16string capitalized(std::u16string_view word) {
    std::u16string out;
    bool first = true;
    forEachCodePoint(word, [&](UChar32 c) {
        // A digit or mark in front does not use up the capital; it goes to the first letter.
        if (first && isLetter(c)) {
            append(out, u_totitle(c));
            first = false;
        } else {
            append(out, u_tolower(c));
        }
    });
    finalSigma(out);
    return out;
}

} // namespace

// Takes small vowels only. 0 means there is nothing to add, also for a vowel that already has its
// tonos, and judge() skips such letters. ϊ and ϋ keep their dialytika.
char16_t withTonos(char16_t vowel) {
    switch (vowel) {
    case u'α':
        return u'ά';
    case u'ε':
        return u'έ';
    case u'η':
        return u'ή';
    case u'ι':
        return u'ί';
    case u'ο':
        return u'ό';
    case u'υ':
        return u'ύ';
    case u'ω':
        return u'ώ';
    case u'ϊ':
        return u'ΐ';
    case u'ϋ':
        return u'ΰ';
    default:
        return 0;
    }
}

namespace {

bool hasGreekLetter(std::u16string_view word) {
    bool greek = false;
    forEachCodePoint(word, [&](UChar32 c) { greek = greek || (isLetter(c) && isGreek(c)); });
    return greek;
}

} // namespace

std::optional<WordSpan> nextWord(std::u16string_view text, std::size_t from) {
    const auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(std::min(from, text.size()));
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, length, c);
        if (!isLetter(c) && !isDigit(c)) {
            continue;
        }
        // A word with a digit anywhere is walked to its end and then passed over whole: in "abc2
        // it's" the first span returned is "it's", start 5, length 4.
        bool hasDigit = isDigit(c);
        int32_t end = i;
        while (i < length) {
            const int32_t at = i;
            UChar32 d = 0;
            U16_NEXT(text.data(), i, length, d);
            if (isLetter(d) || isDigit(d) || isMark(d)) {
                hasDigit = hasDigit || isDigit(d);
                end = i;
                continue;
            }
            // An apostrophe belongs to the word only with a letter right after it, so "it's" is
            // one word while a closing quote stays outside.
            if (isApostrophe(d) && i < length) {
                int32_t peek = i;
                UChar32 e = 0;
                U16_NEXT(text.data(), peek, length, e);
                if (isLetter(e)) {
                    end = i;
                    continue;
                }
            }
            i = at;
            break;
        }
        i = end;
        if (!hasDigit) {
            return WordSpan{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
        }
    }
    return std::nullopt;
}

CasePattern casePattern(std::u16string_view word) {
    int upper = 0;
    int lower = 0;
    bool firstIsUpper = false;
    forEachCodePoint(word, [&](UChar32 c) {
        const bool isUpper = u_isupper(c) != 0 || u_istitle(c) != 0;
        if (isUpper && upper == 0 && lower == 0) {
            firstIsUpper = true;
        }
        upper += isUpper ? 1 : 0;
        lower += u_islower(c) != 0 ? 1 : 0;
    });
    // Without cased letters there is no pattern to copy, and Mixed makes applyCasePattern() leave
    // a suggestion alone.
    if (upper == 0 && lower == 0) {
        return CasePattern::Mixed;
    }
    if (upper == 0) {
        return CasePattern::Lower;
    }
    if (lower == 0) {
        // A single capital could be either; it counts as Capitalized, so judge() does not give it
        // the accent search.
        return upper >= 2 ? CasePattern::Capitals : CasePattern::Capitalized;
    }
    return firstIsUpper && upper == 1 ? CasePattern::Capitalized : CasePattern::Mixed;
}

// Keeps the dialytika because this form is shown to the user: καΐκι gives ΚΑΪΚΙ, where
// capitalsKey() gives ΚΑΙΚΙ.
std::u16string toGreekCapitals(std::u16string_view word) {
    return capitals(word, true);
}

std::u16string applyCasePattern(std::u16string_view suggestion, CasePattern pattern) {
    switch (pattern) {
    case CasePattern::Lower:
        return lowered(suggestion);
    case CasePattern::Capitalized:
        return capitalized(suggestion);
    case CasePattern::Capitals:
        return toGreekCapitals(suggestion);
    case CasePattern::Mixed:
        break;
    }
    return std::u16string(suggestion);
}

const WordChecker::Verdict& WordChecker::judge(std::u16string_view word) {
    const std::u16string key(word);
    if (const auto found = m_verdicts.find(key); found != m_verdicts.end()) {
        return found->second;
    }
    Verdict verdict;
    verdict.correct = m_dictionary.check(word);
    if (!verdict.correct && casePattern(word) == CasePattern::Capitals && hasGreekLetter(word)) {
        // A Greek reader sees ΚΑΛΗΜΕΡΑ as καλημέρα in capitals: the word is right when some
        // dictionary word, written in capitals, is it. The speller itself wants the accents,
        // so ask it about the lower-case form and what it suggests for that.
        const std::u16string lower = lowered(word);
        const std::u16string target = capitalsKey(word);
        // The comparison makes sure that lowering the word did not turn it into one with other
        // capitals.
        verdict.correct = m_dictionary.check(lower) && capitalsKey(lower) == target;
        // A Greek word carries one accent: trying it on each vowel (and the word as a name,
        // capitalized) is a few quick lookups, where asking for suggestions takes a while.
        for (std::size_t i = 0; !verdict.correct && i < lower.size(); ++i) {
            const char16_t accented = withTonos(lower[i]);
            if (accented == 0) {
                continue;
            }
            // A fresh copy each time, so that a variant has just one added accent. ΚΑΛΗΜΕΡΑ
            // becomes καλημερα, and the vowels at 1, 3 and 5 give κάλημερα, καλήμερα and then
            // καλημέρα. No comparison with the target is needed, since capitalsKey() drops the
            // tonos anyway.
            std::u16string variant = lower;
            variant[i] = accented;
            verdict.correct = m_dictionary.check(variant);
            if (!verdict.correct) {
                // Finds names: ΑΘΗΝΑ reaches αθήνα and then Αθήνα.
                variant[0] = static_cast<char16_t>(u_toupper(variant[0]));
                verdict.correct = m_dictionary.check(variant);
            }
        }
        if (!verdict.correct) {
            // Reached by words that need more than one added tonos, such as ΚΑΙΚΙ for καΐκι, where
            // the dialytika is absent too. The list is kept in the verdict, so suggestions() need
            // not ask for it again.
            verdict.lowerSuggestions = m_dictionary.suggest(lower);
            verdict.correct =
                std::any_of(verdict.lowerSuggestions.begin(), verdict.lowerSuggestions.end(),
                            [&](const std::u16string& s) { return capitalsKey(s) == target; });
        }
    }
    return m_verdicts.emplace(key, std::move(verdict)).first->second;
}

bool WordChecker::isCorrect(std::u16string_view word) {
    return judge(word).correct;
}

std::vector<std::u16string> WordChecker::suggestions(std::u16string_view word) {
    const Verdict& verdict = judge(word);
    const CasePattern pattern = casePattern(word);
    std::vector<std::u16string> raw = verdict.lowerSuggestions;
    // Empty when the word was not looked up as Greek capitals, or when that lookup suggested
    // nothing.
    if (raw.empty()) {
        raw = m_dictionary.suggest(word);
    }
    std::vector<std::u16string> result;
    for (const std::u16string& suggestion : raw) {
        std::u16string shaped = applyCasePattern(suggestion, pattern);
        // Compared after shaping, because different suggestions can become one: πότε and ποτέ are
        // both ΠΟΤΕ in capitals. The dictionary's order is kept.
        if (shaped != word && std::find(result.begin(), result.end(), shaped) == result.end()) {
            result.push_back(std::move(shaped));
        }
    }
    return result;
}

void WordChecker::addToDictionary(std::u16string_view word) {
    m_dictionary.addToPersonal(word);
    // Creates the entry if the word was never judged; otherwise it replaces the stored answer,
    // which judge() would go on returning.
    m_verdicts[std::u16string(word)].correct = true;
}

} // namespace l2h::spell
