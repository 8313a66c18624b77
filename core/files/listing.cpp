#include "core/files/listing.h"

#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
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

template <typename Path>
std::vector<Path> permuted(std::vector<std::filesystem::path>& paths,
                           const std::vector<std::size_t>& order) {
    std::vector<Path> result;
    result.reserve(paths.size());
    for (const std::size_t index : order) {
        result.emplace_back(std::move(paths[index]));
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
    paths = permuted<std::filesystem::path>(paths, order);
}

SplitName splitFileName(const FilePath& path) {
    std::u16string name = fileNameToText(afterLastSlash(path.native()));
    const std::size_t cut = listedLength(name);
    SplitName split;
    split.tail = name.substr(cut);
    name.resize(cut);
    split.listed = std::move(name);
    return split;
}

SplitNameView splitFileName(std::string_view bytes, std::u16string& text) {
    text.resize(utf16Room(bytes.size()));
    const std::size_t units = decodeUtf8(bytes, text.data());
    if (units != kNotUtf8) {
        text.resize(units);
    } else {
        text = fromWindows1253(bytes);
    }
    const std::u16string_view name = text;
    const std::size_t cut = listedLength(name);
    return {name.substr(0, cut), name.substr(cut)};
}

Listing buildListing(std::vector<std::filesystem::path> paths) {
    const TextBuffer texts = textsOf(paths);
    const auto bytesOf = [&](std::size_t i) -> const std::string& { return paths[i].native(); };
    const auto order = sortedOrder(texts, bytesOf);
    Listing listing;
    writeTexts(texts, order, bytesOf, listing.names, listing.pathList);
    listing.paths = permuted<FilePath>(paths, order);
    openFoldersOf(listing);
    return listing;
}

void openFoldersOf(Listing& listing) {
    auto folders = std::make_shared<detail::FolderTable>();
    listing.folderOf.clear();
    listing.folderOf.reserve(listing.paths.size());
    listing.inodeOf.clear();                             // the entries were not read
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

// Eight bytes at a time: the test runs over every path of a walk.
bool isAscii(std::string_view bytes) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        any |= word;
    }
    for (; i < bytes.size(); ++i) {
        any |= static_cast<unsigned char>(bytes[i]);
    }
    return (any & 0x8080808080808080ULL) == 0;
}

// Whether the bytes of every path, "/" weighing as "\", sort as their texts do: each is valid
// UTF-8 (its text is its decoding) below U+E000, where UTF-8 byte order and UTF-16 code-unit
// order agree. The common case, sorted without a text per path.
bool bytesSortAsTexts(const detail::PathBuffer& found) {
    if (isAscii(found.units())) {
        return true;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string_view bytes = found[i];
        bool ascii = true;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0xEE) {
                return false; // U+E000 and beyond, or not UTF-8 at all
            }
            ascii = ascii && byte < 0x80;
        }
        if (!ascii && !isValidUtf8(bytes)) {
            return false;
        }
    }
    return true;
}

// Key order of two paths whose bytes sort as their texts: "/" weighing as "\\", ties broken
// by the bytes.
bool keyLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0;; ++i) {
        i = static_cast<std::size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(i),
                                                   a.begin() + common,
                                                   b.begin() + static_cast<std::ptrdiff_t>(i))
                                         .first -
                                     a.begin());
        if (i == common) {
            break;
        }
        const auto weight = [](char c) { return static_cast<unsigned char>(c == '/' ? '\\' : c); };
        if (weight(a[i]) != weight(b[i])) {
            return weight(a[i]) < weight(b[i]);
        }
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The files of one folder, next to each other in the walk: [begin, end) of the paths, each
// `prefix` bytes of folder then a name.
struct Run {
    std::size_t begin;
    std::size_t end;
    std::size_t prefix;
};

// The walk lists each folder's files together, so the paths are runs that share their folder's
// bytes. Each run is sorted by its names alone (no "/" in them: bytes and keys agree) over
// bytes that sit together in memory; then the runs by their first paths, and merged where
// they overlap (files of a folder beside the files of its sub-folders). In a tree of folders
// holding files or sub-folders but not both, no merge is left to do.
std::vector<std::size_t> sortedByRuns(const detail::PathBuffer& found) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string_view path = found[i];
        const std::size_t slash = path.rfind('/');
        const std::size_t prefix = slash == std::string_view::npos ? 0 : slash + 1;
        if (!runs.empty() && runs.back().prefix == prefix &&
            std::memcmp(found[i - 1].data(), path.data(), prefix) == 0) {
            runs.back().end = i + 1;
        } else {
            runs.push_back({i, i + 1, prefix});
        }
    }
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (const Run& run : runs) {
        const std::size_t prefix = run.prefix;
        const auto byName = [&](std::size_t x, std::size_t y) {
            return found[x].substr(prefix) < found[y].substr(prefix);
        };
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(run.end);
        // collectUnordered's threads have sorted them already.
        if (!std::is_sorted(begin, end, byName)) {
            std::sort(begin, end, byName);
        }
    }
    const auto less = [&](std::size_t x, std::size_t y) { return keyLess(found[x], found[y]); };
    std::sort(runs.begin(), runs.end(),
              [&](const Run& x, const Run& y) { return less(order[x.begin], order[y.begin]); });
    // The runs in that order, each [begin, end) of `sorted`.
    std::vector<std::size_t> sorted;
    sorted.reserve(order.size());
    for (Run& run : runs) {
        const std::size_t begin = sorted.size();
        sorted.insert(sorted.end(), order.begin() + static_cast<std::ptrdiff_t>(run.begin),
                      order.begin() + static_cast<std::ptrdiff_t>(run.end));
        run.begin = begin;
        run.end = sorted.size();
    }
    std::vector<std::size_t>().swap(order);
    // Bottom-up merging of neighbours; a pair already in order is joined as it is.
    const auto at = [&](std::size_t i) { return sorted.begin() + static_cast<std::ptrdiff_t>(i); };
    while (runs.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t r = 0; r < runs.size(); r += 2) {
            Run joined = runs[r];
            if (r + 1 < runs.size()) {
                const Run& next = runs[r + 1];
                if (less(sorted[next.begin], sorted[joined.end - 1])) {
                    std::inplace_merge(at(joined.begin), at(next.begin), at(next.end), less);
                }
                joined.end = next.end;
            }
            runs[kept++] = joined;
        }
        runs.resize(kept);
    }
    return sorted;
}

// The sorted order of the walk's paths: by their texts (as sortNames), ties by the bytes.
std::vector<std::size_t> sortedOrderOf(const detail::PathBuffer& found) {
    const auto bytesOf = [&](std::size_t i) { return found[i]; };
    if (!bytesSortAsTexts(found)) {
        return sortedOrder(decodedTexts(found), bytesOf);
    }
    return sortedByRuns(found);
}

// Both texts of the walk's paths in `order`, decoded one path at a time (the path list only
// when `pathList` is given).
void writeFoundTexts(const detail::PathBuffer& found, const std::vector<std::size_t>& order,
                     std::u16string& names, std::u16string* pathList, LineBreaks lineBreaks) {
    // Each byte decodes to at most one code unit. Only what is written is touched, so the
    // reserve spares the copies of growing without costing memory.
    const std::size_t most = found.totalUnits() + found.size() * kLineEnd.size();
    names.reserve(most);
    if (pathList != nullptr) {
        pathList->reserve(most);
    }
    std::u16string text;
    std::vector<char16_t> decoded;
    for (const std::size_t index : order) {
        const std::string_view bytes = found[index];
        // A valid path is decoded once, by the vectorised decoder, and its name is the text
        // after its last '/' (a byte that is never part of another character).
        if (decoded.size() < utf16Room(bytes.size())) {
            decoded.resize(utf16Room(bytes.size()) + 256);
        }
        const std::size_t units = decodeUtf8(bytes, decoded.data());
        if (units != kNotUtf8) {
            const std::u16string_view path(decoded.data(), units);
            // A line break in a name is rare: the bytes tell, by libc's vectorised search.
            const bool plain = lineBreaks == LineBreaks::Kept ||
                               (std::memchr(bytes.data(), '\n', bytes.size()) == nullptr &&
                                std::memchr(bytes.data(), '\r', bytes.size()) == nullptr);
            const auto append = [plain, lineBreaks](std::u16string& out, std::u16string_view text) {
                if (plain) {
                    out.append(text);
                } else {
                    appendShown(out, text, lineBreaks);
                }
            };
            if (pathList != nullptr) {
                append(*pathList, path);
                pathList->append(kLineEnd);
            }
            const std::u16string_view name = path.substr(path.rfind(u'/') + 1);
            append(names, name.substr(0, listedLength(name)));
            names.append(kLineEnd);
            continue;
        }
        // Not UTF-8: the path and its name each decoded as legacy names are.
        if (pathList != nullptr) {
            text = fileNameToText(bytes);
            appendShown(*pathList, text, lineBreaks);
            pathList->append(kLineEnd);
        }
        text = fileNameToText(afterLastSlash(bytes));
        appendShown(names, std::u16string_view(text).substr(0, listedLength(text)), lineBreaks);
        names.append(kLineEnd);
    }
}

} // namespace

Listing listFiles(const std::filesystem::path& folder, std::string_view filter,
                  bool includeSubFolders, LineBreaks lineBreaks, bool withPathList) {
    detail::PathBuffer found;
    auto folders = std::make_shared<detail::FolderTable>();
    std::vector<std::uint32_t> folderOf;
    std::vector<std::uint64_t> inodeOf;
    detail::FolderHandles handles{*folders, folderOf, &inodeOf};
    std::vector<SkippedFolder> skipped;
    detail::collectUnordered(found, folder.native(), filter, includeSubFolders, &handles, &skipped);
    const auto order = sortedOrderOf(found);
    Listing listing;
    listing.lineBreaks = lineBreaks;
    writeFoundTexts(found, order, listing.names, withPathList ? &listing.pathList : nullptr,
                    lineBreaks);
    listing.paths.reserve(found.size());
    listing.folderOf.reserve(found.size());
    listing.inodeOf.reserve(found.size());
    for (const std::size_t index : order) {
        listing.paths.emplace_back(found[index]);
        listing.folderOf.push_back(folderOf[index]);
        listing.inodeOf.push_back(inodeOf[index]);
    }
    listing.folders = std::move(folders);
    listing.skippedFolders = std::move(skipped);
    return listing;
}

ListingText collectListingText(const std::filesystem::path& folder, std::string_view filter,
                               bool includeSubFolders, bool withPathList) {
    detail::PathBuffer found;
    ListingText listing;
    detail::collectInto(found, folder.native(), filter, includeSubFolders, nullptr,
                        &listing.skippedFolders);
    const auto order = sortedOrderOf(found);
    listing.count = found.size();
    writeFoundTexts(found, order, listing.names, withPathList ? &listing.pathList : nullptr,
                    LineBreaks::Kept);
    return listing;
}

namespace {

// The listed part of a UTF-8 file name, cut as listedLength cuts its decoding: all but the
// last four code units (a four-byte character is two), never half of a surrogate pair.
std::string_view listedUtf8(std::string_view name) {
    std::size_t cut = name.size();
    std::size_t units = 0;
    while (cut > 0 && units < kTailLength) {
        --cut;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        units += static_cast<unsigned char>(name[cut]) >= 0xF0 ? 2 : 1;
    }
    return units < kTailLength ? name : name.substr(0, cut);
}

} // namespace

std::string_view ListedNames::name(std::size_t n, std::string& scratch) const {
    const std::string_view bytes = afterLastSlash(m_found[m_order[n]]);
    if (isAscii(bytes) || validUtf8(bytes)) {
        return listedUtf8(bytes);
    }
    const std::u16string text = fileNameToText(bytes);
    scratch = toUtf8(std::u16string_view(text).substr(0, listedLength(text)));
    return scratch;
}

ListedNames collectListedNames(const std::filesystem::path& folder, std::string_view filter,
                               bool includeSubFolders) {
    ListedNames listing;
    detail::collectUnordered(listing.m_found, folder.native(), filter, includeSubFolders, nullptr,
                             &listing.skippedFolders);
    listing.m_order = sortedOrderOf(listing.m_found);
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
