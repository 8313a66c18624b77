#include "core/spell/greek_names.h"

#include "core/spell/greeklish.h"

#include <algorithm>
#include <array>
#include <vector>

namespace l2h::spell {

namespace {

// The endings, with the fewest key letters of the stem before each: a short ending after a
// short stem (-ίου, -έας) would take ordinary words. Longer endings first.
struct SurnameEnding {
    std::u16string_view greek;
    std::size_t leastStem;
};
constexpr SurnameEnding kSurnameEndings[] = {
    {u"οπούλου", 2}, {u"όπουλος", 2}, {u"όπουλοι", 2}, {u"όπουλο", 2}, {u"ιάδης", 3}, {u"ιάδη", 3},
    {u"ιάδου", 3},   {u"ούλης", 3},   {u"ούλη", 3},    {u"ούδης", 3},  {u"ούδη", 3},  {u"άκης", 3},
    {u"άκη", 3},     {u"άκου", 3},    {u"άκος", 3},    {u"ίδης", 3},   {u"ίδη", 3},   {u"ίδου", 3},
    {u"άτος", 3},    {u"άτου", 3},    {u"όγλου", 3},   {u"ιώτης", 3},  {u"ίνου", 4},  {u"άτης", 3},
    {u"έλης", 3},    {u"ίου", 4},     {u"έας", 4},
};

// The plain Greek letters of a stem written in Latin letters, as Greeklish most often means
// them, longest spellings first: what a surname's stem is written with.
struct StemSpelling {
    std::string_view latin;
    std::u16string_view greek;
};
constexpr StemSpelling kStemSpellings[] = {
    {"th", u"θ"},  {"ch", u"χ"},  {"ps", u"ψ"},  {"ks", u"ξ"},  {"ou", u"ου"}, {"oy", u"ου"},
    {"ei", u"ει"}, {"oi", u"οι"}, {"ai", u"αι"}, {"mp", u"μπ"}, {"nt", u"ντ"}, {"gk", u"γκ"},
    {"gg", u"γγ"}, {"ts", u"τσ"}, {"tz", u"τζ"}, {"dj", u"τζ"}, {"a", u"α"},   {"b", u"μπ"},
    {"v", u"β"},   {"g", u"γ"},   {"d", u"δ"},   {"e", u"ε"},   {"z", u"ζ"},   {"i", u"ι"},
    {"y", u"υ"},   {"k", u"κ"},   {"c", u"κ"},   {"q", u"κ"},   {"l", u"λ"},   {"m", u"μ"},
    {"n", u"ν"},   {"x", u"χ"},   {"o", u"ο"},   {"w", u"ω"},   {"p", u"π"},   {"r", u"ρ"},
    {"s", u"σ"},   {"t", u"τ"},   {"u", u"ου"},  {"f", u"φ"},   {"j", u"τζ"},  {"8", u"θ"},
    {"3", u"ξ"},
};

bool isLatinVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y' || c == 'w';
}

} // namespace

namespace detail {

std::optional<std::u16string> plainGreek(std::string_view latin) {
    std::u16string greek;
    for (std::size_t at = 0; at < latin.size();) {
        // αυ and ευ: "av", "ev" before a consonant (Stavros, Pavlos), "af", "ef" before a
        // voiceless one (Lefteris, Efthimiou); before a vowel they are αβ, αφ (Kavala).
        if ((latin[at] == 'a' || latin[at] == 'e') && at + 2 < latin.size()) {
            const char second = latin[at + 1];
            const char after = latin[at + 2];
            const bool voiced = second == 'v' && !isLatinVowel(after) && after != 'v';
            const bool voiceless =
                second == 'f' && std::string_view("tkpsxc").find(after) != std::string_view::npos;
            if (voiced || voiceless) {
                greek.append(latin[at] == 'a' ? u"αυ" : u"ευ");
                at += 2;
                continue;
            }
        }
        // A lone h is η after a consonant (fhse, mhn, kh, ph: most writers' η), else χ (hara).
        if (latin[at] == 'h') {
            greek.push_back(at > 0 && !isLatinVowel(latin[at - 1]) ? u'η' : u'χ');
            ++at;
            continue;
        }
        const StemSpelling* found = nullptr;
        for (const StemSpelling& spelling : kStemSpellings) {
            if (latin.substr(at).starts_with(spelling.latin)) {
                found = &spelling;
                break;
            }
        }
        if (found == nullptr) {
            return std::nullopt;
        }
        greek.append(found->greek);
        at += found->latin.size();
    }
    return greek;
}

} // namespace detail

bool endsAsSurname(std::u16string_view name) {
    return std::any_of(std::begin(kSurnameEndings), std::end(kSurnameEndings),
                       [name](const SurnameEnding& ending) {
                           return name.size() > ending.greek.size() + 1 &&
                                  name.ends_with(ending.greek);
                       });
}

std::optional<std::u16string> usualGreekLetters(std::u16string_view latin) {
    const std::optional<std::string> letters = greeklishLetters(latin);
    if (!letters) {
        return std::nullopt;
    }
    const std::string& lower = *letters;
    std::optional<std::u16string> greek = detail::plainGreek(lower);
    if (!greek || greek->empty()) {
        return greek;
    }
    // A name ends as Greek names do: -ης and -η, far more often than -ις and -ι (Bithikotsis,
    // Kaiti), whatever the Latin's i.
    const bool name = latin.front() >= u'A' && latin.front() <= u'Z';
    if (name && greek->size() > 3 && greek->ends_with(u"ισ") && !greek->ends_with(u"ειισ")) {
        greek->replace(greek->size() - 2, 1, u"η");
    } else if (name && greek->size() > 3 && greek->back() == u'ι' && !greek->ends_with(u"ει") &&
               !greek->ends_with(u"οι") && !greek->ends_with(u"αι")) {
        greek->back() = u'η';
    }
    if (greek->back() == u'σ') {
        greek->back() = u'ς';
    }
    return greek;
}

std::optional<std::u16string> surnameByEnding(std::u16string_view latin) {
    static const auto endingKeys = [] {
        std::vector<std::string> keys;
        for (const SurnameEnding& ending : kSurnameEndings) {
            keys.push_back(greekKey(ending.greek));
        }
        return keys;
    }();
    const std::optional<std::string> letters = greeklishLetters(latin);
    if (!letters) {
        return std::nullopt;
    }
    const std::string& lower = *letters;
    const std::vector<std::string> wholeKeys = greeklishKeys(latin, 64);
    for (std::size_t e = 0; e < std::size(kSurnameEndings); ++e) {
        const std::string& endingKey = endingKeys[e];
        // No reading of the word ends so: no tail will (most words, at once).
        if (std::none_of(wholeKeys.begin(), wholeKeys.end(),
                         [&](const std::string& key) { return key.ends_with(endingKey); })) {
            continue;
        }
        // The shortest tail of the Latin that reads as the ending, after a stem of enough sounds.
        for (std::size_t tail = 1; tail < lower.size(); ++tail) {
            const std::size_t start = lower.size() - tail;
            const std::vector<std::string> keys =
                greeklishKeys(std::u16string(latin.substr(start)));
            if (std::find(keys.begin(), keys.end(), endingKey) == keys.end()) {
                continue;
            }
            const std::vector<std::string> stemKeys =
                greeklishKeys(std::u16string(latin.substr(0, start)));
            if (stemKeys.empty() || stemKeys.front().size() < kSurnameEndings[e].leastStem) {
                break;
            }
            // The stem and the ending must read as the whole word does: "vasiloulis" parts
            // before its "ou", not between the o and the u.
            if (std::find(wholeKeys.begin(), wholeKeys.end(), stemKeys.front() + endingKey) ==
                wholeKeys.end()) {
                continue;
            }
            std::optional<std::u16string> name =
                detail::plainGreek(std::string_view(lower).substr(0, start));
            if (!name) {
                break;
            }
            name->append(kSurnameEndings[e].greek);
            return name;
        }
    }
    return std::nullopt;
}

} // namespace l2h::spell
