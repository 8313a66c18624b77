#include "core/spell/greeklish.h"

#include "core/spell/greeklish_tables.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace l2h::spell {

namespace {

// Whether two of this key letter in a row count once: a doubled consonant (λλ, "ss") does, on
// both sides; two vowels are two sounds (θαανά is not "thana").
bool mergesWhenDoubled(char c) {
    return c != 'a' && c != 'e' && c != 'i' && c != 'o' && c != 'u';
}

// A key letter appended unless the key already ends with it and it counts once doubled.
void append(std::string& key, std::string_view letters) {
    for (const char c : letters) {
        if (key.empty() || key.back() != c || !mergesWhenDoubled(c)) {
            key.push_back(c);
        }
    }
}

} // namespace

char16_t baseGreekLetter(char32_t c) {
    if (c >= 0x0300 && c <= 0x036F) {
        return 1;
    }
    if (c >= 0x03B1 && c <= 0x03C9) {
        return c == 0x03C2 ? u'σ' : static_cast<char16_t>(c);
    }
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) {
        return static_cast<char16_t>(c + 0x20);
    }
    switch (c) {
    case 0x0386:
    case 0x03AC:
        return u'α';
    case 0x0388:
    case 0x03AD:
        return u'ε';
    case 0x0389:
    case 0x03AE:
        return u'η';
    case 0x038A:
    case 0x0390:
    case 0x03AA:
    case 0x03AF:
    case 0x03CA:
        return u'ι';
    case 0x038C:
    case 0x03CC:
        return u'ο';
    case 0x038E:
    case 0x03AB:
    case 0x03B0:
    case 0x03CB:
    case 0x03CD:
        return u'υ';
    case 0x038F:
    case 0x03CE:
        return u'ω';
    default:
        break;
    }
    if (c >= 0x1F00 && c <= 0x1FFF) {
        // Polytonic letters: their first letter after decomposition.
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        icu::UnicodeString decomposed;
        if (U_SUCCESS(status) && nfd->getDecomposition(static_cast<UChar32>(c), decomposed) &&
            !decomposed.isEmpty()) {
            const char32_t first = static_cast<char32_t>(u_tolower(decomposed.char32At(0)));
            if (first >= 0x03B1 && first <= 0x03C9) {
                return first == 0x03C2 ? u'σ' : static_cast<char16_t>(first);
            }
        }
    }
    return 0;
}

namespace {

std::string_view letterKey(char16_t letter) {
    static const auto keys = [] {
        std::array<std::string_view, u'ω' - u'α' + 1> byLetter{};
        for (const tables::LetterKey& row : tables::kLetterKeys) {
            byLetter[static_cast<std::size_t>(row.letter - u'α')] = row.key;
        }
        return byLetter;
    }();
    return letter >= u'α' && letter <= u'ω' ? keys[static_cast<std::size_t>(letter - u'α')]
                                            : std::string_view();
}

// The key of a pair of Greek letters read as one sound, or empty.
std::string_view pairKey(char16_t first, char16_t second) {
    for (const tables::GreekDigraph& digraph : tables::kGreekDigraphs) {
        if (digraph.first == first && digraph.second == second) {
            return digraph.key;
        }
    }
    return {};
}

// One place of a Latin word: the key letters it reads as, the usual reading first.
struct Reading {
    const tables::LatinSpelling* spelling = nullptr; // nullptr: no letter
    std::size_t length = 1;                          // the Latin letters it takes

    std::string_view usual() const { return spelling->keys[0]; }
    std::size_t count() const {
        return spelling->keys[1].empty() ? 1 : spelling->keys[2].empty() ? 2 : 3;
    }
    std::string_view at(std::size_t i) const { return spelling->keys[i]; }
};

// The spellings of the table by their first letter, in the table's order.
const std::vector<const tables::LatinSpelling*>& spellingsStartingWith(char c) {
    static const auto byFirst = [] {
        std::array<std::vector<const tables::LatinSpelling*>, 128> first;
        for (const tables::LatinSpelling& spelling : tables::kLatinSpellings) {
            first[static_cast<unsigned char>(spelling.latin[0])].push_back(&spelling);
        }
        return first;
    }();
    return byFirst[static_cast<unsigned char>(c) & 0x7F];
}

// The reading at `at` of a word of lower-case ASCII letters and digits.
Reading readLatin(std::string_view word, std::size_t at) {
    const std::string_view rest = word.substr(at);
    for (const tables::LatinSpelling* spelling : spellingsStartingWith(word[at])) {
        if (!rest.starts_with(spelling->latin)) {
            continue;
        }
        const std::size_t length = spelling->latin.size();
        if (spelling->notBefore != 0 && rest.size() > length &&
            rest[length] == spelling->notBefore) {
            continue;
        }
        return Reading{spelling, length};
    }
    return Reading{};
}

} // namespace

namespace {

// A word's Greek letters without their marks, or nothing when it holds anything else.
// Between two letters that are read apart although they look like one sound: a digraph
// carries its accent on its second letter, so an accent on the first (τσάι, ρολόι) or a
// dialytika on the second (γονεϊκός) parts them. No key letter.
constexpr char16_t kApart = u'|';

} // namespace

bool hasTonos(char16_t c) {
    switch (c) {
    case u'ά':
    case u'έ':
    case u'ή':
    case u'ί':
    case u'ό':
    case u'ύ':
    case u'ώ':
    case u'Ά':
    case u'Έ':
    case u'Ή':
    case u'Ί':
    case u'Ό':
    case u'Ύ':
    case u'Ώ':
    case u'ΐ':
    case u'ΰ':
        return true;
    default:
        return false;
    }
}

namespace {

bool hasDialytika(char16_t c) {
    return c == u'ϊ' || c == u'ϋ' || c == u'Ϊ' || c == u'Ϋ' || c == u'ΐ' || c == u'ΰ';
}

// A word's Greek letters without their marks, with kApart where they part two letters, into
// `letters`; false when it holds anything else.
bool greekLettersInto(std::u16string_view word, std::u16string& letters) {
    letters.clear();
    bool apartNext = false;
    for (const char16_t unit : word) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            return false; // nothing outside the Basic Multilingual Plane is Greek
        }
        const char16_t letter = baseGreekLetter(unit);
        if (letter == 0) {
            return false;
        }
        if (letter == 1) {
            // A combining acute parts its letter from the next; a combining diaeresis parts
            // its letter from the one before.
            if (unit == 0x0301 || unit == 0x0341) {
                apartNext = true;
            } else if (unit == 0x0308 && !letters.empty()) {
                letters.insert(letters.size() - 1, 1, kApart);
            }
            continue;
        }
        if (!letters.empty() && (apartNext || hasDialytika(unit))) {
            letters.push_back(kApart);
        }
        letters.push_back(letter);
        apartNext = hasTonos(unit);
    }
    return true;
}

std::optional<std::u16string> greekLetters(std::u16string_view word) {
    std::u16string letters;
    letters.reserve(word.size() + 2);
    if (!greekLettersInto(word, letters)) {
        return std::nullopt;
    }
    return letters;
}

// One sound of a Greek word: its letters (one or two) and their key.
struct GreekUnit {
    std::u16string_view letters;
    std::string_view key;
};

std::vector<GreekUnit> greekUnits(std::u16string_view letters) {
    std::vector<GreekUnit> units;
    for (std::size_t i = 0; i < letters.size();) {
        if (i + 1 < letters.size()) {
            const std::string_view both = pairKey(letters[i], letters[i + 1]);
            if (!both.empty()) {
                units.push_back({letters.substr(i, 2), both});
                i += 2;
                continue;
            }
        }
        units.push_back({letters.substr(i, 1), letterKey(letters[i])});
        ++i;
    }
    return units;
}

// The places of a Latin word, or nothing when one of them reads as no letter.
std::optional<std::vector<std::pair<std::size_t, Reading>>> latinReadings(std::string_view word) {
    std::vector<std::pair<std::size_t, Reading>> readings;
    for (std::size_t at = 0; at < word.size();) {
        const Reading reading = readLatin(word, at);
        if (reading.spelling == nullptr) {
            return std::nullopt;
        }
        readings.emplace_back(at, reading);
        at += reading.length;
    }
    return readings;
}

// What a Latin spelling, read as `key`, marks (tables::kSpellingMarks), or nothing for one that
// could be several sounds.
const tables::SpellingMark* markOf(std::string_view spelling, std::string_view key) {
    for (const tables::SpellingMark& mark : tables::kSpellingMarks) {
        if (mark.latin == spelling && (mark.key.empty() || mark.key == key)) {
            return mark.greek.empty() ? nullptr : &mark;
        }
    }
    return nullptr;
}

} // namespace

std::optional<std::string> greeklishLetters(std::u16string_view word) {
    std::string lower;
    lower.reserve(word.size());
    bool letter = false;
    for (const char16_t c : word) {
        if (c >= u'A' && c <= u'Z') {
            lower.push_back(static_cast<char>(c - u'A' + 'a'));
            letter = true;
        } else if (c >= u'a' && c <= u'z') {
            lower.push_back(static_cast<char>(c));
            letter = true;
        } else if (c == u'8' || c == u'3') {
            lower.push_back(static_cast<char>(c));
        } else {
            return std::nullopt;
        }
    }
    if (!letter) {
        return std::nullopt;
    }
    return lower;
}

std::string greekKey(std::u16string_view word) {
    // The letters in a buffer kept on each thread and the units walked in place, as greekUnits
    // gives them: every word of a dictionary passes here as the index is built.
    thread_local std::u16string letters;
    if (!greekLettersInto(word, letters)) {
        return {};
    }
    std::string key;
    key.reserve(letters.size() + 2);
    for (std::size_t i = 0; i < letters.size();) {
        if (i + 1 < letters.size()) {
            const std::string_view both = pairKey(letters[i], letters[i + 1]);
            if (!both.empty()) {
                append(key, both);
                i += 2;
                continue;
            }
        }
        append(key, letterKey(letters[i]));
        ++i;
    }
    return key;
}

int spellingEvidence(std::u16string_view latin, std::u16string_view greek) {
    const std::optional<std::u16string> letters = greekLetters(greek);
    const std::optional<std::string> lower = greeklishLetters(latin);
    if (!letters || !lower) {
        return kNoEvidence;
    }
    const auto readings = latinReadings(*lower);
    if (!readings) {
        return kNoEvidence;
    }
    // Each key letter with the Greek sound it comes from; a doubled letter belongs to the
    // first of the two.
    const std::vector<GreekUnit> units = greekUnits(*letters);
    std::string greekKeyText;
    std::vector<std::size_t> greekOwner;
    for (std::size_t u = 0; u < units.size(); ++u) {
        for (const char c : units[u].key) {
            if (greekKeyText.empty() || greekKeyText.back() != c || !mergesWhenDoubled(c)) {
                greekKeyText.push_back(c);
                greekOwner.push_back(u);
            }
        }
    }
    // The places read more than one way, and how many ways in all.
    std::vector<std::size_t> manyWays;
    std::size_t choices = 1;
    for (std::size_t r = 0; r < readings->size(); ++r) {
        const std::size_t ways = (*readings)[r].second.count();
        if (ways > 1) {
            manyWays.push_back(r);
            choices = std::min<std::size_t>(choices * ways, 64);
        }
    }
    // The readings tried in the order greeklishKeys gives them, as far as it goes: the first
    // place is the lowest digit of the choice.
    for (std::size_t choice = 0; choice < choices; ++choice) {
        std::string key;
        std::vector<std::size_t> owner;
        std::vector<std::string_view> readAs(readings->size());
        std::size_t rest = choice;
        for (std::size_t r = 0; r < readings->size(); ++r) {
            const Reading& reading = (*readings)[r].second;
            readAs[r] = reading.usual();
            if (std::find(manyWays.begin(), manyWays.end(), r) != manyWays.end()) {
                readAs[r] = reading.at(rest % reading.count());
                rest /= reading.count();
            }
            for (const char c : readAs[r]) {
                if (key.empty() || key.back() != c || !mergesWhenDoubled(c)) {
                    key.push_back(c);
                    owner.push_back(r);
                }
            }
        }
        if (key != greekKeyText) {
            continue;
        }
        // Each Latin place counts once, against the Greek sounds its key letters line up with.
        int evidence = 0;
        for (std::size_t r = 0; r < readings->size(); ++r) {
            const auto& [at, reading] = (*readings)[r];
            const std::string_view spelling = std::string_view(*lower).substr(at, reading.length);
            if (r > 0 && reading.length == 1 && (*readings)[r - 1].second.length == 1 &&
                (*lower)[at] == (*lower)[at - 1] &&
                tables::kDoublingConsonants.find((*lower)[at]) != std::string_view::npos) {
                for (std::size_t i = 0; i < key.size(); ++i) {
                    if (owner[i] == r - 1) {
                        const std::size_t u = greekOwner[i];
                        const bool doubled =
                            u + 1 < units.size() && units[u + 1].letters == units[u].letters;
                        evidence += doubled ? tables::kDoubledMatch : -tables::kDoubledAgainst;
                        break;
                    }
                }
            }
            const tables::SpellingMark* mark = markOf(spelling, readAs[r]);
            if (mark == nullptr) {
                continue;
            }
            const std::u16string_view marked = mark->greek;
            // After an a or an e, "v" is how αυ and ευ are written as often as αβ and εβ
            // (evros is εύρος): it tells nothing either way.
            if (marked == u"β" && at > 0 && ((*lower)[at - 1] == 'a' || (*lower)[at - 1] == 'e')) {
                continue;
            }
            bool matched = false;
            bool seen = false;
            bool neutral = false;
            for (std::size_t i = 0; i < key.size(); ++i) {
                if (owner[i] != r) {
                    continue;
                }
                seen = true;
                const std::u16string_view has = units[greekOwner[i]].letters;
                matched = matched || has == marked;
                // "v" is how αυ and ευ are written too: it tells nothing there.
                neutral = neutral || ((has == u"αυ" || has == u"ευ") && marked == u"β");
            }
            if (!seen || neutral) {
                continue;
            }
            evidence += matched ? mark->match : -mark->against;
        }
        return evidence;
    }
    return kNoEvidence;
}

std::vector<std::string> greeklishKeys(std::u16string_view word, std::size_t most) {
    const std::optional<std::string> lower = greeklishLetters(word);
    if (!lower || most == 0) {
        return {};
    }
    const auto readings = latinReadings(*lower);
    if (!readings) {
        return {};
    }
    std::vector<std::string> keys{std::string()};
    for (const auto& [at, reading] : *readings) {
        const std::size_t count = keys.size();
        // Each key so far read every other way, the usual reading of every place first.
        for (std::size_t way = 1; way < reading.count(); ++way) {
            for (std::size_t k = 0; k < count && keys.size() < most; ++k) {
                std::string other = keys[k];
                append(other, reading.at(way));
                keys.push_back(std::move(other));
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            append(keys[k], reading.usual());
        }
    }
    return keys;
}

} // namespace l2h::spell
