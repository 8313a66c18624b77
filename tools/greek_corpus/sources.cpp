/*
 * Finds the files that installed Debian packages own, tells from each path what Greek text it may
 * hold, and unpacks the formats that need it. Paths flow from packageFiles to sourceKind, whose
 * answer decides the reader: a dictionary goes through gunzip, dictEntries and dictionaryWords in
 * that order, Tesseract's data through tesseractWords. Nothing is shared between calls, but
 * dictEntries returns views into the unpacked dictionary, so that buffer must outlive them.
 * Offsets, lengths and counts read from a file are checked against its size before they are used.
 * Failure is an empty optional or, from tesseractWords, an empty list, with the reason in `error`
 * where there is one.
 */
#include "tools/greek_corpus/sources.h"

#include "tools/greek_corpus/corpus.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace l2h::corpus {
namespace {

// The size is compared first because the subtraction is unsigned and would wrap for a text shorter
// than `end`.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Adds to `files` without sorting; packageFiles orders the result. A list that cannot be opened
// adds nothing.
void readList(const fs::path& list, std::vector<fs::path>& files) {
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        // symlink_status looks at the link itself, so links are left out, and a listed path that
        // no longer exists is passed over without an exception.
        std::error_code error;
        // A package's folders are listed too, and a link may point anywhere.
        if (!line.empty() && fs::is_regular_file(fs::symlink_status(line, error))) {
            files.emplace_back(line);
        }
    }
}

} // namespace

// Returns nullopt when no list matches, which main reports as a package that is not installed. An
// installed package that owns no regular files gives an empty vector instead. A folder that cannot
// be read ends the loop at once and so also gives nullopt.
std::optional<std::vector<fs::path>> packageFiles(const fs::path& infoFolder,
                                                  std::string_view package) {
    std::vector<fs::path> lists;
    const std::string plain = std::string(package) + ".list";
    const std::string qualified = std::string(package) + ":";
    std::error_code error;
    for (fs::directory_iterator it(infoFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // dpkg names some lists with the architecture: for package "foo" both foo.list and
        // foo:amd64.list match, while foo-dev.list does not. Several architectures may match, so
        // the lists are collected before any is read.
        if (name == plain || (name.starts_with(qualified) && endsWith(name, ".list"))) {
            lists.push_back(it->path());
        }
    }
    if (lists.empty()) {
        return std::nullopt;
    }
    std::sort(lists.begin(), lists.end());
    std::vector<fs::path> files;
    for (const auto& list : lists) {
        readList(list, files);
    }
    // Two architectures of one package can list the same path, so repeats are removed; unique only
    // drops neighbours, hence the sort before it.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// Judges by the path alone and never opens the file, so a file of the right name with damaged
// contents is found out only by its reader.
SourceKind sourceKind(const fs::path& path) {
    const std::string name = path.filename().string();
    const fs::path folder = path.parent_path();
    if (path.extension() == ".mo") {
        if (folder.filename() != "LC_MESSAGES" || folder.parent_path().filename() != "el") {
            return SourceKind::None;
        }
        // Only .../locale/el/LC_MESSAGES/x.mo is a catalogue that main may give to the evaluation
        // half; the same folders under any other parent count for the frequencies alone.
        return folder.parent_path().parent_path().filename() == "locale"
                   ? SourceKind::Catalogue
                   : SourceKind::FrequencyCatalogue;
    }
    if (path.extension() == ".html" || path.extension() == ".xhtml") {
        // Compares whole folder names, at any depth: /a/el/b/x.html is a page, /a/elx/x.html is
        // not. The file's own name is not among the parts.
        for (const auto& part : folder) {
            if (part == "el") {
                return SourceKind::Page;
            }
        }
        return SourceKind::None;
    }
    if (endsWith(name, ".dict.dz")) {
        // freedict-ell-eng.dict.dz: the two languages are the name's last two parts.
        const std::string stem = name.substr(0, name.size() - 8);
        const auto last = stem.rfind('-');
        // A hyphen in first place leaves no source language, and `last - 1` below would wrap
        // round.
        if (last == std::string::npos || last == 0) {
            return SourceKind::None;
        }
        const auto before = stem.rfind('-', last - 1);
        // For freedict-ell-eng, `last` is 12 and `before` is 8, so `from` is the 3 characters from
        // 9, "ell", and `to` is "eng". A name with a single hyphen, ell-eng, takes everything
        // before it.
        const std::string from =
            stem.substr(before == std::string::npos ? 0 : before + 1,
                        before == std::string::npos ? last : last - before - 1);
        const std::string to = stem.substr(last + 1);
        if (from == "ell" && to != "ell") {
            return SourceKind::GreekHeadwords;
        }
        if (to == "ell" && from != "ell") {
            return SourceKind::GreekTranslations;
        }
        return SourceKind::None;
    }
    if (name == "ell.traineddata") {
        return SourceKind::WordList;
    }
    return SourceKind::None;
}

std::optional<std::string> gunzip(std::string_view bytes, std::string& error) {
    // zlib counts its input in uInt, so a larger size would be cut short by the cast to avail_in.
    if (bytes.size() > std::numeric_limits<uInt>::max()) {
        error = "too large";
        return std::nullopt;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) { // 16: a gzip header, not zlib's
        error = "zlib would not start";
        return std::nullopt;
    }
    // zlib declares next_in without const, but inflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[1 << 16];
    int status = Z_OK;
    // Each turn hands inflate an empty 64 KiB buffer and keeps what it filled. Z_OK means there is
    // more to do; the end of the stream and every error leave the loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            break; // the input ended before the stream did
        }
    }
    inflateEnd(&stream);
    // Only Z_STREAM_END counts as success, so a truncated file gives no text at all rather than
    // its first part.
    if (status != Z_STREAM_END) {
        error = stream.msg != nullptr ? stream.msg : "not a whole gzip stream";
        return std::nullopt;
    }
    return out;
}

namespace {

// dictd's numbers: base 64 with the digits of RFC 4648, most significant first.
std::optional<std::uint64_t> dictNumber(std::string_view digits) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Ten digits of 6 bits make 60 and fit in 64 bits; an eleventh could overflow. An empty field
    // is no number, not zero.
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = kDigits.find(c);
        if (digit == std::string_view::npos) {
            return std::nullopt;
        }
        // "Jp", for instance, is 9 * 64 + 41 = 617.
        value = value * 64 + digit;
    }
    return value;
}

} // namespace

// Each index line is headword, offset and length, parted by tabs; the headword is not used. Lines
// that are malformed or point outside `dict` are skipped one by one, and index lines that share an
// article each yield it.
std::vector<std::string_view> dictEntries(std::string_view index, std::string_view dict) {
    std::vector<std::string_view> entries;
    while (!index.empty()) {
        const auto newline = index.find('\n');
        std::string_view line = index.substr(0, newline);
        index.remove_prefix(newline == std::string_view::npos ? index.size() : newline + 1);
        const auto tab = line.find('\t');
        // A missing first tab is passed on as npos, so the one test below covers both.
        const auto tab2 = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
        if (tab2 == std::string_view::npos || line.starts_with("00database") ||
            line.starts_with("00-database")) {
            continue;
        }
        const auto offset = dictNumber(line.substr(tab + 1, tab2 - tab - 1));
        const auto length = dictNumber(line.substr(tab2 + 1));
        // The offset is tested first, so that `dict.size() - *offset` cannot wrap.
        if (!offset || !length || *offset > dict.size() || *length > dict.size() - *offset) {
            continue;
        }
        entries.push_back(dict.substr(*offset, *length));
    }
    return entries;
}

std::vector<std::string> dictionaryWords(std::string_view entry) {
    // Pronunciations are IPA, which borrows Greek letters (θ, β, χ): they go first, with
    // the grammar marks.
    std::string text(entry);
    // Blanks /.../ first, then <...>, only where both marks stand on one line. A lone slash, as in
    // "and/or", stays and the search moves on past it. Spaces take the place of the bytes, so the
    // words on either side do not run together.
    for (const auto& [open, close] : {std::pair{'/', '/'}, std::pair{'<', '>'}}) {
        std::size_t at = 0;
        while ((at = text.find(open, at)) != std::string::npos) {
            const auto end = text.find(close, at + 1);
            const auto newline = text.find('\n', at + 1);
            if (end == std::string::npos || (newline != std::string::npos && newline < end)) {
                ++at;
                continue;
            }
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(at),
                      text.begin() + static_cast<std::ptrdiff_t>(end) + 1, ' ');
            at = end + 1;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    const auto source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString normal;
    if (U_SUCCESS(status)) {
        nfc->normalize(source, normal, status);
    }
    // Without a normalizer the text is used as it came; the loop below accepts combining marks for
    // such text too.
    if (U_FAILURE(status)) {
        normal = source;
    }
    // The words that start with a capital become spaces; greekWords does the rest.
    icu::UnicodeString kept;
    bool inWord = false, dropping = false;
    for (std::int32_t i = 0; i < normal.length();) {
        const UChar32 c = normal.char32At(i);
        UErrorCode scriptStatus = U_ZERO_ERROR;
        const bool letter = u_isalpha(c) != 0 &&
                            uscript_getScript(c, &scriptStatus) == USCRIPT_GREEK &&
                            U_SUCCESS(scriptStatus);
        // A combining acute or diaeresis continues a word but cannot start one, so the first
        // character of a word is always a letter and its case decides for the whole word.
        const bool part = letter || (inWord && (c == 0x0301 || c == 0x0308));
        if (part && !inWord) {
            // Set at a word's first letter and kept to its end: "Λάος λαός" leaves only "λαός". A
            // capital further inside a word does not drop it.
            dropping = u_isupper(c) != 0;
        }
        inWord = part;
        kept.append(part && dropping ? UChar32{' '} : c);
        // A character outside the BMP takes two UTF-16 units, so the step is not always 1.
        i += U16_LENGTH(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return greekWords(out);
}

namespace {

// Tesseract's container: a count, an offset of each component (-1 when absent), then the
// components; all little-endian.
constexpr int kLstmWordDawg = 19;
constexpr int kLstmUnicharset = 21;

// Builds the value byte by byte, so neither the host's byte order nor alignment matters. T may
// have at most 8 bytes; the final cast turns eight 0xff bytes into -1 for a signed 64-bit T, the
// mark of an absent component.
template <typename T> std::optional<T> readLittle(std::string_view bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return static_cast<T>(value);
}

// Returns a view into `data`, or nullopt if the component is absent or the table does not fit the
// file. The limit on the count bounds the offsets read from a damaged header.
std::optional<std::string_view> component(std::string_view data, int which) {
    const auto count = readLittle<std::int32_t>(data, 0);
    if (!count || *count <= which || *count > 1000) {
        return std::nullopt;
    }
    std::vector<std::int64_t> offsets;
    for (std::int32_t i = 0; i < *count; ++i) {
        // The offsets follow the 4-byte count, 8 bytes each: component 19 has its offset at byte
        // 156.
        const auto offset = readLittle<std::int64_t>(data, 4 + 8 * static_cast<std::size_t>(i));
        if (!offset) {
            return std::nullopt;
        }
        offsets.push_back(*offset);
    }
    const std::int64_t start = offsets[static_cast<std::size_t>(which)];
    if (start < 0 || static_cast<std::uint64_t>(start) > data.size()) {
        return std::nullopt;
    }
    // A component ends where the next one present starts.
    auto end = static_cast<std::int64_t>(data.size());
    // Relies on the components being stored in the order of their numbers; where they are not,
    // `end` may fall before `start` and the component is refused.
    for (std::size_t i = static_cast<std::size_t>(which) + 1; i < offsets.size(); ++i) {
        if (offsets[i] >= 0) {
            end = offsets[i];
            break;
        }
    }
    if (end < start || static_cast<std::uint64_t>(end) > data.size()) {
        return std::nullopt;
    }
    return data.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The unicharset's text: the count, then a line a character, its text the line's first
// field ("NULL" for the space).
std::vector<std::string> unichars(std::string_view text) {
    std::vector<std::string> chars;
    std::size_t at = text.find('\n');
    if (at == std::string_view::npos) {
        return chars;
    }
    const std::string first(text.substr(0, at));
    const long count = std::strtol(first.c_str(), nullptr, 10);
    for (++at; at < text.size() && static_cast<long>(chars.size()) < count;) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        const std::string_view field = line.substr(0, line.find(' '));
        chars.emplace_back(field == "NULL" ? std::string_view(" ") : field);
        at = end + 1;
    }
    return chars;
}

} // namespace

// Walks the word graph and spells out each path that ends a word. The words come in whatever
// script the file has; main passes them through greekWords.
std::vector<std::string> tesseractWords(std::string_view traineddata, std::string& error) {
    const auto dawg = component(traineddata, kLstmWordDawg);
    const auto charset = component(traineddata, kLstmUnicharset);
    if (!dawg || !charset) {
        error = "no LSTM word list and character set";
        return {};
    }
    const std::vector<std::string> chars = unichars(*charset);
    // The DAWG: a magic number, the character set's size and the edges' count, then the
    // edges, each a character's number, three flags and the node it leads to, packed from
    // the low bits.
    const auto magic = readLittle<std::int16_t>(*dawg, 0);
    const auto charsetSize = readLittle<std::int32_t>(*dawg, 2);
    const auto edgeCount = readLittle<std::int32_t>(*dawg, 6);
    // The header takes 2 + 4 + 4 = 10 bytes and each edge 8. This test is what lets `edge` below
    // dereference its result unchecked for any index under `edges`.
    if (!magic || *magic != 42 || !charsetSize || *charsetSize <= 0 || !edgeCount ||
        *edgeCount < 0 || dawg->size() < 10 + 8 * static_cast<std::size_t>(*edgeCount)) {
        error = "the word list is no DAWG";
        return {};
    }
    int flagShift = 0;
    // The smallest number of bits that can hold every character number: 7 for a set of 100, since
    // 2^7 = 128.
    while ((std::int64_t{1} << flagShift) < *charsetSize) {
        ++flagShift;
    }
    const std::uint64_t letterMask = (std::uint64_t{1} << flagShift) - 1;
    constexpr std::uint64_t kLastEdge = 1, kWordEnd = 4;
    const auto edge = [&](std::size_t i) { return *readLittle<std::uint64_t>(*dawg, 10 + 8 * i); };
    const auto edges = static_cast<std::size_t>(*edgeCount);

    std::vector<std::string> words;
    // Depth first, in the DAWG's order; each node's edges run until one marked last. A damaged
    // file cannot loop: no word is longer than kLongest characters, nor the list longer than
    // kMostWords.
    constexpr std::size_t kLongest = 64, kMostWords = 10'000'000;
    // What is needed to resume at an edge. Both lengths are kept because a character can take
    // several bytes: `prefix` cuts the word back, `depth` limits its length.
    struct Step {
        std::size_t edge;
        std::size_t prefix; // the word's bytes before this edge's character
        std::size_t depth;  // and its characters
    };
    std::vector<Step> stack;
    std::string word;
    if (edges > 0) {
        // Edge 0 begins the root node, with an empty word.
        stack.push_back({0, 0, 0});
    }
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (step.edge >= edges) {
            continue;
        }
        const std::uint64_t record = edge(step.edge);
        // The shift binds before the mask. With 7 letter bits, the record 12805 has letter 12805 &
        // 127 = 5, flags 100 & 7 = 4 (a word ends here) and next 12805 >> 10 = 12. The flag of
        // value 2 is not looked at.
        const std::uint64_t flags = record >> flagShift & 7;
        const std::uint64_t letter = record & letterMask;
        const std::uint64_t next = record >> (flagShift + 3);
        // All steps share one `word`. Whatever ran since this step was pushed changed only bytes
        // after its prefix, so cutting back to it restores the right beginning.
        word.resize(step.prefix);
        if (letter < chars.size()) {
            word += chars[letter];
        }
        // The node's next edge comes after the words through this one.
        if ((flags & kLastEdge) == 0) {
            // Pushed before the edge's child, so the stack yields the child first. The next edge
            // replaces this character, hence the same prefix and depth.
            stack.push_back({step.edge + 1, step.prefix, step.depth});
        }
        if ((flags & kWordEnd) != 0) {
            // The list may hold exactly kMostWords; one word more discards it all, as the data is
            // then taken to be damaged.
            if (words.size() == kMostWords) {
                error = "the word list does not end";
                return {};
            }
            words.push_back(word);
        }
        // A next of 0 means that nothing follows, since edge 0 is the root. A word can go on after
        // a shorter one has ended, so this does not depend on the word-end flag.
        if (next != 0 && step.depth + 1 < kLongest) {
            stack.push_back({static_cast<std::size_t>(next), word.size(), step.depth + 1});
        }
    }
    return words;
}

} // namespace l2h::corpus
