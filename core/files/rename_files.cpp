#include "core/files/rename_files.h"

#include "core/alphabet/codepage.h"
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
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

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
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// What goes before the name: the folder with its final "/", or nothing.
std::string_view folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view()
                                      : std::string_view(path).substr(0, slash + 1);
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

// Every piece between CR LF separators, the one after the last separator included.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(kLineEnd, start);
        if (end == std::u16string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + kLineEnd.size();
    }
}

std::size_t countPieces(std::u16string_view text) {
    std::size_t count = 1;
    for (std::size_t at = text.find(kLineEnd); at != std::u16string_view::npos;
         at = text.find(kLineEnd, at + kLineEnd.size())) {
        ++count;
    }
    return count;
}

bool isDotName(std::u16string_view name) {
    return name == u"." || name == u"..";
}

// Whether a new name may not be used. The name is only ever a name inside the file's own
// folder: a separator or NUL would make it reach elsewhere.
bool isRefused(std::u16string_view newName, const SplitName& old) {
    if (newName.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) {
        return true;
    }
    // An empty line would leave only the kept tail (".mp3"), a hidden file here.
    if (newName.empty() && !old.listed.empty()) {
        return true;
    }
    std::u16string full(newName);
    full += old.tail;
    return isDotName(newName) || isDotName(full);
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

// Predicts the pairs of one folder (`pending`, in list order) that may be renamed.
// What the plan read of one folder.
struct FolderSnapshot {
    Entries entries;
    bool caseInsensitive = false;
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

namespace {

// A file reachable by its path that its new name would put out of reach of any path. A file
// deep enough to be past PATH_MAX already is renamed through its folder's handle all the same.
bool crossesPathLimit(const FilePath& from, const FilePath& to) {
    return to.native().size() >= PATH_MAX && from.native().size() < PATH_MAX;
}

class FolderPrediction {
public:
    FolderPrediction(std::vector<RenamePair>& pairs, FolderTable& folders,
                     PlanCache::Folders* cache)
        : m_pairs(pairs), m_folders(folders), m_cache(cache) {}

    void run(std::uint32_t folder, const std::vector<std::uint32_t>& listed,
             const std::vector<std::uint32_t>& pending) {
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
            snapshot = m_cache != nullptr ? &(m_cache->byIndex[folder] = std::move(read)) : &read;
        }
        const Entries& entries = snapshot->entries;
        m_fd = fd;
        m_caseInsensitive = snapshot->caseInsensitive;
        m_holders.clear();
        m_keys.clear();
        m_holders.reserve(entries.names.size() + pending.size());
        for (std::size_t i = 0; i < entries.names.size(); ++i) {
            m_holders[keyOf(entries.names[i])] =
                Holder{Holder::Kind::Unlisted, entries.types[i], 0};
        }
        for (const std::uint32_t index : listed) {
            const auto found = m_holders.find(keyOf(nameOf(m_pairs[index].from.native())));
            if (found != m_holders.end()) {
                found->second.kind = Holder::Kind::Listed;
                found->second.pair = index;
            }
        }
        for (const std::uint32_t index : pending) {
            predict(index);
        }
    }

private:
    std::string_view keyOf(std::string_view name) {
        if (!m_caseInsensitive) {
            return name;
        }
        m_keys.push_back(foldedName(name));
        return m_keys.back();
    }

    void failAll(const std::vector<std::uint32_t>& pending, PairOutcome outcome,
                 const std::string& why) {
        for (const std::uint32_t index : pending) {
            m_pairs[index].outcome = outcome;
            m_pairs[index].reason = why;
        }
    }

    // Whether the folder itself answers for `name` now (a case-insensitive folder may fold
    // fewer letters than the plan's rule).
    bool resolves(std::string_view name) const {
        const std::string bytes(name);
        struct stat st {};
        return ::fstatat(m_fd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    void predict(std::uint32_t index) {
        RenamePair& pair = m_pairs[index];
        const std::string_view fromName = nameOf(pair.from.native());
        const std::string_view toName = nameOf(pair.to.native());
        const auto source = m_holders.find(keyOf(fromName));
        if (source == m_holders.end() || source->second.kind != Holder::Kind::Listed ||
            source->second.pair != index) {
            pair.outcome = PairOutcome::FileGone;
            pair.reason = errnoDescription(ENOENT);
            return;
        }
        unsigned char type = source->second.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            const std::string bytes(fromName);
            type =
                ::fstatat(m_fd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                    ? DT_REG
                    : DT_UNKNOWN;
        }
        if (type != DT_REG) {
            pair.outcome = PairOutcome::NotAFile;
            pair.reason = kNotAFile;
            return;
        }

        const std::string_view target = keyOf(toName);
        auto holder = m_holders.find(target);
        const bool exact = !m_caseInsensitive;
        if (holder != m_holders.end() && !exact &&
            holder->second.kind != Holder::Kind::RenamedInto && !resolves(toName)) {
            // The rule folds these names together; the folder does not.
            if (holder->second.kind == Holder::Kind::Listed && holder->second.pair == index) {
                // Still this file: nothing in the folder spells the new name.
                pair.outcome = PairOutcome::Rename;
                return;
            }
            holder = m_holders.end();
        }
        if (holder == m_holders.end()) {
            if (m_caseInsensitive && resolves(toName)) {
                pair.outcome = PairOutcome::TargetExists;
                pair.reason = std::string(toName) + " exists already";
                return;
            }
            pair.outcome = PairOutcome::Rename;
            Holder moved = source->second;
            moved.kind = Holder::Kind::RenamedInto;
            m_holders.erase(source);
            m_holders[target] = moved;
            return;
        }
        const Holder& h = holder->second;
        switch (h.kind) {
        case Holder::Kind::Listed:
            if (h.pair == index) {
                // Another spelling of its own name in a case-insensitive folder.
                pair.outcome = PairOutcome::Rename;
                pair.sameFileOtherCase = true;
            } else if (h.pair > index) {
                pair.outcome = PairOutcome::TargetOfLaterFile;
                pair.reason =
                    "still the name of " + shown(m_pairs[h.pair].from) + ", later in the list";
            } else {
                pair.outcome = PairOutcome::TargetExists;
                pair.reason = std::string(toName) + " exists already";
            }
            return;
        case Holder::Kind::RenamedInto:
            pair.outcome = PairOutcome::SameTargetAsEarlier;
            pair.reason =
                "the new name of " + shown(m_pairs[h.pair].from) + " too, earlier in the list";
            return;
        case Holder::Kind::Unlisted:
            pair.outcome = PairOutcome::TargetExists;
            pair.reason = std::string(toName) + " exists already";
            return;
        }
    }

    std::vector<RenamePair>& m_pairs;
    FolderTable& m_folders;
    PlanCache::Folders* m_cache;
    int m_fd = -1;
    bool m_caseInsensitive = false;
    std::unordered_map<std::string_view, Holder> m_holders;
    std::deque<std::string> m_keys; // folded names the map's keys point into
};

// No pair refused beyond the rules every name follows.
struct NoRefusal {
    const char* operator()(std::size_t) const { return nullptr; }
};

// The common part of both pairings: `newNameOf(n)` is the new name of listed file n, and
// `refusalOf(n)` the reason it is refused, or null. With `movable` (the listing's own paths),
// the paths are taken over instead of copied.
template <typename NewName, typename Refusal = NoRefusal>
RenamePlan planPairs(const Listing& given, NewName newNameOf,
                     std::vector<FilePath>* movable = nullptr, PlanCache::Folders* cache = nullptr,
                     Refusal refusalOf = {}) {
    RenamePlan plan;
    const Listing* listing = &given;
    Listing opened;
    if (!given.folders || given.folderOf.size() != given.paths.size()) {
        // Made from paths alone: its folders are opened now.
        opened.paths = given.paths;
        openFoldersOf(opened);
        listing = &opened;
        movable = nullptr;
    }
    plan.folders = listing->folders;
    FolderTable& folders = *plan.folders;

    std::vector<std::vector<std::uint32_t>> listedIn(folders.size());
    std::vector<std::vector<std::uint32_t>> pendingIn(folders.size());
    plan.pairs.reserve(listing->paths.size());
    for (std::size_t i = 0; i < listing->paths.size(); ++i) {
        const FilePath& from = listing->paths[i];
        const SplitName old = splitFileName(from);
        const std::u16string_view newName = newNameOf(i);
        const std::string name = toUtf8(newName);
        const std::string tail = toUtf8(old.tail);
        const std::string_view folder = folderOf(from.native());
        // Exactly its size: a million new paths each with room to spare add up.
        std::string target;
        target.reserve(folder.size() + name.size() + tail.size());
        target.append(folder).append(name).append(tail);

        RenamePair pair;
        pair.to = std::move(target);
        pair.from = movable != nullptr ? std::move((*movable)[i]) : from;
        pair.folder = listing->folderOf[i];
        const auto index = static_cast<std::uint32_t>(i);
        listedIn[pair.folder].push_back(index);
        if (pair.unchanged()) {
            pair.outcome = PairOutcome::Unchanged;
        } else if (const char* why = refusalOf(i)) {
            pair.outcome = PairOutcome::Refused;
            pair.reason = why;
        } else if (isRefused(newName, old)) {
            pair.outcome = PairOutcome::Refused;
            pair.reason = kInvalidName;
        } else if (nameOf(pair.to.native()).size() > kNameMax ||
                   crossesPathLimit(pair.from, pair.to)) {
            pair.outcome = PairOutcome::NameTooLong;
            pair.reason = errnoDescription(ENAMETOOLONG);
        } else {
            pendingIn[pair.folder].push_back(index);
        }
        plan.pairs.push_back(std::move(pair));
    }
    FolderPrediction prediction(plan.pairs, folders, listing == &given ? cache : nullptr);
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
        if (!pendingIn[folder].empty()) {
            prediction.run(folder, listedIn[folder], pendingIn[folder]);
        }
    }
    return plan;
}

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
    RenamePlan plan;
    if (trimSpaces(convertedText).empty() || trimSpaces(listing.pathList).empty()) {
        plan.stop = RenameStop::NothingToDo;
        return plan;
    }
    const auto newNames = splitLines(convertedText);
    const std::size_t pieces = countPieces(listing.pathList);
    // The last piece follows the final CR LF; the paths must be the lines before it.
    if (newNames.size() != pieces || listing.paths.size() != pieces - 1) {
        plan.stop = RenameStop::LineCountMismatch;
        return plan;
    }
    PlanCache::Folders* folders = nullptr;
    if (cache != nullptr) {
        if (!cache->m_folders) {
            cache->m_folders = std::make_unique<PlanCache::Folders>();
        }
        folders = cache->m_folders.get();
    }
    if (listing.lineBreaks == LineBreaks::Kept) {
        return planPairs(
            listing, [&](std::size_t i) { return newNames[i]; }, nullptr, folders);
    }
    // The lines show CR and LF in names as stand-ins: turned back for those names alone, so
    // that a stand-in typed into another name, or one a name holds already, stays itself.
    std::vector<std::u16string_view> names(newNames.begin(), newNames.end());
    std::deque<std::u16string> restored;
    std::vector<std::size_t> ambiguous; // ascending
    for (std::size_t i = 0; i < listing.paths.size(); ++i) {
        if (nameOf(listing.paths[i].native()).find_first_of("\r\n") == std::string_view::npos) {
            continue;
        }
        const SplitName old = splitFileName(listing.paths[i]);
        if (old.listed.find_first_of(u"\r\n") == std::u16string::npos) {
            continue;
        }
        if (old.listed.find_first_of(u"\u240D\u240A") == std::u16string::npos) {
            names[i] = restored.emplace_back(withoutLineBreakStandIns(names[i]));
        } else if (names[i] == withLineBreakStandIns(old.listed)) {
            names[i] = restored.emplace_back(old.listed); // left as listed
        } else {
            ambiguous.push_back(i);
        }
    }
    return planPairs(
        listing, [&](std::size_t i) { return names[i]; }, nullptr, folders,
        [&](std::size_t i) -> const char* {
            return std::binary_search(ambiguous.begin(), ambiguous.end(), i) ? kLineBreakStandIns
                                                                             : nullptr;
        });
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
        listing, [&](std::size_t i) { return newNames[i]; }, movable);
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
