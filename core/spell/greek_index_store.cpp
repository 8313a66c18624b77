#include "core/spell/greek_index_store.h"

#include "core/alphabet/utf8.h"
#include "core/spell/dictionary_advice.h"
#include "core/spell/greek_first_names.h"
#include "core/spell/greek_surnames.h"
#include "core/spell/greeklish.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/latin_words.h"
#include "core/system/atomic_file.h"
#include "core/system/cores.h"
#include "core/system/executable.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h::spell {

namespace {

// "l2h greek index", then the format's version: a cache of any other version is built again.
// The version must change with the index's layout; a change to greekKey, whose keys the
// cache holds, is caught by sampling the words' keys as the cache is read.
constexpr char kMagic[8] = {'L', '2', 'H', 'G', 'R', 'I', 'X', '\0'};
constexpr std::uint32_t kVersion = 12;
// How often a word of the user's personal list counts as used, at least: as a word the text
// uses now and then, so that it comes before the words of its key nobody uses.
constexpr std::uint32_t kPersonalWordCount = 20;
// How often a first name counts as used, at least: names are seldom in the word list, and a
// listing is full of them.
constexpr std::uint32_t kFirstNameCount = 10;
// How often a surname counts as used, at most: as a first name, where no word in use shares its
// key (surnameCounts).
constexpr std::uint32_t kSurnameCount = 10;
// Words of a cache whose keys are checked against greekKey when it is read.
constexpr std::size_t kKeySamples = 1024;
// Written as a number, read back as one: a cache from a machine of the other byte order
// does not match.
constexpr std::uint32_t kByteOrder = 0x01020304;

struct CacheHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint64_t stampSize;
    std::uint64_t payloadSize;
    std::uint64_t checksum; // of the stamp and the payload
};

// Larger than any index of a real dictionary; a bigger file is not read into memory.
constexpr std::uint64_t kMostCacheBytes = 1ULL << 30;
constexpr std::uint64_t kMostFrequencyBytes = 256ULL << 20;

// Four lanes of eight bytes, so that the multiplies overlap: catches a damaged file at about
// the speed the bytes are read; the index's own checks stop a crafted one.
std::uint64_t checksum(std::string_view bytes) {
    constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ULL;
    std::uint64_t lanes[4] = {0x243F6A8885A308D3ULL ^ bytes.size(), 0x13198A2E03707344ULL,
                              0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    std::uint64_t hash = lanes[0];
    for (int lane = 1; lane < 4; ++lane) {
        hash = (hash ^ lanes[lane]) * kPrime;
        hash ^= hash >> 29;
    }
    for (; at < bytes.size(); at += 8) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
        hash = (hash ^ tail) * kPrime;
        hash ^= hash >> 29;
    }
    return hash ^ (hash >> 32);
}

template <typename T> void appendValue(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// What a file is now, as far as a rebuild must notice: whether it is there, its size, its
// times to the nanosecond (the change time moves on every write, even one that sets the
// modification time back) and which file it is.
void appendStamp(std::string& out, const std::filesystem::path& path) {
    const std::string& name = path.native();
    appendValue<std::uint64_t>(out, name.size());
    out += name;
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        appendValue<std::uint8_t>(out, 0);
        return;
    }
    appendValue<std::uint8_t>(out, 1);
    appendValue<std::uint64_t>(out, static_cast<std::uint64_t>(status.st_size));
    appendValue<std::int64_t>(out, status.st_mtim.tv_sec);
    appendValue<std::int64_t>(out, status.st_mtim.tv_nsec);
    appendValue<std::int64_t>(out, status.st_ctim.tv_sec);
    appendValue<std::int64_t>(out, status.st_ctim.tv_nsec);
    appendValue<std::uint64_t>(out, status.st_ino);
    appendValue<std::uint64_t>(out, status.st_dev);
}

std::string stampOf(const GreekDictionaryFiles& files) {
    std::string stamp;
    for (const std::filesystem::path* path :
         {&files.aff, &files.dic, &files.personal.words, &files.personal.excluded,
          &files.frequencies, &files.englishAff, &files.englishDic}) {
        appendStamp(stamp, *path);
    }
    return stamp;
}

// The whole of a regular file of at most `most` bytes; nothing when it is missing, not a
// regular file, larger or unreadable. O_NONBLOCK: a FIFO in its place would otherwise hold the
// open until something wrote to it.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::uint64_t most) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > most) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt; // an error, or the file shrank on the way
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

// A cache file mapped to be read where it lies; unmapped with the last index that views it.
// The file is only ever replaced whole (by a rename), never written over, so that the pages
// an index reads stay what they were.
class MappedFile {
public:
    static std::shared_ptr<const MappedFile> open(const std::filesystem::path& path,
                                                  std::uint64_t most) {
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat status {};
        if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) > most) {
            return nullptr;
        }
        const auto size = static_cast<std::size_t>(status.st_size);
        // Populated at once: one call maps every page the look-ups and the checks will read.
        void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
        if (bytes == MAP_FAILED) {
            return nullptr;
        }
        return std::shared_ptr<const MappedFile>(new MappedFile(bytes, size));
    }
    ~MappedFile() { ::munmap(m_bytes, m_size); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(m_bytes), m_size}; }

private:
    MappedFile(void* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}
    void* m_bytes;
    std::size_t m_size;
};

// After the stamp and zeros to the next eight bytes: the Greek index's bytes, then the English
// words' (none at all when there was no English dictionary), each after its size and followed
// by zeros to the next eight bytes, so that each starts where it can be used as it lies.
struct CachedIndex {
    GreeklishIndex index;
    std::optional<LatinWords> latin;
};

std::size_t padding(std::size_t size) {
    return (8 - size % 8) % 8;
}

std::optional<std::string_view> takeSized(std::string_view& bytes) {
    std::uint64_t size = 0;
    if (bytes.size() < sizeof size) {
        return std::nullopt;
    }
    std::memcpy(&size, bytes.data(), sizeof size);
    bytes.remove_prefix(sizeof size);
    if (size > bytes.size() || padding(static_cast<std::size_t>(size)) > bytes.size() - size) {
        return std::nullopt;
    }
    const std::string_view part = bytes.substr(0, static_cast<std::size_t>(size));
    bytes.remove_prefix(part.size() + padding(part.size()));
    return part;
}

std::optional<CachedIndex> readCache(const std::filesystem::path& cacheFile,
                                     std::string_view stamp) {
    const std::shared_ptr<const MappedFile> file = MappedFile::open(cacheFile, kMostCacheBytes);
    if (!file || file->bytes().size() < sizeof(CacheHeader)) {
        return std::nullopt;
    }
    const std::string_view bytes = file->bytes();
    CacheHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    const std::string_view rest = bytes.substr(sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion ||
        header.byteOrder != kByteOrder || header.stampSize > rest.size() ||
        header.payloadSize != rest.size() - header.stampSize || header.checksum != checksum(rest) ||
        rest.substr(0, header.stampSize) != stamp) {
        return std::nullopt;
    }
    std::string_view payload = rest.substr(header.stampSize);
    const std::size_t stampPadding = padding(sizeof header + header.stampSize);
    if (payload.size() < stampPadding) {
        return std::nullopt;
    }
    payload.remove_prefix(stampPadding);
    const std::optional<std::string_view> greek = takeSized(payload);
    const std::optional<std::string_view> latin = takeSized(payload);
    if (!greek || !latin || !payload.empty()) {
        return std::nullopt;
    }
    std::optional<GreeklishIndex> index = GreeklishIndex::view(*greek, file);
    // Keys made by another build of the program are not ours, whatever the version says.
    if (!index || !index->keysAgree(kKeySamples)) {
        return std::nullopt;
    }
    CachedIndex cached{std::move(*index), std::nullopt};
    if (!latin->empty()) {
        cached.latin = LatinWords::view(*latin, file);
        if (!cached.latin) {
            return std::nullopt;
        }
    }
    return cached;
}

// Makes each missing folder of `folder` for the user alone, as the XDG rules ask (the cache
// home itself may not exist yet); false when one cannot be made.
bool makePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : folder) {
        prefix /= part;
        struct stat status {};
        if (::mkdir(prefix.c_str(), 0700) != 0 &&
            (errno != EEXIST || ::stat(prefix.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
            return false;
        }
    }
    return true;
}

// Appends the size `write` adds after it, then what it adds, then zeros to the next eight
// bytes.
template <typename Write> void appendSized(std::string& out, Write&& write) {
    const std::size_t at = out.size();
    appendValue<std::uint64_t>(out, 0);
    write(out);
    const std::uint64_t size = out.size() - at - sizeof size;
    std::memcpy(out.data() + at, &size, sizeof size);
    out.append(padding(out.size()), '\0');
}

void writeCache(const std::filesystem::path& cacheFile, std::string_view stamp,
                const GreeklishIndex& index, const LatinWords* latin) {
    std::string bytes(sizeof(CacheHeader), '\0');
    bytes += stamp;
    bytes.append(padding(bytes.size()), '\0');
    appendSized(bytes, [&](std::string& out) { index.appendTo(out); });
    appendSized(bytes, [&](std::string& out) {
        if (latin != nullptr) {
            latin->appendTo(out);
        }
    });
    CacheHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.byteOrder = kByteOrder;
    header.stampSize = stamp.size();
    header.payloadSize = bytes.size() - sizeof header - stamp.size();
    header.checksum = checksum(std::string_view(bytes).substr(sizeof header));
    std::memcpy(bytes.data(), &header, sizeof header);
    // The cache folder and ours in it, private as the XDG rules ask; a cache that cannot be
    // written only costs the next start a build.
    if (!makePrivateFolders(cacheFile.parent_path())) {
        return;
    }
    // Every byte of it is checked as it is read, so it need not wait for the disk.
    (void)writeFileAtomically(cacheFile, bytes, 0600, Flush::NotForACache);
}

// The word with its first letter a capital; false when that changes nothing.
bool capitalizeFirst(std::u16string& word) {
    if (word.empty() || U16_IS_SURROGATE(word[0])) {
        return false;
    }
    const auto upper = static_cast<char16_t>(u_toupper(word[0]));
    if (upper == word[0] || U16_IS_SURROGATE(upper)) {
        return false;
    }
    word[0] = upper;
    return true;
}

// The frequency list: a word and its count on each line, in UTF-8, split by a tab, then two
// words split by a space and how often they follow one another. Lines that do not read so
// are skipped.
std::vector<std::pair<std::u16string, std::uint32_t>>
readFrequencies(const std::filesystem::path& path) {
    std::vector<std::pair<std::u16string, std::uint32_t>> counts;
    if (path.empty()) {
        return counts;
    }
    const std::optional<std::string> bytes = readSmallFile(path, kMostFrequencyBytes);
    if (!bytes) {
        return counts;
    }
    const std::string_view text = *bytes;
    std::u16string word;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) {
            continue;
        }
        std::uint64_t count = 0;
        bool number = true;
        for (const char c : line.substr(tab + 1)) {
            if (c < '0' || c > '9' || count > UINT32_MAX / 10) {
                number = false;
                break;
            }
            count = count * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!number || count > UINT32_MAX) {
            continue;
        }
        const std::string_view spelled = line.substr(0, tab);
        word.resize(utf16Room(spelled.size()));
        const std::size_t written = decodeUtf8(spelled, word.data());
        if (written == kNotUtf8) {
            continue;
        }
        word.resize(written);
        counts.emplace_back(word, static_cast<std::uint32_t>(count));
    }
    return counts;
}

// The list's lines of two words ("των εγγραφών": how often the second follows the first),
// taken out of `counts`, which keeps the single words.
std::vector<GreeklishIndex::PairCount>
takePairs(std::vector<std::pair<std::u16string, std::uint32_t>>& counts) {
    std::vector<GreeklishIndex::PairCount> pairs;
    std::erase_if(counts, [&pairs](const auto& entry) {
        const auto& [words, count] = entry;
        const std::size_t space = words.find(u' ');
        if (space == std::u16string::npos) {
            return false;
        }
        if (space > 0 && space + 1 < words.size() &&
            words.find(u' ', space + 1) == std::u16string::npos) {
            pairs.push_back({words.substr(0, space), words.substr(space + 1), count});
        }
        return true; // no word either way
    });
    return pairs;
}

// Words of the frequency list whose key no dictionary word has, met at least this often: the
// running text's words the dictionary lacks (εικονοστοιχεία). Once is enough, since such a
// word only ever stands where the table's letters would stay, which are no word either.
constexpr std::uint32_t kLeastTextCount = 1;

// The list's words that fill a key of their own, to be indexed after the dictionary's; a
// word the dictionary has a word of the same key for never is one, so that the text's
// misspellings (ποιό for ποιο) cannot outrank the dictionary.
// Runs `each(begin, end)` on the parts of [0, count), up to four at once (this thread takes
// the first), for the look-ups of a whole list in an index that does not change meanwhile.
template <typename Each> void inParts(std::size_t count, const Each& each) {
    const std::size_t parts = std::min<std::size_t>({usableCores(), 4, count / 4096 + 1});
    std::vector<std::future<void>> others;
    for (std::size_t part = 1; part < parts; ++part) {
        others.push_back(
            std::async(std::launch::async | std::launch::deferred, [&each, count, parts, part] {
                each(count * part / parts, count * (part + 1) / parts);
            }));
    }
    each(0, count / parts);
    for (std::future<void>& other : others) {
        other.get();
    }
}

// The frequency list, with the keys of its words made (and of each word with a capital, and of
// the pairs' words), read while the dictionary is.
struct FrequencyList {
    std::vector<std::pair<std::u16string, std::uint32_t>> counts;
    std::vector<std::string> keys;
    std::vector<std::u16string> capitalized; // empty where a capital changes nothing
    std::vector<std::string> capitalizedKeys;
    std::vector<GreeklishIndex::PairCount> pairs;
    std::vector<std::string> firstKeys;
    std::vector<std::string> secondKeys;
};

FrequencyList readFrequencyList(const std::filesystem::path& path) {
    FrequencyList list;
    list.counts = readFrequencies(path);
    list.pairs = takePairs(list.counts);
    for (const auto& [word, count] : list.counts) {
        list.keys.push_back(greekKey(word));
        // The counts are of lower-case words; a name the dictionary spells with a capital
        // (Απρίλιος) is the same word.
        std::u16string capitalized = word;
        if (!capitalizeFirst(capitalized)) {
            capitalized.clear();
        }
        list.capitalizedKeys.push_back(capitalized.empty() ? std::string() : greekKey(capitalized));
        list.capitalized.push_back(std::move(capitalized));
    }
    for (const GreeklishIndex::PairCount& pair : list.pairs) {
        list.firstKeys.push_back(greekKey(pair.first));
        list.secondKeys.push_back(greekKey(pair.second));
    }
    return list;
}

Lexicon textWords(const GreeklishIndex& index, const FrequencyList& list) {
    std::vector<char> keyed(list.counts.size());
    inParts(list.counts.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            keyed[i] = index.hasKey(list.keys[i]) ? 1 : 0;
        }
    });
    Lexicon words;
    for (std::size_t i = 0; i < list.counts.size(); ++i) {
        const auto& [word, count] = list.counts[i];
        if (count >= kLeastTextCount && keyed[i] == 0) {
            words.units.append(word);
            words.ends.push_back(static_cast<std::uint32_t>(words.units.size()));
        }
    }
    return words;
}

// Each word's count, and its form with a capital's: the words found on up to four threads,
// then counted in the list's order, so that a word listed twice keeps its last count.
void setFrequencies(GreeklishIndex& index, const FrequencyList& list) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> numbers(list.counts.size());
    inParts(list.counts.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            numbers[i].first = index.find(list.counts[i].first, list.keys[i]);
            numbers[i].second = list.capitalized[i].empty()
                                    ? GreeklishIndex::kNoWord
                                    : index.find(list.capitalized[i], list.capitalizedKeys[i]);
        }
    });
    for (std::size_t i = 0; i < list.counts.size(); ++i) {
        for (const std::uint32_t number : {numbers[i].first, numbers[i].second}) {
            if (number != GreeklishIndex::kNoWord) {
                index.setFrequencyOf(number, list.counts[i].second);
            }
        }
    }
}

void setPairCounts(GreeklishIndex& index, const FrequencyList& list) {
    std::vector<GreeklishIndex::NumberedPair> numbered(list.pairs.size());
    inParts(list.pairs.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            numbered[i] = {index.find(list.pairs[i].first, list.firstKeys[i]),
                           index.find(list.pairs[i].second, list.secondKeys[i]),
                           list.pairs[i].count};
        }
    });
    index.setPairCounts(numbered);
}

// Adds a lexicon's words to the index in its order, the keys made on up to three other
// threads a sixteenth of the words at a time while this one adds the words of the parts
// already keyed: greekKey is most of what adding a dictionary's words costs, and the index can
// only take them one by one. This thread keys a part itself when none is ready, so that it
// never waits on threads that could not be had.
void addLexicon(GreeklishIndex& index, const Lexicon& lexicon) {
    constexpr std::size_t kParts = 16;
    struct Part {
        std::string keys; // one after another
        std::vector<std::uint32_t> ends;
        std::exception_ptr failure;
        std::atomic<bool> ready{false};
    };
    std::vector<Part> parts(kParts);
    std::atomic<std::size_t> nextToKey{0};
    const auto keyNext = [&]() {
        const std::size_t at = nextToKey.fetch_add(1);
        if (at >= kParts) {
            return false;
        }
        Part& part = parts[at];
        try {
            const std::size_t begin = lexicon.size() * at / kParts;
            const std::size_t end = lexicon.size() * (at + 1) / kParts;
            part.ends.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                part.keys += greekKey(lexicon[i]);
                part.ends.push_back(static_cast<std::uint32_t>(part.keys.size()));
            }
        } catch (...) {
            part.failure = std::current_exception();
        }
        part.ready.store(true, std::memory_order_release);
        part.ready.notify_all();
        return true;
    };
    index.reserve(lexicon.size(), lexicon.units.size());
    std::vector<std::future<void>> keying;
    const std::size_t helpers =
        lexicon.size() < 4096 ? 0 : std::min<unsigned>(usableCores(), 4) - 1;
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        keying.push_back(std::async(std::launch::async | std::launch::deferred, [&keyNext] {
            while (keyNext()) {
            }
        }));
    }
    for (std::size_t at = 0; at < kParts; ++at) {
        Part& part = parts[at];
        while (!part.ready.load(std::memory_order_acquire)) {
            if (!keyNext()) {
                part.ready.wait(false, std::memory_order_acquire);
            }
        }
        if (part.failure) {
            std::rethrow_exception(part.failure);
        }
        const std::size_t begin = lexicon.size() * at / kParts;
        index.addAll(
            part.ends.size(), [&](std::size_t i) { return lexicon[begin + i]; },
            [&part](std::size_t i) {
                const std::size_t start = i == 0 ? 0 : part.ends[i - 1];
                return std::string_view(part.keys).substr(start, part.ends[i] - start);
            });
    }
}

// The user's lists are extras: one that cannot be read leaves the dictionary as it is.
template <typename Apply>
void applyPersonalList(Lexicon& lexicon, const std::filesystem::path& path, Apply&& apply) {
    if (path.empty()) {
        return;
    }
    try {
        apply(lexicon, path);
    } catch (const FileError&) {
    }
}

// The English dictionary's words; none when there is no English dictionary or it cannot be
// read, which leaves every word to the Greek index.
std::shared_ptr<const LatinWords> buildLatinWords(const GreekDictionaryFiles& files) {
    if (files.englishAff.empty() || files.englishDic.empty()) {
        return nullptr;
    }
    try {
        return std::make_shared<const LatinWords>(
            readHunspellLexicon(files.englishAff, files.englishDic));
    } catch (const FileError&) {
        return nullptr;
    }
}

std::vector<std::filesystem::path> dataFolders(const EnvironmentLookup& lookup) {
    const char* value = lookup("XDG_DATA_DIRS");
    const std::string_view list =
        value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> folders;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find(':', at);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const std::filesystem::path folder(list.substr(at, end - at));
        if (folder.is_absolute()) {
            folders.push_back(folder);
        }
        at = end + 1;
    }
    return folders;
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The Greeklish keys of a lexicon's words, made on up to four threads.
struct WordKeys {
    std::vector<std::string> keys;
    std::string_view operator[](std::size_t i) const { return keys[i]; }
};
WordKeys keysOf(const Lexicon& lexicon) {
    WordKeys keys;
    keys.keys.resize(lexicon.size());
    inParts(lexicon.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            keys.keys[i] = greekKey(lexicon[i]);
        }
    });
    return keys;
}

// What each surname counts as used: kSurnameCount, but less than any word of the text that
// shares its Greeklish key, so that a surname that is also a word (Καλός, Μαύρος) or is written
// as one (Ρώτας, ρωτάς) never takes the word's place, even where a title writes the word with
// a capital.
std::unordered_map<std::string, std::uint32_t>
surnameCounts(const GreeklishIndex& index,
              const std::vector<std::pair<std::u16string, std::uint32_t>>& counts) {
    std::unordered_map<std::string, std::uint32_t> byKey;
    for (const std::u16string_view name : kGreekSurnames) {
        byKey.emplace(greekKey(name), kSurnameCount);
    }
    // The list's keys on keysOf's threads: one a word, most of what this costs.
    Lexicon words;
    for (const auto& [word, count] : counts) {
        words.units += word;
        words.ends.push_back(static_cast<std::uint32_t>(words.units.size()));
    }
    const WordKeys keys = keysOf(words);
    std::string key;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto& [word, count] = counts[i];
        key = keys[i];
        const auto found = byKey.find(key);
        // Only a word the index has is one the text may mean here.
        if (found != byKey.end() && count > 0 && count <= found->second &&
            index.find(word) != GreeklishIndex::kNoWord) {
            found->second = count - 1;
        }
    }
    return byKey;
}

} // namespace

std::optional<GreekDictionaryFiles>
findGreekDictionary(const EnvironmentLookup& lookup, const UserFolders& folders,
                    const std::filesystem::path& programFolder) {
    const std::vector<std::filesystem::path> data = dataFolders(lookup);
    std::vector<std::filesystem::path> candidates;
    if (!folders.dataHome.empty()) {
        candidates.push_back(folders.dataHome / "enchant" / "hunspell");
    }
    for (const std::filesystem::path& folder : data) {
        candidates.push_back(folder / "hunspell");
    }
    candidates.emplace_back("/usr/share/hunspell");
    // The first folder holding both files of the dictionary `tag`, as Enchant takes it.
    const auto findHunspell = [&candidates](const char* tag, std::filesystem::path& aff,
                                            std::filesystem::path& dic) {
        for (const std::filesystem::path& folder : candidates) {
            aff = folder / (std::string(tag) + ".aff");
            dic = folder / (std::string(tag) + ".dic");
            if (isRegularFile(aff) && isRegularFile(dic)) {
                return true;
            }
        }
        aff.clear();
        dic.clear();
        return false;
    };
    GreekDictionaryFiles files;
    if (!findHunspell("el_GR", files.aff, files.dic)) {
        return std::nullopt;
    }
    // Where it is, wherever el_GR is: another package installs it.
    (void)findHunspell("en_US", files.englishAff, files.englishDic);
    files.personal = personalWordFiles("el_GR", lookup, folders);
    // Installed beside the program, or the build tree's (the programs are one folder below
    // its top), or in a data folder.
    std::vector<std::filesystem::path> lists;
    if (!programFolder.empty()) {
        const std::filesystem::path top = programFolder.parent_path();
        lists.push_back(top / "share" / "latin2hellas" / "greek-words.tsv");
        lists.push_back(top / "data" / "greek-words.tsv");
    }
    for (const std::filesystem::path& dataFolder : data) {
        lists.push_back(dataFolder / "latin2hellas" / "greek-words.tsv");
    }
    for (const std::filesystem::path& list : lists) {
        if (isRegularFile(list)) {
            files.frequencies = list;
            break;
        }
    }
    return files;
}

std::optional<GreekDictionaryFiles> findGreekDictionary(const EnvironmentLookup& lookup,
                                                        const UserFolders& folders) {
    std::filesystem::path programFolder;
    try {
        programFolder = executablePath().parent_path();
    } catch (const FileError&) {
        // No /proc: only the data folders' list can be found.
    }
    return findGreekDictionary(lookup, folders, programFolder);
}

std::optional<GreekDictionaryFiles> findGreekDictionary() {
    return findGreekDictionary([](const char* name) { return std::getenv(name); }, userFolders());
}

std::filesystem::path greekIndexCacheFile(const UserFolders& folders) {
    return folders.cacheHome / "latin2hellas" / "greek-index";
}

LoadedGreekIndex loadGreekIndex(const GreekDictionaryFiles& files,
                                const std::filesystem::path& cacheFile,
                                const LoadedGreekIndex* kept) {
    // Taken before the files are read: one that changes during the build makes the next
    // start build again.
    const std::string stamp = stampOf(files);
    if (kept != nullptr && kept->index && kept->stamp == stamp) {
        return {kept->index, false, stamp, kept->latin};
    }
    if (!cacheFile.empty()) {
        if (std::optional<CachedIndex> cached = readCache(cacheFile, stamp)) {
            std::shared_ptr<const LatinWords> latin;
            if (cached->latin) {
                latin = std::make_shared<const LatinWords>(std::move(*cached->latin));
            }
            return {std::make_shared<const GreeklishIndex>(std::move(cached->index)), false, stamp,
                    std::move(latin)};
        }
    }
    // The English words on a thread of their own (when one can be had) while the Greek index
    // is built, a small part of its time: they add nothing to the wait.
    std::future<std::shared_ptr<const LatinWords>> building =
        std::async(std::launch::async | std::launch::deferred, buildLatinWords, std::cref(files));
    // The frequency list and its words' keys on another thread while the dictionary is read.
    std::future<FrequencyList> reading =
        std::async(std::launch::async | std::launch::deferred, readFrequencyList,
                   std::cref(files.frequencies));
    auto index = std::make_shared<GreeklishIndex>();
    {
        Lexicon lexicon = readHunspellLexicon(files.aff, files.dic);
        applyPersonalList(lexicon, files.personal.words, appendPersonalWords);
        applyPersonalList(lexicon, files.personal.excluded, removeExcludedWords);
        addLexicon(*index, lexicon);
    }
    for (const std::u16string_view name : kGreekFirstNames) {
        index->add(name);
    }
    // The user's own words are words in use, whatever the list says of them.
    Lexicon personal;
    applyPersonalList(personal, files.personal.words, appendPersonalWords);
    const FrequencyList frequencies = reading.get();
    const auto& counts = frequencies.counts;
    {
        Lexicon text = textWords(*index, frequencies);
        applyPersonalList(text, files.personal.excluded, removeExcludedWords);
        for (std::size_t i = 0; i < text.size(); ++i) {
            index->add(text[i]);
        }
    }
    // The surnames after the running text's words, whose keys the dictionary lacks: the list's
    // own spelling of a name (παπάζογλου) keeps its key, and the surname joins it.
    for (const std::u16string_view name : kGreekSurnames) {
        index->add(name);
    }
    setFrequencies(*index, frequencies);
    for (std::size_t i = 0; i < personal.size(); ++i) {
        index->raiseFrequency(personal[i], kPersonalWordCount);
    }
    for (const std::u16string_view name : kGreekFirstNames) {
        index->raiseFrequency(name, kFirstNameCount);
    }
    {
        const auto surnames = surnameCounts(*index, counts);
        for (const std::u16string_view name : kGreekSurnames) {
            index->raiseFrequency(name, surnames.at(greekKey(name)));
        }
    }
    setPairCounts(*index, frequencies);
    index->learnEndings();
    std::shared_ptr<const LatinWords> latin = building.get();
    if (!cacheFile.empty()) {
        writeCache(cacheFile, stamp, *index, latin.get());
    }
    return {std::move(index), true, stamp, std::move(latin)};
}

std::u16string noGreekDictionaryMessage() {
    const std::string_view package = dictionaryPackage("el_GR");
    return u"Greek spelling needs the Greek dictionary el_GR, which is not installed: install "
           u"the package " +
           std::u16string(package.begin(), package.end()) + u".";
}

} // namespace l2h::spell
