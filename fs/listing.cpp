/*
 * Sorts paths by their text and builds the two line lists that go with them, one of full paths and
 * one of shortened names. The sort works on indexes, so that paths and texts can be put in the
 * same order afterwards and line i of each list belongs to path i. It also guesses a direction
 * from the start of a list of names.
 */
#include "fs/listing.h"

#include "app/codepage.h"

#include <algorithm>
#include <numeric>

namespace l2h {

namespace {

constexpr char16_t kSlash = u'/';
constexpr char16_t kBackslash = u'\\';

char16_t sortWeight(char16_t unit) {
    // The slash (0x2F) takes the backslash's place (0x5C), behind the capital letters: "aZb" sorts
    // before "a/b", though plain code-unit order would say the opposite.
    return unit == kSlash ? kBackslash : unit;
}

// Code-unit order with "/" weighing as "\"; 0 when the texts are equal under that weight.
int compareSortKeys(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        const char16_t wa = sortWeight(a[i]);
        const char16_t wb = sortWeight(b[i]);
        if (wa != wb) {
            return wa < wb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // When one text begins with the other, the shorter comes first.
    return a.size() < b.size() ? -1 : 1;
}

// The texts of `paths` and the order that sorts them; texts stay in the paths' order.
std::vector<std::size_t> sortedOrder(const std::vector<std::filesystem::path>& paths,
                                     const std::vector<std::u16string>& texts) {
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const int byText = compareSortKeys(texts[x], texts[y]);
        if (byText != 0) {
            return byText < 0;
        }
        // Different paths can have equal keys, and std::sort doesn't keep the order of equals, so
        // the raw bytes decide and the result doesn't depend on the input order.
        return paths[x].native() < paths[y].native();
    });
    return order;
}

std::vector<std::u16string> textsOf(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::u16string> texts;
    texts.reserve(paths.size());
    for (const auto& path : paths) {
        texts.push_back(pathToText(path));
    }
    return texts;
}

template <typename T>
std::vector<T> permuted(std::vector<T>& items, const std::vector<std::size_t>& order) {
    std::vector<T> result;
    result.reserve(items.size());
    for (const std::size_t index : order) {
        // Moves the items out, so order must name each index once and the source is to be replaced
        // or dropped afterwards.
        result.push_back(std::move(items[index]));
    }
    return result;
}

std::string_view fileNameBytes(const std::filesystem::path& path) {
    const std::string& native = path.native();
    const std::size_t slash = native.rfind('/');
    // The view points into the path's own string and is valid only as long as that path.
    return slash == std::string::npos ? std::string_view(native)
                                      : std::string_view(native).substr(slash + 1);
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr std::u16string_view kLineEnd = u"\r\n";

} // namespace

void sortNames(std::vector<std::filesystem::path>& paths) {
    const auto texts = textsOf(paths);
    const auto order = sortedOrder(paths, texts);
    paths = permuted(paths, order);
}

SplitName splitFileName(const std::filesystem::path& path) {
    std::u16string name = fileNameToText(fileNameBytes(path));
    constexpr std::size_t kTailLength = 4;
    // A name of up to four units is all tail and its listed part is empty. Longer ones are cut
    // four from the end: "song.mp3" gives "song" and ".mp3".
    if (name.size() <= kTailLength) {
        return {{}, std::move(name)};
    }
    std::size_t cut = name.size() - kTailLength;
    // Never leave half of a surrogate pair on either side.
    if (isLowSurrogate(name[cut]) && isHighSurrogate(name[cut - 1])) {
        --cut;
    }
    SplitName split;
    // The tail has to be copied out before resize cuts it off the name.
    split.tail = name.substr(cut);
    name.resize(cut);
    split.listed = std::move(name);
    return split;
}

Listing buildListing(std::vector<std::filesystem::path> paths) {
    auto texts = textsOf(paths);
    const auto order = sortedOrder(paths, texts);

    Listing listing;
    listing.paths = permuted(paths, order);
    // Reuses the texts already made for sorting, in the same order as the paths.
    texts = permuted(texts, order);

    std::size_t pathListSize = 0;
    for (const auto& text : texts) {
        pathListSize += text.size() + kLineEnd.size();
    }
    listing.pathList.reserve(pathListSize);
    for (const auto& text : texts) {
        listing.pathList.append(text).append(kLineEnd);
    }
    for (const auto& path : listing.paths) {
        // A short name still adds its line end, leaving an empty line that keeps the rows in step
        // with the paths.
        listing.names.append(splitFileName(path).listed).append(kLineEnd);
    }
    return listing;
}

Direction guessDirection(std::u16string_view names) {
    if (names.size() < 4) {
        return Direction::Forward;
    }
    // The fourth unit alone decides, and the length check above makes it exist. Codes 193 and 249
    // still count as Reverse; 192 and 250 give Forward.
    const int code = windows1253Code(names[3]);
    return code >= 193 && code <= 249 ? Direction::Reverse : Direction::Forward;
}

} // namespace l2h
