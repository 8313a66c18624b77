#include "core/files/listing.h"

#include "core/alphabet/codepage.h"
#include "core/convert/text.h"
#include "core/files/collect_files.h"
#include "core/files/folder_table.h"
#include "core/files/packed_strings.h"
#include "core/files/path_buffer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

namespace l2h {

namespace {

constexpr std::size_t kTailLength = 4;

// The texts of many paths.
using TextBuffer = detail::PackedStrings<char16_t>;

// Sort keys of all texts in one buffer: each UTF-16 code unit as two big-endian bytes, so
// memcmp orders them by code unit, with "/" stored as "\".
class SortKeys {
public:
    explicit SortKeys(const TextBuffer& texts) {
        m_bytes.resize(texts.totalUnits() * 2);
        m_offsets.reserve(texts.size() + 1);
        unsigned char* out = m_bytes.data();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            m_offsets.push_back(static_cast<std::size_t>(out - m_bytes.data()));
            for (const char16_t unit : texts[i]) {
                const char16_t weight = unit == u'/' ? u'\\' : unit;
                *out++ = static_cast<unsigned char>(weight >> 8);
                *out++ = static_cast<unsigned char>(weight & 0xFF);
            }
        }
        m_offsets.push_back(m_bytes.size());
    }

    int compare(std::size_t a, std::size_t b) const {
        const std::size_t sizeA = m_offsets[a + 1] - m_offsets[a];
        const std::size_t sizeB = m_offsets[b + 1] - m_offsets[b];
        const int byCommon = std::memcmp(m_bytes.data() + m_offsets[a],
                                         m_bytes.data() + m_offsets[b], std::min(sizeA, sizeB));
        if (byCommon != 0 || sizeA == sizeB) {
            return byCommon;
        }
        return sizeA < sizeB ? -1 : 1;
    }

private:
    std::vector<unsigned char> m_bytes;
    std::vector<std::size_t> m_offsets;
};

// The order that sorts the paths whose texts are `texts` and bytes `bytesOf(i)`.
template <typename Bytes>
std::vector<std::size_t> sortedOrder(const TextBuffer& texts, const Bytes& bytesOf) {
    const SortKeys keys(texts);
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const int byText = keys.compare(x, y);
        if (byText != 0) {
            return byText < 0;
        }
        return bytesOf(x) < bytesOf(y);
    });
    return order;
}

std::string_view afterLastSlash(std::string_view bytes) {
    const std::size_t slash = bytes.rfind('/');
    return slash == std::string_view::npos ? bytes : bytes.substr(slash + 1);
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// How many leading code units of a file name the lists show: all but the last four, all of
// a name too short to have a tail, none of a name of exactly four.
std::size_t listedLength(std::u16string_view name) {
    if (name.size() < kTailLength) {
        return name.size();
    }
    if (name.size() == kTailLength) {
        return 0;
    }
    std::size_t cut = name.size() - kTailLength;
    // Never leave half of a surrogate pair on either side.
    if (isLowSurrogate(name[cut]) && isHighSurrogate(name[cut - 1])) {
        --cut;
    }
    return cut;
}

void appendShown(std::u16string& out, std::u16string_view text, LineBreaks lineBreaks) {
    if (lineBreaks == LineBreaks::Kept || text.find_first_of(u"\r\n") == text.npos) {
        out.append(text);
    } else {
        out.append(withLineBreakStandIns(text));
    }
}

// Appends the listed part of the file name of a path with bytes `bytes` and text `text`.
void appendListedName(std::u16string& names, std::string_view bytes, std::u16string_view text,
                      LineBreaks lineBreaks) {
    if (isValidUtf8(bytes)) {
        // Decoded as a whole the same way as the name alone: take the name from the text.
        const std::size_t slash = text.rfind(u'/');
        const auto name = slash == std::u16string_view::npos ? text : text.substr(slash + 1);
        appendShown(names, name.substr(0, listedLength(name)), lineBreaks);
    } else {
        const std::u16string name = fileNameToText(afterLastSlash(bytes));
        appendShown(names, std::u16string_view(name).substr(0, listedLength(name)), lineBreaks);
    }
    names.append(kLineEnd);
}

// Both texts of a listing, in `order`.
template <typename Bytes>
void writeTexts(const TextBuffer& texts, const std::vector<std::size_t>& order,
                const Bytes& bytesOf, std::u16string& names, std::u16string& pathList,
                LineBreaks lineBreaks = LineBreaks::Kept) {
    pathList.reserve(texts.totalUnits() + texts.size() * kLineEnd.size());
    names.reserve(texts.totalUnits() + texts.size() * kLineEnd.size());
    for (const std::size_t index : order) {
        appendShown(pathList, texts[index], lineBreaks);
        pathList.append(kLineEnd);
    }
    for (const std::size_t index : order) {
        appendListedName(names, bytesOf(index), texts[index], lineBreaks);
    }
}

std::vector<std::filesystem::path> permuted(std::vector<std::filesystem::path>& paths,
                                            const std::vector<std::size_t>& order) {
    std::vector<std::filesystem::path> result;
    result.reserve(paths.size());
    for (const std::size_t index : order) {
        result.push_back(std::move(paths[index]));
    }
    return result;
}

TextBuffer textsOf(const std::vector<std::filesystem::path>& paths) {
    TextBuffer texts;
    for (const auto& path : paths) {
        texts.add(pathToText(path));
    }
    return texts;
}

} // namespace

std::u16string withLineBreakStandIns(std::u16string_view text) {
    std::u16string shown(text);
    for (char16_t& unit : shown) {
        unit = unit == u'\r' ? kCrStandIn : unit == u'\n' ? kLfStandIn : unit;
    }
    return shown;
}

std::u16string withoutLineBreakStandIns(std::u16string_view text) {
    std::u16string plain(text);
    for (char16_t& unit : plain) {
        unit = unit == kCrStandIn ? u'\r' : unit == kLfStandIn ? u'\n' : unit;
    }
    return plain;
}

void sortNames(std::vector<std::filesystem::path>& paths) {
    const auto bytesOf = [&](std::size_t i) -> const std::string& { return paths[i].native(); };
    const auto order = sortedOrder(textsOf(paths), bytesOf);
    paths = permuted(paths, order);
}

SplitName splitFileName(const std::filesystem::path& path) {
    std::u16string name = fileNameToText(afterLastSlash(path.native()));
    const std::size_t cut = listedLength(name);
    SplitName split;
    split.tail = name.substr(cut);
    name.resize(cut);
    split.listed = std::move(name);
    return split;
}

Listing buildListing(std::vector<std::filesystem::path> paths) {
    const TextBuffer texts = textsOf(paths);
    const auto bytesOf = [&](std::size_t i) -> const std::string& { return paths[i].native(); };
    const auto order = sortedOrder(texts, bytesOf);
    Listing listing;
    writeTexts(texts, order, bytesOf, listing.names, listing.pathList);
    listing.paths = permuted(paths, order);
    openFoldersOf(listing);
    return listing;
}

void openFoldersOf(Listing& listing) {
    auto folders = std::make_shared<detail::FolderTable>();
    listing.folderOf.clear();
    listing.folderOf.reserve(listing.paths.size());
    std::unordered_map<std::string, std::uint32_t> seen; // folder path, index
    for (const auto& path : listing.paths) {
        const std::string& bytes = path.native();
        const std::size_t slash = bytes.rfind('/');
        const std::string folder = slash == std::string::npos ? "./" : bytes.substr(0, slash + 1);
        auto known = seen.find(folder);
        if (known == seen.end()) {
            const UniqueFd fd(
                ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // A folder that cannot be opened is held as nothing: its renames then fail.
            const std::uint32_t index =
                fd.valid() ? folders->add(folder, fd.get(), detail::FolderTable::kNone)
                           : folders->add(folder, -1, detail::FolderTable::kNone);
            known = seen.emplace(folder, index).first;
        }
        listing.folderOf.push_back(known->second);
    }
    listing.folders = std::move(folders);
}

namespace {

// The text of every path the walk found, in the walk's order.
TextBuffer decodedTexts(const detail::PathBuffer& found) {
    TextBuffer texts;
    // Each byte decodes to at most one code unit, in UTF-8 as in Windows-1253.
    texts.reserve(found.size(), found.totalUnits());
    for (std::size_t i = 0; i < found.size(); ++i) {
        // pathToText on a whole path is the decoding of its bytes as one file name.
        texts.add(fileNameToText(found[i]));
    }
    return texts;
}

} // namespace

Listing listFiles(const std::filesystem::path& folder, std::string_view filter,
                  bool includeSubFolders, LineBreaks lineBreaks) {
    detail::PathBuffer found;
    auto folders = std::make_shared<detail::FolderTable>();
    std::vector<std::uint32_t> folderOf;
    detail::FolderHandles handles{*folders, folderOf};
    std::vector<SkippedFolder> skipped;
    detail::collectInto(found, folder.native(), filter, includeSubFolders, &handles, &skipped);
    const TextBuffer texts = decodedTexts(found);
    const auto bytesOf = [&](std::size_t i) { return found[i]; };
    const auto order = sortedOrder(texts, bytesOf);
    Listing listing;
    listing.lineBreaks = lineBreaks;
    writeTexts(texts, order, bytesOf, listing.names, listing.pathList, lineBreaks);
    listing.paths.reserve(found.size());
    listing.folderOf.reserve(found.size());
    for (const std::size_t index : order) {
        listing.paths.emplace_back(std::string(found[index]));
        listing.folderOf.push_back(folderOf[index]);
    }
    listing.folders = std::move(folders);
    listing.skippedFolders = std::move(skipped);
    return listing;
}

ListingText collectListingText(const std::filesystem::path& folder, std::string_view filter,
                               bool includeSubFolders) {
    detail::PathBuffer found;
    ListingText listing;
    detail::collectInto(found, folder.native(), filter, includeSubFolders, nullptr,
                        &listing.skippedFolders);
    const TextBuffer texts = decodedTexts(found);
    const auto bytesOf = [&](std::size_t i) { return found[i]; };
    const auto order = sortedOrder(texts, bytesOf);
    listing.count = found.size();
    writeTexts(texts, order, bytesOf, listing.names, listing.pathList);
    return listing;
}

Direction guessDirection(std::u16string_view names) {
    if (names.size() < 4) {
        return Direction::Forward;
    }
    const int code = windows1253Code(names[3]);
    return code >= 193 && code <= 249 ? Direction::Reverse : Direction::Forward;
}

} // namespace l2h
