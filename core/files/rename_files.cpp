#include "core/files/rename_files.h"

#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
#include "core/convert/text.h"
#include "core/files/folder_table.h"
#include "core/files/packed_strings.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

namespace {

using detail::FolderTable;
using detail::RenameMethod;

constexpr const char* kInvalidName = "Invalid file name";
constexpr const char* kFolderChanged = "The folder was moved or replaced since it was listed";
constexpr const char* kNotAFile = "No longer a regular file";
constexpr const char* kLineBreakStandIns =
    "The name holds line breaks and their stand-ins \u240D or \u240A both; rename it with l2h";
constexpr std::size_t kNameMax = 255;

int errnoOr(int result) {
    return result == 0 ? 0 : errno;
}

// One attempt at a rename of `from` to `to` inside `dir` (AT_FDCWD for whole paths).
int renameOnce(RenameMethod method, int dir, const char* from, const char* to) {
    switch (method) {
    case RenameMethod::NoReplaceFlag:
        return errnoOr(::renameat2(dir, from, dir, to, RENAME_NOREPLACE));
    case RenameMethod::LinkThenUnlink: {
        // link() never replaces: it fails with EEXIST.
        if (::linkat(dir, from, dir, to, 0) != 0) {
            return errno;
        }
        if (::unlinkat(dir, from, 0) != 0) {
            const int error = errno;
            ::unlinkat(dir, to, 0);
            return error;
        }
        return 0;
    }
    case RenameMethod::CheckThenRename: {
        // Last resort, for file systems with neither the flag nor links: a small window
        // remains between the check and the rename.
        struct stat st {};
        if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return EEXIST;
        }
        if (errno != ENOENT) {
            return errno;
        }
        return errnoOr(::renameat(dir, from, dir, to));
    }
    }
    return EINVAL;
}

bool refusesMethod(RenameMethod method, int error) {
    switch (method) {
    case RenameMethod::NoReplaceFlag:
        return error == EINVAL || error == ENOSYS;
    case RenameMethod::LinkThenUnlink:
        return error == EPERM || error == EOPNOTSUPP;
    case RenameMethod::CheckThenRename:
        return false;
    }
    return false;
}

int moveNoReplace(RenameMethod first, int dir, const char* from, const char* to) {
    for (auto method = first;; method = static_cast<RenameMethod>(static_cast<int>(method) + 1)) {
        const int error = renameOnce(method, dir, from, to);
        if (method == RenameMethod::CheckThenRename || !refusesMethod(method, error)) {
            return error;
        }
    }
}

// `to` names the very file at `from` (a case-insensitive folder, or a second hard link): go
// through a temporary name in the same folder so that a case-only change works, while a
// distinct second name still makes the last step fail and the file returns to its name.
// `folder` is what goes before a name inside `dir` ("" for a folder handle).
int renameThroughTemporary(RenameMethod first, int dir, const std::string& folder, const char* from,
                           const char* to) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = folder + "l2h-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + ".tmp";
        error = moveNoReplace(first, dir, from, temporary.c_str());
    }
    if (error != 0) {
        return error;
    }
    error = moveNoReplace(first, dir, temporary.c_str(), to);
    if (error != 0) {
        moveNoReplace(first, dir, temporary.c_str(), from);
    }
    return error;
}

// --- Letter case, as far as the plan needs it ---------------------------------------------

template <typename Map> std::string mapCodePoints(std::string_view bytes, Map map) {
    std::string result;
    result.reserve(bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t offset = 0; offset < size;) {
        if (data[offset] < 0x80) {
            result.push_back(static_cast<char>(map(static_cast<UChar32>(data[offset]))));
            ++offset;
            continue;
        }
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(data, offset, size, c);
        if (c < 0) {
            result.append(bytes.substr(static_cast<std::size_t>(start),
                                       static_cast<std::size_t>(offset - start)));
            continue;
        }
        const UChar32 mapped = map(c);
        std::array<std::uint8_t, 4> out{};
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(out.data(), length, mapped);
        result.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
    }
    return result;
}

// The name as a case-insensitive folder compares it (simple case folding per code point;
// bytes that are not UTF-8 only equal themselves).
std::string foldedName(std::string_view bytes) {
    return mapCodePoints(bytes, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

// Every letter in the other case: the probe of a folder's letter case rule.
std::string swappedCase(std::string_view bytes) {
    return mapCodePoints(bytes, [](UChar32 c) {
        return u_isULowercase(c) ? u_toupper(c) : u_isUUppercase(c) ? u_tolower(c) : c;
    });
}

// --- A folder's entries ------------------------------------------------------------------

struct Entries {
    detail::PackedStrings<char> names;
    std::vector<unsigned char> types; // d_type of each, DT_UNKNOWN when the system gave none
};

// Every entry of the folder behind `handle` ("." and ".." left out); false on a read error.
bool readEntries(int handle, Entries& entries) {
    UniqueFd fd(::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    alignas(struct dirent64) std::array<char, 32 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::getdents64(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            entries.names.add(name);
            entries.types.push_back(entry->d_type);
        }
    }
}

// Whether the folder matches names regardless of letter case, asked of the file system: an
// entry's name in the other case resolves, though the folder holds no entry of that name.
bool isCaseInsensitive(int handle, const Entries& entries) {
    constexpr std::size_t kProbes = 4;
    std::size_t probes = 0;
    for (std::size_t i = 0; i < entries.names.size() && probes < kProbes; ++i) {
        const std::string_view name = entries.names[i];
        const std::string other = swappedCase(name);
        if (other == name) {
            continue;
        }
        ++probes;
        struct stat st {};
        if (::fstatat(handle, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        bool listed = false;
        for (std::size_t j = 0; j < entries.names.size() && !listed; ++j) {
            listed = entries.names[j] == other;
        }
        if (!listed) {
            return true;
        }
        // Both spellings are entries of their own: this folder tells case apart.
        return false;
    }
    return false;
}

std::string_view nameOf(const std::string& path) {
    const void* slash = ::memrchr(path.data(), '/', path.size());
    return slash == nullptr
               ? std::string_view(path)
               : std::string_view(path).substr(
                     static_cast<std::size_t>(static_cast<const char*>(slash) - path.data()) + 1);
}

std::string folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path-based rule's proof that `to` is the file at `from` in another letter case: the
// folder holds `from` and no entry spelled `to`, yet `to` resolves.
bool isCaseAliasOf(const std::string& from, const std::string& to) {
    const std::string folder = folderPart(from);
    if (folder != folderPart(to) || foldedName(nameOf(from)) != foldedName(nameOf(to))) {
        return false;
    }
    struct stat st {};
    if (::lstat(to.c_str(), &st) != 0) {
        return false;
    }
    const UniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Entries entries;
    if (!fd.valid() || !readEntries(fd.get(), entries)) {
        return false;
    }
    bool hasFrom = false;
    for (std::size_t i = 0; i < entries.names.size(); ++i) {
        if (entries.names[i] == nameOf(to)) {
            return false;
        }
        hasFrom = hasFrom || entries.names[i] == nameOf(from);
    }
    return hasFrom;
}

bool sameInode(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a, &sa) == 0 && ::lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// --- Pairing -----------------------------------------------------------------------------

// Where the first CR LF at or after `from` begins, or npos. A million lines are searched
// after every change of the window's list: LF is looked for eight units at a time.
std::size_t findLineEnd(std::u16string_view text, std::size_t from) {
    const char16_t* data = text.data();
    const std::size_t size = text.size();
    std::size_t at = from + 1; // where the LF may be
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(u'\n');
    while (at + 8 <= size) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, lf)));
        while (mask != 0) {
            const std::size_t found = at + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            if (data[found - 1] == u'\r') {
                return found - 1;
            }
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
        }
        at += 8;
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == u'\n' && data[at - 1] == u'\r') {
            return at - 1;
        }
    }
    return std::u16string_view::npos;
}

// Every piece between CR LF separators, the one after the last separator included.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = findLineEnd(text, start);
        if (end == std::u16string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + kLineEnd.size();
    }
}

// The pieces splitLines would give. No CR LF can overlap another, so each LF after a CR ends
// one.
std::size_t countPieces(std::u16string_view text) {
    std::size_t count = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        count += static_cast<std::size_t>(text[i] == u'\n') &
                 static_cast<std::size_t>(text[i - 1] == u'\r');
    }
    return count;
}

bool isDotName(std::u16string_view name) {
    return name == u"." || name == u"..";
}

// Whether a new name may not be used. The name is only ever a name inside the file's own
// folder: a separator or NUL would make it reach elsewhere.
bool isRefused(std::u16string_view newName, const SplitNameView& old) {
    for (const char16_t c : newName) {
        if (c == u'/' || c == u'\0') {
            return true;
        }
    }
    // An empty line would leave only the kept tail (".mp3"), a hidden file here.
    if (newName.empty() && !old.listed.empty()) {
        return true;
    }
    if (isDotName(newName)) {
        return true;
    }
    // The whole new name, with the tail, "." or "..".
    const std::size_t size = newName.size() + old.tail.size();
    const auto dots = [](std::u16string_view text) {
        return text.find_first_not_of(u'.') == std::u16string_view::npos;
    };
    return size >= 1 && size <= 2 && dots(newName) && dots(old.tail);
}

std::u16string decimal(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The text of a path, as pathToText gives it, without building a path object when the bytes
// are UTF-8 throughout.
std::u16string textOf(const FilePath& path) {
    return isValidUtf8(path.native()) ? fileNameToText(path.native()) : pathToText(path.path());
}

std::string shown(const FilePath& path) {
    return toUtf8(textOf(path));
}

// Who holds a name of a folder while the plan plays the run through in list order.
struct Holder {
    enum class Kind : std::uint8_t { Unlisted, Listed, RenamedInto };
    Kind kind = Kind::Unlisted;
    unsigned char type = DT_UNKNOWN;
    std::uint32_t pair = 0;
};

// The names of one folder with their holders: a flat table made for one folder at a time,
// without an allocation per name (the plan fills one for each of ten thousand folders).
class Holders {
public:
    struct Slot {
        enum class State : std::uint8_t { Empty, Full, Erased };
        std::string_view name;
        Holder holder;
        State state = State::Empty;
    };

    // Empty, with room for `count` names: what one folder's play puts in at most.
    void reset(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) {
            capacity *= 2;
        }
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
    }

    static std::uint32_t hashOf(std::string_view name) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ name.size();
        std::size_t at = 0;
        for (; at + 8 <= name.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data() + at, 8);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 32;
        }
        std::uint64_t rest = 0;
        std::memcpy(&rest, name.data() + at, name.size() - at);
        hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ULL;
        return static_cast<std::uint32_t>(hash ^ (hash >> 29));
    }

    // `hash` is hashOf(name): a name looked up more than once is hashed once.
    Slot* find(std::string_view name, std::size_t hash) {
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.state == Slot::State::Empty) {
                return nullptr;
            }
            if (slot.state == Slot::State::Full && slot.name == name) {
                return &slot;
            }
        }
    }

    // The holder of `name`, a new Unlisted one when it had none.
    Holder& at(std::string_view name, std::size_t hash) {
        Slot* erased = nullptr;
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.state == Slot::State::Empty) {
                Slot& taken = erased != nullptr ? *erased : slot;
                taken = Slot{name, Holder{}, Slot::State::Full};
                return taken.holder;
            }
            if (slot.state == Slot::State::Erased) {
                erased = erased != nullptr ? erased : &slot;
            } else if (slot.name == name) {
                return slot.holder;
            }
        }
    }

    void erase(Slot* slot) { slot->state = Slot::State::Erased; }

private:
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

// What the plan read of one folder.
struct FolderSnapshot {
    Entries entries;
    bool caseInsensitive = false;
    // Holders::hashOf of each entry's name, in a folder that tells case apart (where each
    // name is its own key): made once, as the entries are read.
    std::vector<std::uint32_t> hashes;
};

} // namespace

struct PlanCache::Folders {
    std::unordered_map<std::uint32_t, FolderSnapshot> byIndex;
};

PlanCache::PlanCache() = default;
PlanCache::~PlanCache() = default;
PlanCache::PlanCache(PlanCache&&) noexcept = default;
PlanCache& PlanCache::operator=(PlanCache&&) noexcept = default;

void PlanCache::clear() {
    m_folders.reset();
}

PlanCache::Folders* PlanCache::folders() {
    if (!m_folders) {
        m_folders = std::make_unique<Folders>();
    }
    return m_folders.get();
}

namespace {

// A file reachable by its path that its new name would put out of reach of any path. A file
// deep enough to be past PATH_MAX already is renamed through its folder's handle all the same.
bool crossesPathLimit(std::size_t fromSize, std::size_t toSize) {
    return toSize >= PATH_MAX && fromSize < PATH_MAX;
}

bool crossesPathLimit(const FilePath& from, const FilePath& to) {
    return crossesPathLimit(from.native().size(), to.native().size());
}

bool fails(PairOutcome outcome) {
    return outcome != PairOutcome::Rename && outcome != PairOutcome::Unchanged;
}

// A pair of one folder, with the names the folder's play compares.
struct FolderPair {
    std::uint32_t pair = 0;
    std::string_view fromName;
    std::string_view toName;    // for a pending pair
    std::uint32_t fromHash = 0; // Holders::hashOf(fromName)
};

// Plays the renames of one folder through in list order against its entries, and tells
// `Pairs` each pending pair's outcome. `Pairs` is where the prediction goes (PlanPairs: every
// pair whole; FailingLines: the failing ones alone); it gives `from(n)`, the listed path of
// pair n, and takes `set(n, outcome, reason, sameFileOtherCase)`.
template <typename Pairs> class FolderPrediction {
public:
    FolderPrediction(Pairs& pairs, FolderTable& folders, PlanCache::Folders* cache)
        : m_pairs(pairs), m_folders(folders), m_cache(cache) {}

    // `listed`: every pair of the folder, `pending` those its entries decide; both in list
    // order.
    void run(std::uint32_t folder, const std::vector<FolderPair>& listed,
             const std::vector<FolderPair>& pending) {
        if (m_folders.verify(folder) != 0) {
            failAll(pending, PairOutcome::FolderChanged, kFolderChanged);
            return;
        }
        const int fd = m_folders.handle(folder);
        const FolderSnapshot* snapshot = nullptr;
        if (m_cache != nullptr && fd >= 0) {
            const auto cached = m_cache->byIndex.find(folder);
            snapshot = cached != m_cache->byIndex.end() ? &cached->second : nullptr;
        }
        FolderSnapshot read;
        if (snapshot == nullptr) {
            if (fd < 0 || !readEntries(fd, read.entries)) {
                const int error = fd < 0 ? errno : EIO;
                failAll(pending, PairOutcome::FolderChanged,
                        error == ESTALE ? kFolderChanged : errnoDescription(error));
                return;
            }
            read.caseInsensitive = isCaseInsensitive(fd, read.entries);
            if (!read.caseInsensitive) {
                read.hashes.reserve(read.entries.names.size());
                for (std::size_t i = 0; i < read.entries.names.size(); ++i) {
                    read.hashes.push_back(Holders::hashOf(read.entries.names[i]));
                }
            }
            snapshot = m_cache != nullptr ? &(m_cache->byIndex[folder] = std::move(read)) : &read;
        }
        const Entries& entries = snapshot->entries;
        m_fd = fd;
        m_caseInsensitive = snapshot->caseInsensitive;
        m_keys.clear();
        m_holders.reset(entries.names.size() + pending.size());
        for (std::size_t i = 0; i < entries.names.size(); ++i) {
            const std::string_view key = keyOf(entries.names[i]);
            m_holders.at(key, m_caseInsensitive ? Holders::hashOf(key) : snapshot->hashes[i]) =
                Holder{Holder::Kind::Unlisted, entries.types[i], 0};
        }
        for (const FolderPair& pair : listed) {
            if (Holders::Slot* found = findFrom(pair)) {
                found->holder.kind = Holder::Kind::Listed;
                found->holder.pair = pair.pair;
            }
        }
        for (const FolderPair& pair : pending) {
            predict(pair);
        }
    }

private:
    // The holder of `pair`'s present name: the hash of a name that is its own key was made
    // with the pair.
    Holders::Slot* findFrom(const FolderPair& pair) {
        if (!m_caseInsensitive) {
            return m_holders.find(pair.fromName, pair.fromHash);
        }
        const std::string_view key = keyOf(pair.fromName);
        return m_holders.find(key, Holders::hashOf(key));
    }

    std::string_view keyOf(std::string_view name) {
        if (!m_caseInsensitive) {
            return name;
        }
        m_keys.push_back(foldedName(name));
        return m_keys.back();
    }

    void failAll(const std::vector<FolderPair>& pending, PairOutcome outcome,
                 const std::string& why) {
        for (const FolderPair& pair : pending) {
            m_pairs.set(pair.pair, outcome, why);
        }
    }

    // Whether the folder itself answers for `name` now (a case-insensitive folder may fold
    // fewer letters than the plan's rule).
    bool resolves(std::string_view name) const {
        const std::string bytes(name);
        struct stat st {};
        return ::fstatat(m_fd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    void predict(const FolderPair& pair) {
        const std::uint32_t index = pair.pair;
        const std::string_view toName = pair.toName;
        Holders::Slot* const source = findFrom(pair);
        if (source == nullptr || source->holder.kind != Holder::Kind::Listed ||
            source->holder.pair != index) {
            m_pairs.set(index, PairOutcome::FileGone, errnoDescription(ENOENT));
            return;
        }
        unsigned char type = source->holder.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            const std::string bytes(pair.fromName);
            type =
                ::fstatat(m_fd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                    ? DT_REG
                    : DT_UNKNOWN;
        }
        if (type != DT_REG) {
            m_pairs.set(index, PairOutcome::NotAFile, kNotAFile);
            return;
        }

        const std::string_view target = keyOf(toName);
        const std::uint32_t targetHash = Holders::hashOf(target);
        Holders::Slot* holder = m_holders.find(target, targetHash);
        const bool exact = !m_caseInsensitive;
        if (holder != nullptr && !exact && holder->holder.kind != Holder::Kind::RenamedInto &&
            !resolves(toName)) {
            // The rule folds these names together; the folder does not.
            if (holder->holder.kind == Holder::Kind::Listed && holder->holder.pair == index) {
                // Still this file: nothing in the folder spells the new name.
                m_pairs.set(index, PairOutcome::Rename, {});
                return;
            }
            holder = nullptr;
        }
        if (holder == nullptr) {
            if (m_caseInsensitive && resolves(toName)) {
                m_pairs.set(index, PairOutcome::TargetExists,
                            std::string(toName) + " exists already");
                return;
            }
            m_pairs.set(index, PairOutcome::Rename, {});
            Holder moved = source->holder;
            moved.kind = Holder::Kind::RenamedInto;
            m_holders.erase(source);
            m_holders.at(target, targetHash) = moved;
            return;
        }
        const Holder& h = holder->holder;
        switch (h.kind) {
        case Holder::Kind::Listed:
            if (h.pair == index) {
                // Another spelling of its own name in a case-insensitive folder.
                m_pairs.set(index, PairOutcome::Rename, {}, true);
            } else if (h.pair > index) {
                m_pairs.set(index, PairOutcome::TargetOfLaterFile,
                            "still the name of " + shown(m_pairs.from(h.pair)) +
                                ", later in the list");
            } else {
                m_pairs.set(index, PairOutcome::TargetExists,
                            std::string(toName) + " exists already");
            }
            return;
        case Holder::Kind::RenamedInto:
            m_pairs.set(index, PairOutcome::SameTargetAsEarlier,
                        "the new name of " + shown(m_pairs.from(h.pair)) +
                            " too, earlier in the list");
            return;
        case Holder::Kind::Unlisted:
            m_pairs.set(index, PairOutcome::TargetExists, std::string(toName) + " exists already");
            return;
        }
    }

    Pairs& m_pairs;
    FolderTable& m_folders;
    PlanCache::Folders* m_cache;
    int m_fd = -1;
    bool m_caseInsensitive = false;
    Holders m_holders;
    std::deque<std::string> m_keys; // folded names the table's names point into
};

// The new name of a listed file, and why it is refused beyond the rules every name follows
// (null when it is not).
struct NewName {
    std::u16string_view name;
    const char* refusal = nullptr;
};

// `text` encoded as UTF-8 at `out`, which has utf8Room(text.size()) bytes; the bytes written.
std::size_t encodeInto(std::u16string_view text, char* out) {
    return text.empty() ? 0 : encodeUtf8(text, out);
}

// The prediction every pairing shares: `newNameOf(n, split)` is the NewName of listed file n,
// whose present name splits as `split`. A folder at a time, each of its pairs is first judged
// on its own (unchanged, refused, too long) and told to `pairs.add(n, folder, its folder's
// path, its new name, outcome, reason)`, then those left are played through against the
// folder's entries (FolderPrediction). `listing` has its folders open.
template <typename Pairs, typename NewNameOf>
void predictPairs(const Listing& listing, NewNameOf newNameOf, PlanCache::Folders* cache,
                  Pairs& pairs) {
    FolderTable& folders = *listing.folders;
    // The files of each folder in list order: folder f's are byFolder[starts[f], starts[f + 1]).
    std::vector<std::uint32_t> starts(folders.size() + 1, 0);
    for (const std::uint32_t folder : listing.folderOf) {
        ++starts[folder + 1];
    }
    for (std::size_t f = 1; f < starts.size(); ++f) {
        starts[f] += starts[f - 1];
    }
    std::vector<std::uint32_t> byFolder(listing.paths.size());
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < listing.folderOf.size(); ++i) {
            byFolder[next[listing.folderOf[i]]++] = static_cast<std::uint32_t>(i);
        }
    }

    FolderPrediction<Pairs> prediction(pairs, folders, cache);
    detail::PackedStrings<char> toNames; // of the folder's pending pairs
    std::vector<FolderPair> listed;
    std::vector<FolderPair> pending;
    std::u16string nameText;
    std::string toNameRoom; // grows to the longest new name, never cleared
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
        toNames.clear();
        listed.clear();
        pending.clear();
        for (std::uint32_t k = starts[folder]; k < starts[folder + 1]; ++k) {
            const std::uint32_t i = byFolder[k];
            const FilePath& from = listing.paths[i];
            const std::string_view fromName = nameOf(from.native());
            const std::string_view folderPath =
                std::string_view(from.native()).substr(0, from.native().size() - fromName.size());
            const SplitNameView old = splitFileName(fromName, nameText);
            const NewName newName = newNameOf(i, old);
            // The name and the tail each encoded on their own, as two texts.
            const std::size_t room = utf8Room(newName.name.size()) + utf8Room(old.tail.size());
            if (toNameRoom.size() < room) {
                toNameRoom.resize(room);
            }
            std::size_t length = encodeInto(newName.name, toNameRoom.data());
            length += encodeInto(old.tail, toNameRoom.data() + length);
            const std::string_view toName(toNameRoom.data(), length);
            const std::size_t fromSize = from.native().size();
            PairOutcome outcome = PairOutcome::Rename;
            std::string reason;
            if (fromName == toName) {
                outcome = PairOutcome::Unchanged;
            } else if (newName.refusal != nullptr) {
                outcome = PairOutcome::Refused;
                reason = newName.refusal;
            } else if (isRefused(newName.name, old)) {
                outcome = PairOutcome::Refused;
                reason = kInvalidName;
            } else if (toName.size() > kNameMax ||
                       crossesPathLimit(fromSize, folderPath.size() + toName.size())) {
                outcome = PairOutcome::NameTooLong;
                reason = errnoDescription(ENAMETOOLONG);
            } else {
                toNames.add(toName);
            }
            const std::uint32_t hash = Holders::hashOf(fromName);
            pairs.add(i, folder, folderPath, toName, outcome, std::move(reason));
            // The listed path may have been taken over by the plan: its name is read there.
            const std::string_view path = pairs.from(i).native();
            listed.push_back({i, path.substr(path.size() - fromName.size()), {}, hash});
            if (outcome == PairOutcome::Rename) {
                pending.push_back(listed.back());
            }
        }
        if (!pending.empty()) {
            for (std::size_t p = 0; p < pending.size(); ++p) {
                pending[p].toName = toNames[p];
            }
            prediction.run(folder, listed, pending);
        }
    }
}

// The listing to plan with: `given`, or for one made from paths alone, `opened`: a copy of its
// paths with their folders opened now.
const Listing& withFolders(const Listing& given, Listing& opened) {
    if (given.folders && given.folderOf.size() == given.paths.size()) {
        return given;
    }
    opened.paths = given.paths;
    openFoldersOf(opened);
    return opened;
}

// The plan's side of the prediction: every pair whole, in list order. With `movable` (the
// listing's own paths), the paths are taken over instead of copied.
class PlanPairs {
public:
    PlanPairs(std::vector<RenamePair>& pairs, const std::vector<FilePath>& paths,
              std::vector<FilePath>* movable)
        : m_pairs(pairs), m_paths(paths), m_movable(movable) {
        m_pairs.resize(paths.size());
    }

    // `folderPath` may be part of the listed path, which is taken over here.
    void add(std::size_t i, std::uint32_t folder, std::string_view folderPath,
             std::string_view toName, PairOutcome outcome, std::string reason) {
        RenamePair& pair = m_pairs[i];
        // Exactly its size: a million new paths each with room to spare add up.
        std::string target;
        target.reserve(folderPath.size() + toName.size());
        target.append(folderPath).append(toName);
        pair.to = std::move(target);
        pair.from = m_movable != nullptr ? std::move((*m_movable)[i]) : m_paths[i];
        pair.folder = folder;
        pair.outcome = outcome;
        pair.reason = std::move(reason);
    }
    const FilePath& from(std::size_t i) const { return m_pairs[i].from; }
    void set(std::size_t i, PairOutcome outcome, std::string reason,
             bool sameFileOtherCase = false) {
        RenamePair& pair = m_pairs[i];
        pair.outcome = outcome;
        pair.reason = std::move(reason);
        pair.sameFileOtherCase = sameFileOtherCase;
    }

private:
    std::vector<RenamePair>& m_pairs;
    const std::vector<FilePath>& m_paths;
    std::vector<FilePath>* m_movable;
};

// The marks' side of the prediction: the failing pairs alone, by line.
class FailingLines {
public:
    explicit FailingLines(const Listing& listing) : m_paths(listing.paths) {}

    void add(std::size_t i, std::uint32_t, std::string_view, std::string_view, PairOutcome outcome,
             std::string reason) {
        set(i, outcome, std::move(reason));
    }
    const FilePath& from(std::size_t i) const { return m_paths[i]; }
    void set(std::size_t i, PairOutcome outcome, std::string reason, bool = false) {
        if (fails(outcome)) {
            m_failures.push_back({i, outcome, std::move(reason)});
        }
    }

    // In line order: the folders were predicted one after another.
    std::vector<PredictedFailure> take() {
        std::sort(
            m_failures.begin(), m_failures.end(),
            [](const PredictedFailure& a, const PredictedFailure& b) { return a.line < b.line; });
        return std::move(m_failures);
    }

private:
    const std::vector<FilePath>& m_paths;
    std::vector<PredictedFailure> m_failures;
};

// The plan of every pair: see predictPairs.
template <typename NewNameOf>
RenamePlan planPairs(const Listing& given, NewNameOf newNameOf,
                     std::vector<FilePath>* movable = nullptr,
                     PlanCache::Folders* cache = nullptr) {
    Listing opened;
    const Listing& listing = withFolders(given, opened);
    if (&listing != &given) {
        movable = nullptr;
        cache = nullptr;
    }
    RenamePlan plan;
    plan.folders = listing.folders;
    PlanPairs pairs(plan.pairs, listing.paths, movable);
    predictPairs(listing, newNameOf, cache, pairs);
    return plan;
}

bool holdsLineBreak(std::u16string_view text) {
    for (const char16_t c : text) {
        if (c == u'\r' || c == u'\n') {
            return true;
        }
    }
    return false;
}

// The window's pairing: each line of the converted text with the listed file of its number.
class LinePairing {
public:
    // Stops as the Rename button does: NothingToDo when the converted text or the path list
    // is blank after trimming spaces, LineCountMismatch when the two texts hold different
    // numbers of CR LF separated pieces.
    LinePairing(const Listing& listing, std::u16string_view convertedText)
        : m_lineBreaks(listing.lineBreaks) {
        if (trimSpaces(convertedText).empty() || trimSpaces(listing.pathList).empty()) {
            stop = RenameStop::NothingToDo;
            return;
        }
        m_lines = splitLines(convertedText);
        const std::size_t pieces = countPieces(listing.pathList);
        // The last piece follows the final CR LF; the paths must be the lines before it.
        if (m_lines.size() != pieces || listing.paths.size() != pieces - 1) {
            stop = RenameStop::LineCountMismatch;
            m_lines.clear();
        }
    }

    RenameStop stop = RenameStop::None;

    // The new name of listed file `i`, whose name splits as `old`. The lines show CR and LF
    // in names as stand-ins: turned back for the names whose listed part holds CR or LF alone,
    // so that a stand-in typed into another name, or one a name holds already, stays itself.
    NewName operator()(std::size_t i, const SplitNameView& old) {
        const std::u16string_view line = m_lines[i];
        if (m_lineBreaks == LineBreaks::Kept || !holdsLineBreak(old.listed)) {
            return {line};
        }
        if (old.listed.find_first_of(u"\u240D\u240A") == std::u16string_view::npos) {
            return {m_restored.emplace_back(withoutLineBreakStandIns(line))};
        }
        if (line == withLineBreakStandIns(old.listed)) {
            return {m_restored.emplace_back(old.listed)}; // left as listed
        }
        return {line, kLineBreakStandIns};
    }

private:
    LineBreaks m_lineBreaks;
    std::vector<std::u16string_view> m_lines;
    std::deque<std::u16string> m_restored; // names with their line breaks back
};

} // namespace

int detail::renameNoReplaceFrom(RenameMethod first, const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    const std::string& source = from.native();
    const std::string& target = to.native();
    if (source == target) {
        struct stat st {};
        return errnoOr(::lstat(source.c_str(), &st));
    }
    const int error = moveNoReplace(first, AT_FDCWD, source.c_str(), target.c_str());
    if (error == EEXIST &&
        (sameInode(source.c_str(), target.c_str()) || isCaseAliasOf(source, target))) {
        return renameThroughTemporary(first, AT_FDCWD, folderPart(source), source.c_str(),
                                      target.c_str());
    }
    return error;
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return detail::renameNoReplaceFrom(RenameMethod::NoReplaceFlag, from, to);
}

RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText) {
    return planRenames(listing, convertedText, nullptr);
}

RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText,
                       PlanCache* cache) {
    LinePairing lines(listing, convertedText);
    if (lines.stop != RenameStop::None) {
        RenamePlan plan;
        plan.stop = lines.stop;
        return plan;
    }
    return planPairs(listing, std::ref(lines), nullptr,
                     cache != nullptr ? cache->folders() : nullptr);
}

std::vector<PredictedFailure> predictFailures(const Listing& given,
                                              std::u16string_view convertedText, PlanCache* cache) {
    LinePairing lines(given, convertedText);
    if (lines.stop != RenameStop::None) {
        return {};
    }
    Listing opened;
    const Listing& listing = withFolders(given, opened);
    FailingLines failures(listing);
    predictPairs(listing, std::ref(lines),
                 cache != nullptr && &listing == &given ? cache->folders() : nullptr, failures);
    return failures.take();
}

namespace {

RenamePlan planByEntries(const Listing& listing, const std::vector<std::u16string_view>& newNames,
                         std::vector<FilePath>* movable) {
    if (listing.paths.empty() || newNames.size() != listing.paths.size()) {
        RenamePlan plan;
        plan.stop = listing.paths.empty() ? RenameStop::NothingToDo : RenameStop::LineCountMismatch;
        return plan;
    }
    return planPairs(
        listing, [&](std::size_t i, const SplitNameView&) { return NewName{newNames[i]}; },
        movable);
}

} // namespace

RenamePlan planRenames(const Listing& listing, const std::vector<std::u16string_view>& newNames) {
    return planByEntries(listing, newNames, nullptr);
}

RenamePlan planRenames(Listing&& listing, const std::vector<std::u16string_view>& newNames) {
    return planByEntries(listing, newNames, &listing.paths);
}

int predictedError(const RenamePair& pair) {
    switch (pair.outcome) {
    case PairOutcome::Rename:
    case PairOutcome::Unchanged:
        return 0;
    case PairOutcome::Refused:
        return EINVAL;
    case PairOutcome::TargetExists:
    case PairOutcome::SameTargetAsEarlier:
    case PairOutcome::TargetOfLaterFile:
        return EEXIST;
    case PairOutcome::NameTooLong:
        return ENAMETOOLONG;
    case PairOutcome::FileGone:
        return ENOENT;
    case PairOutcome::NotAFile:
    case PairOutcome::FolderChanged:
        return ESTALE;
    }
    return EINVAL;
}

int detail::renameInFolder(int dir, const char* from, const char* to, bool sameFileOtherCase) {
    int error = moveNoReplace(RenameMethod::NoReplaceFlag, dir, from, to);
    if (error == EEXIST && sameFileOtherCase) {
        error = renameThroughTemporary(RenameMethod::NoReplaceFlag, dir, "", from, to);
    }
    return error;
}

namespace {

// The folder of `index` relative to the listing's root, without the trailing "/": what the
// journal records, so that an undo opens it beneath the root and follows no link.
// Empty when the folder is not beneath the root (a listing made from loose paths).
std::optional<std::string> relativeFolder(FolderTable& folders, std::uint32_t index,
                                          const std::string& root) {
    const std::string& path = folders.path(index);
    if (path.compare(0, root.size(), root) != 0) {
        return std::nullopt;
    }
    std::string relative = path.substr(root.size());
    while (!relative.empty() && relative.back() == '/') {
        relative.pop_back();
    }
    return relative;
}

const std::string& rootPath(FolderTable& folders) {
    static const std::string none;
    return folders.size() == 0 ? none : folders.path(0);
}

} // namespace

JournalWriter openRenameJournal(const RenamePlan& plan, std::string_view options) {
    std::error_code ec;
    std::string folder;
    if (plan.folders && plan.folders->size() > 0) {
        folder = std::filesystem::absolute(rootPath(*plan.folders), ec).lexically_normal();
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return JournalWriter(RunStart{RunKind::Rename, folder, options, {}});
}

std::string journalFailureMessage(const FileError& error) {
    return "The undo journal could not be written, so nothing was renamed: " +
           error.path().string() + ": " + error.description();
}

RenameReport executeRenames(const RenamePlan& plan, const ExecuteOptions& options) {
    RenameReport report;
    if (plan.stop != RenameStop::None || !plan.folders) {
        return report;
    }
    FolderTable& folders = *plan.folders;
    const std::string& root = rootPath(folders);
    using Clock = std::chrono::steady_clock;
    constexpr auto kProgressEvery = std::chrono::milliseconds(50);
    auto nextProgress = Clock::now() + kProgressEvery;
    // Each folder is checked once, on its first rename: 0 unchecked, 1 in place, 2 changed.
    std::vector<std::uint8_t> checked(folders.size(), 0);
    const auto pairDone = [&](std::size_t pair) {
        const bool failed = !report.failures.empty() && report.failures.back().pair == pair;
        return options.pairDone(pair, failed ? &report.failures.back() : nullptr);
    };
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        report.pairsDone = i;
        if (options.pairDone && i > 0 && !pairDone(i - 1)) {
            report.stopped = true;
            return report;
        }
        if (options.progress && (i & 63) == 0 && Clock::now() >= nextProgress) {
            if (!options.progress(i, plan.pairs.size())) {
                report.stopped = true;
                return report;
            }
            nextProgress = Clock::now() + kProgressEvery;
        }
        const RenamePair& pair = plan.pairs[i];
        const auto fail = [&](int code, std::string description) {
            report.failures.push_back({pair.from, code, std::move(description), i});
        };
        if (pair.unchanged()) {
            ++report.renamed;
            continue;
        }
        if (pair.outcome == PairOutcome::Refused) {
            fail(EINVAL, pair.reason.empty() ? kInvalidName : pair.reason);
            continue;
        }
        if (crossesPathLimit(pair.from, pair.to)) {
            // Reachable through the handle, but by no path afterwards: not made.
            fail(ENAMETOOLONG, errnoDescription(ENAMETOOLONG));
            continue;
        }
        if (checked[pair.folder] == 0) {
            checked[pair.folder] = folders.verify(pair.folder) == 0 ? 1 : 2;
        }
        if (checked[pair.folder] == 2) {
            fail(ESTALE, kFolderChanged);
            continue;
        }
        const int fd = folders.handle(pair.folder);
        if (fd < 0) {
            const int error = errno;
            fail(error, error == ESTALE ? kFolderChanged : errnoDescription(error));
            continue;
        }
        const std::string fromName(nameOf(pair.from.native()));
        const std::string toName(nameOf(pair.to.native()));
        struct stat st {};
        if (::fstatat(fd, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(errno, errnoDescription(errno));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            fail(ESTALE, kNotAFile);
            continue;
        }
        std::uint64_t intent = 0;
        if (options.journal != nullptr) {
            const std::optional<std::string> folder = relativeFolder(folders, pair.folder, root);
            const JournalAppend recorded =
                folder ? options.journal->intent(*folder, fromName, toName,
                                                 static_cast<std::uint64_t>(st.st_dev),
                                                 static_cast<std::uint64_t>(st.st_ino))
                       : JournalAppend{EXDEV, 0};
            if (!recorded) {
                report.stopped = true;
                report.stopReason = "The undo journal could not be written, so the renaming "
                                    "stopped: " +
                                    options.journal->path().string() + ": " +
                                    errnoDescription(recorded.error);
                return report;
            }
            intent = recorded.sequence;
        }
        const int error =
            detail::renameInFolder(fd, fromName.c_str(), toName.c_str(), pair.sameFileOtherCase);
        if (options.journal != nullptr) {
            // The rename is made: a record that fails now is the journal's loss, reported by
            // its close; the next intent stops the run.
            if (error == 0) {
                options.journal->done(intent);
            } else {
                options.journal->failed(intent, error);
            }
        }
        if (error == 0) {
            ++report.renamed;
        } else {
            fail(error, errnoDescription(error));
        }
    }
    report.pairsDone = plan.pairs.size();
    if (options.pairDone && !plan.pairs.empty()) {
        pairDone(plan.pairs.size() - 1); // the last: nothing is left to stop
    }
    if (options.progress) {
        options.progress(plan.pairs.size(), plan.pairs.size());
    }
    return report;
}

std::u16string reportMessage(const RenameReport& report) {
    if (report.failures.empty()) {
        return {};
    }
    FailureReport message(report.renamed, u"Files Renamed");
    for (const auto& failure : report.failures) {
        message.add(failure.from, failure.description);
    }
    return message.take();
}

FailureReport::FailureReport(int count, std::u16string_view what) : m_text(decimal(count)) {
    m_text += u' ';
    m_text += what;
    m_text += u"\r\n\r\nThe following error(s) occur :\r\n\r\n";
}

void FailureReport::add(const FilePath& path, std::string_view description) {
    m_text += textOf(path);
    m_text += u" -- ";
    // strerror text follows the locale, so it may be UTF-8 beyond ASCII.
    m_text += fileNameToText(description);
    m_text += kLineEnd;
}

std::u16string stoppedReportMessage(const RenameReport& report, std::size_t total) {
    std::u16string message = reportMessage(report);
    if (message.empty()) {
        message = decimal(report.renamed) + u" Files Renamed" + std::u16string(kLineEnd);
    }
    message += kLineEnd;
    if (report.stopReason.empty()) {
        message += u"The renaming was cancelled after ";
        message += decimal(static_cast<int>(report.pairsDone));
        message += u" of ";
        message += decimal(static_cast<int>(total));
        message += u" files.";
    } else {
        message += fileNameToText(report.stopReason);
    }
    message += kLineEnd;
    return message;
}

} // namespace l2h
