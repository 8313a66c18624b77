#include "core/spell/greek_names.h"

#include "core/spell/greeklish.h"

#include <unicode/uchar.h>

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
    {u"άτος", 3},    {u"άτου", 3},    {u"όγλου", 3},   {u"ιώτης", 3},  {u"ίου", 4},   {u"έας", 4},
};

char16_t lowerUnit(char16_t c) {
    return static_cast<char16_t>(u_tolower(c));
}

} // namespace

std::optional<std::u16string> surnameByEnding(std::u16string_view latin,
                                              std::u16string_view converted) {
    static const auto endingKeys = [] {
        std::vector<std::string> keys;
        for (const SurnameEnding& ending : kSurnameEndings) {
            keys.push_back(greekKey(ending.greek));
        }
        return keys;
    }();
    const std::vector<std::string> latinKeys = greeklishKeys(latin);
    if (latinKeys.empty() || greekKey(converted).empty()) {
        return std::nullopt;
    }
    std::u16string lower(converted);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerUnit);
    for (std::size_t e = 0; e < std::size(kSurnameEndings); ++e) {
        const std::string& endingKey = endingKeys[e];
        const bool written = std::any_of(latinKeys.begin(), latinKeys.end(), [&](const auto& key) {
            return key.size() >= endingKey.size() + kSurnameEndings[e].leastStem &&
                   key.ends_with(endingKey);
        });
        if (!written) {
            continue;
        }
        // The table's letters of the ending: the shortest tail of its word with the ending's
        // key, after a stem of enough sounds.
        for (std::size_t tail = 1; tail < lower.size(); ++tail) {
            const std::size_t start = lower.size() - tail;
            if (greekKey(std::u16string_view(lower).substr(start)) != endingKey) {
                continue;
            }
            const std::string stemKey = greekKey(std::u16string_view(lower).substr(0, start));
            if (stemKey.size() < kSurnameEndings[e].leastStem) {
                break;
            }
            std::u16string name = lower.substr(0, start);
            name.append(kSurnameEndings[e].greek);
            return name;
        }
    }
    return std::nullopt;
}

} // namespace l2h::spell
