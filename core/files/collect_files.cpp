#include "core/files/collect_files.h"

#include "core/files/folder_model.h"
#include "core/files/folder_table.h"
#include "core/files/path_buffer.h"
#include "core/system/cores.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

namespace {

// One character of a file name or pattern: a code point when the bytes are valid UTF-8,
// otherwise the single byte, kept apart from every code point so it only equals itself.
struct Unit {
    std::int32_t value;
    std::int32_t length;
};

constexpr std::int32_t kRawByteBase = 0x110000;

Unit nextUnit(std::string_view text, std::int32_t offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (bytes[offset] < 0x80) {
        const std::int32_t c = bytes[offset];
        return {c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c, 1};
    }
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t next = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, next, size, c);
    if (c < 0) {
        return {kRawByteBase + bytes[offset], 1};
    }
    return {static_cast<std::int32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)), next - offset};
}

bool isMatchAll(std::string_view filter) {
    return filter == "*.*" || filter == "*";
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// "*" then ASCII without wildcards ("*.mp3"): only the name's last bytes can match it, unless
// a letter has a non-ASCII case partner (K and the Kelvin sign, S and the long s).
bool isPlainSuffix(std::string_view filter) {
    if (filter.size() < 2 || filter[0] != '*') {
        return false;
    }
    return std::all_of(filter.begin() + 1, filter.end(), [](char c) {
        const char lower = asciiLower(c);
        return static_cast<unsigned char>(c) < 0x80 && c != '*' && c != '?' && lower != 'k' &&
               lower != 's';
    });
}

// The regular-file test of one directory entry, without following links.
enum class EntryKind { File, Folder, Other };

EntryKind entryKind(int dirFd, const char* name, unsigned char type) {
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return EntryKind::Other;
        }
        if (S_ISREG(st.st_mode)) {
            return EntryKind::File;
        }
        return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
    }
    default:
        return EntryKind::Other;
    }
}

constexpr int kSubFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Sub-folders on the way down the walk keep their descriptors open, at most this many besides
// the root; a deeper walk closes the shallowest and opens it again by name from the nearest
// open folder above it when its next sub-folder is due, so depth costs no descriptors.
constexpr std::size_t kOpenAncestors = 32;

// Threads of collectUnordered's walk, at most: the file system's own work per folder is most
// of a walk's time, and a few threads at once take it down near the cost of one folder.
constexpr unsigned kWalkThreads = 4;

constexpr const char* kFolderMoved = "The folder was moved or replaced while it was listed";

class Walker {
public:
    Walker(std::string_view filter, bool includeSubFolders, detail::PathBuffer& out,
           detail::FolderHandles* handles, std::vector<SkippedFolder>* skipped)
        : m_filter(filter), m_matchAll(isMatchAll(filter)), m_recurse(includeSubFolders),
          m_out(out), m_handles(handles), m_skipped(skipped) {}

    void run(const std::string& folder) {
        UniqueFd root = openRoot(folder);
        if (root.valid()) {
            walkPending(std::move(root));
        }
    }

    // The root alone: opened and scanned, its sub-folders left in pending() for the caller.
    // Invalid when it could not be opened (and noted as skipped).
    UniqueFd openRoot(const std::string& folder) {
        m_prefix = folder;
        if (m_prefix.back() != '/') {
            m_prefix.push_back('/');
        }
        UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.valid()) {
            skip(errnoDescription(errno), false);
            return root;
        }
        if (m_handles != nullptr) {
            // The root is the way to every folder beneath it: always in the table.
            m_root = m_handles->folders.add(m_prefix, root.get(), detail::FolderTable::kNone);
            m_folder = m_root;
        }
        scan(root.get());
        return root;
    }

    // Each folder's files go out in the byte order of their names (never with handles).
    void sortNames() { m_sortNames = m_handles == nullptr; }

    // The result (and the handles) are shared with walkers in other threads: each folder's
    // files are gathered, sorted by name, and go out together under `lock`.
    void shareOutput(std::mutex& lock) {
        m_shared = &lock;
        m_sortNames = true;
    }

    // The sub-folders the last scan found, NUL-separated.
    const std::string& pending() const { return m_pending; }

    // The root's index in the table (with handles, once openRoot has opened it).
    std::uint32_t rootIndex() const { return m_root; }

    // With handles, the folders this walker adds are held beneath the folder `root` of the
    // table, which another walker opened (runChild's walks of a root's sub-folders).
    void holdBeneath(std::uint32_t root) { m_root = root; }

    // The walk of one sub-folder `name` of the folder open as `parentFd` whose path (ending
    // in "/") is `parentPrefix`, opened as run() opens it, with its whole tree.
    void runChild(int parentFd, std::string_view parentPrefix, const char* name) {
        m_prefix.assign(parentPrefix).append(name).push_back('/');
        m_pending.clear();
        m_folder = detail::FolderTable::kNone;
        UniqueFd fd(openChild(parentFd, name, 0));
        if (!fd.valid()) {
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                skip(errnoDescription(errno), false);
            }
            return;
        }
        scan(fd.get());
        walkPending(std::move(fd));
    }

private:
    // Walks the sub-folders in m_pending of the folder just scanned, open as `top`, whose
    // path m_prefix holds.
    void walkPending(UniqueFd folderFd) {
        if (!m_recurse || m_pending.empty()) {
            return;
        }
        // Depth first without recursion: each frame names its folder (m_prefix begins with
        // the path of every frame on the stack) and a range of m_pending naming its
        // sub-folders still to visit. Sub-folders are opened relative to their parent with
        // O_NOFOLLOW, so a folder swapped for a link during the walk is never followed.
        m_stack.push_back({std::move(folderFd), m_prefix.size(), 0, m_pending.size(), 0});
        while (!m_stack.empty()) {
            const std::size_t top = m_stack.size() - 1;
            Frame& frame = m_stack.back();
            if (frame.next >= frame.pendingEnd) {
                if (top > 0 && frame.fd.valid()) {
                    --m_openAncestors;
                }
                m_pending.resize(frame.pendingBegin);
                m_stack.pop_back();
                continue;
            }
            const std::size_t nameOffset = frame.next;
            const std::size_t nameLength = std::strlen(m_pending.data() + nameOffset);
            frame.next += nameLength + 1;
            const std::size_t parentPrefix = frame.prefixLength;
            // Before m_prefix changes: reopening reads the names of the folders above.
            const int parentFd = openFrame(top);
            m_prefix.resize(parentPrefix);
            m_prefix.append(m_pending.data() + nameOffset, nameLength);
            m_prefix.push_back('/');
            if (parentFd < 0) {
                skip(reasonOf(m_stack[top].error), false);
                continue;
            }
            UniqueFd fd(openChild(parentFd, m_pending.data() + nameOffset, top));
            if (!fd.valid()) {
                // Gone, or no longer a folder (a link is never followed): nothing to list.
                if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                    skip(errnoDescription(errno), false);
                }
                continue;
            }
            // m_pending grows from here on: `frame` and the name may dangle.
            const std::size_t begin = m_pending.size();
            m_folder = detail::FolderTable::kNone;
            scan(fd.get());
            if (m_pending.size() == begin) {
                continue;
            }
            m_stack.push_back({std::move(fd), m_prefix.size(), begin, m_pending.size(), begin});
            ++m_openAncestors;
            closeSurplus(m_stack.size() - 1);
        }
    }

    struct Frame {
        UniqueFd fd; // empty while closed to save descriptors
        std::size_t prefixLength;
        std::size_t pendingBegin;
        std::size_t pendingEnd;
        std::size_t next;
        dev_t device = 0; // recorded when closed, checked when opened again
        ino_t inode = 0;
        int error = 0; // it could not be opened again: its sub-folders are skipped
    };

    static std::string reasonOf(int error) {
        return error == ESTALE ? kFolderMoved : errnoDescription(error);
    }

    // Notes the folder m_prefix names as skipped.
    void skip(std::string reason, bool inPart) {
        if (m_skipped == nullptr) {
            return;
        }
        std::string path = m_prefix;
        if (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        m_skipped->push_back({std::move(path), std::move(reason), inPart});
    }

    // openat of a sub-folder; out of descriptors, it gives up an ancestor's (not `keep`'s)
    // and tries again.
    int openChild(int parentFd, const char* name, std::size_t keep) {
        for (;;) {
            const int fd = ::openat(parentFd, name, kSubFolderFlags);
            if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !closeShallowest(keep)) {
                return fd;
            }
        }
    }

    // Closes the open descriptor nearest the root (never the root's nor `keep`'s), first
    // noting which folder it was. False when there is none to close.
    bool closeShallowest(std::size_t keep) {
        for (std::size_t i = 1; i < m_stack.size(); ++i) {
            Frame& frame = m_stack[i];
            if (i == keep || !frame.fd.valid()) {
                continue;
            }
            struct stat st {};
            if (::fstat(frame.fd.get(), &st) == 0) {
                frame.device = st.st_dev;
                frame.inode = st.st_ino;
            }
            frame.fd.reset();
            --m_openAncestors;
            return true;
        }
        return false;
    }

    void closeSurplus(std::size_t keep) {
        while (m_openAncestors > kOpenAncestors && closeShallowest(keep)) {
        }
    }

    // The descriptor of frame `index`, opening it again when it was closed: name by name
    // from the nearest open frame above, each with O_NOFOLLOW and found to be the folder it
    // was. -1 when that fails; the frame's error then says why.
    int openFrame(std::size_t index) {
        if (m_stack[index].fd.valid()) {
            return m_stack[index].fd.get();
        }
        if (m_stack[index].error != 0) {
            return -1;
        }
        std::size_t open = index;
        while (!m_stack[open].fd.valid()) {
            --open; // the root's is always open
        }
        for (std::size_t k = open + 1; k <= index; ++k) {
            const std::size_t from = m_stack[k - 1].prefixLength;
            const std::string name = m_prefix.substr(from, m_stack[k].prefixLength - 1 - from);
            UniqueFd fd(openChild(m_stack[k - 1].fd.get(), name.c_str(), k - 1));
            int error = fd.valid() ? 0 : errno;
            struct stat st {};
            if (error == 0 && (::fstat(fd.get(), &st) != 0 || st.st_dev != m_stack[k].device ||
                               st.st_ino != m_stack[k].inode)) {
                error = ESTALE;
            }
            if (error != 0) {
                if (error == ENOENT || error == ELOOP || error == ENOTDIR) {
                    error = ESTALE;
                }
                for (std::size_t lost = k; lost <= index; ++lost) {
                    m_stack[lost].error = error;
                }
                return -1;
            }
            m_stack[k].fd = std::move(fd);
            ++m_openAncestors;
            closeSurplus(k);
        }
        return m_stack[index].fd.get();
    }

    // Lists one folder: its matching files go to the result, its visible sub-folders (when
    // asked for) to m_pending, NUL-separated.
    void scan(int fd) {
        readFolder(fd);
        if (!m_sortNames || m_names.empty()) {
            return;
        }
        std::sort(m_names.begin(), m_names.end(),
                  [&](const Span& a, const Span& b) { return spelt(a) < spelt(b); });
        std::unique_lock<std::mutex> shared;
        if (m_shared != nullptr) {
            shared = std::unique_lock<std::mutex>(*m_shared);
        }
        for (const Span& name : m_names) {
            m_out.add(m_prefix, spelt(name));
            noteFolder(fd, name.inode);
        }
        m_names.clear();
        m_nameBytes.clear();
    }

    struct Span {
        std::size_t offset;
        std::size_t size;
        std::uint64_t inode;
    };
    std::string_view spelt(const Span& name) const {
        return std::string_view(m_nameBytes).substr(name.offset, name.size);
    }

    void readFolder(int fd) {
        bool readSome = false;
        const int error = detail::forEachEntry(
            fd, m_buffer, readSome, [&](const char* name, unsigned char type, ino64_t inode) {
                if (name[0] == '.') {
                    return; // hidden
                }
                const EntryKind kind = entryKind(fd, name, type);
                if (kind == EntryKind::File) {
                    const std::string_view view(name);
                    if (!m_matchAll && !matchesFilter(view, m_filter)) {
                        return;
                    }
                    if (m_sortNames) {
                        m_names.push_back({m_nameBytes.size(), view.size(), inode});
                        m_nameBytes.append(view);
                    } else {
                        m_out.add(m_prefix, view);
                        noteFolder(fd, inode);
                    }
                } else if (kind == EntryKind::Folder && m_recurse) {
                    m_pending.append(name).push_back('\0');
                }
            });
        if (error != 0) {
            // What was read stands; the rest of the folder is reported.
            skip(errnoDescription(error), readSome);
        }
    }

    // Records the folder of the file just added, holding it from its first listed file on,
    // and the inode number its entry gave.
    void noteFolder(int fd, std::uint64_t inode) {
        if (m_handles == nullptr) {
            return;
        }
        if (m_folder == detail::FolderTable::kNone) {
            m_folder = m_handles->folders.add(m_prefix, fd, m_root);
        }
        m_handles->folderOf.push_back(m_folder);
        if (m_handles->inodeOf != nullptr) {
            m_handles->inodeOf->push_back(inode);
        }
    }

    std::string_view m_filter;
    bool m_matchAll;
    bool m_recurse;
    detail::PathBuffer& m_out;
    detail::FolderHandles* m_handles;
    std::vector<SkippedFolder>* m_skipped;
    std::uint32_t m_root = detail::FolderTable::kNone;
    std::uint32_t m_folder = detail::FolderTable::kNone;
    // With sortNames(), a folder's names are held until it is read, then listed in byte
    // order: each thread of collectUnordered sorts its own folders' files.
    bool m_sortNames = false;
    std::mutex* m_shared = nullptr;
    std::vector<Span> m_names;
    std::string m_nameBytes;
    std::string m_prefix;
    std::string m_pending;
    std::vector<Frame> m_stack;
    std::size_t m_openAncestors = 0; // open descriptors of the frames other than the root
    alignas(struct dirent64) std::array<char, 64 * 1024> m_buffer{};
};

} // namespace

bool matchesFilter(std::string_view fileName, std::string_view filter) {
    if (isMatchAll(filter)) {
        return true;
    }
    if (isPlainSuffix(filter)) {
        const std::string_view suffix = filter.substr(1);
        return fileName.size() >= suffix.size() &&
               std::equal(suffix.begin(), suffix.end(), fileName.end() - suffix.size(),
                          [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    }
    // Greedy wildcard match with one backtrack point, character by character.
    const auto nameSize = static_cast<std::int32_t>(fileName.size());
    const auto filterSize = static_cast<std::int32_t>(filter.size());
    std::int32_t n = 0;
    std::int32_t p = 0;
    std::int32_t starP = -1;
    std::int32_t starN = 0;
    while (n < nameSize) {
        if (p < filterSize && filter[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        const Unit nameUnit = nextUnit(fileName, n);
        if (p < filterSize) {
            if (filter[p] == '?') {
                ++p;
                n += nameUnit.length;
                continue;
            }
            const Unit filterUnit = nextUnit(filter, p);
            if (filterUnit.value == nameUnit.value) {
                p += filterUnit.length;
                n += nameUnit.length;
                continue;
            }
        }
        if (starP < 0) {
            return false;
        }
        // Let the last "*" swallow one more character and retry from there.
        starN += nextUnit(fileName, starN).length;
        n = starN;
        p = starP;
    }
    while (p < filterSize && filter[p] == '*') {
        ++p;
    }
    return p == filterSize;
}

void detail::collectInto(PathBuffer& out, const std::string& folder, std::string_view filter,
                         bool includeSubFolders, FolderHandles* handles,
                         std::vector<SkippedFolder>* skipped) {
    if (folder.empty()) {
        return;
    }
    // The walker's read buffer is large; keep it off the caller's stack.
    auto walker = std::make_unique<Walker>(filter, includeSubFolders, out, handles, skipped);
    walker->run(folder);
}

void detail::collectUnordered(PathBuffer& out, const std::string& folder, std::string_view filter,
                              bool includeSubFolders, FolderHandles* handles,
                              std::vector<SkippedFolder>* skipped) {
    const unsigned threads = std::min(kWalkThreads, usableCores());
    if (folder.empty() || !includeSubFolders || threads < 2) {
        collectInto(out, folder, filter, includeSubFolders, handles, skipped);
        return;
    }
    std::vector<SkippedFolder> rootSkipped;
    auto root = std::make_unique<Walker>(filter, true, out, handles, &rootSkipped);
    root->sortNames();
    const UniqueFd rootFd = root->openRoot(folder);
    const std::uint32_t rootIndex = root->rootIndex();
    std::vector<const char*> children;
    const std::string& pending = root->pending();
    for (std::size_t at = 0; rootFd.valid() && at < pending.size();
         at += std::strlen(pending.data() + at) + 1) {
        children.push_back(pending.data() + at);
    }
    std::string prefix = folder;
    if (prefix.back() != '/') {
        prefix.push_back('/');
    }
    // Each sub-folder of the root is walked whole by one thread; each folder's files join the
    // result together, so the result and its folder table grow as a serial walk's do and no
    // copy of the paths is needed. What a thread could not read is kept by sub-folder, to be
    // told in the order of a serial walk.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, children.size()));
    std::mutex outputLock;
    std::vector<std::vector<SkippedFolder>> skippedOf(children.size());
    std::vector<std::exception_ptr> failures(workers);
    std::atomic<std::size_t> next{0};
    const auto work = [&](unsigned worker) {
        try {
            std::vector<SkippedFolder> notes;
            auto walker = std::make_unique<Walker>(filter, true, out, handles, &notes);
            walker->shareOutput(outputLock);
            walker->holdBeneath(rootIndex);
            for (std::size_t child; (child = next.fetch_add(1)) < children.size();) {
                walker->runChild(rootFd.get(), prefix, children[child]);
                skippedOf[child] = std::move(notes);
                notes.clear();
            }
        } catch (...) {
            failures[worker] = std::current_exception();
            next = children.size();
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned worker = 1; worker < workers; ++worker) {
            pool.emplace_back(work, worker);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the rest.
    }
    if (workers > 0) {
        work(0);
    }
    for (auto& thread : pool) {
        thread.join();
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    if (skipped != nullptr) {
        skipped->insert(skipped->end(), rootSkipped.begin(), rootSkipped.end());
        for (auto& notes : skippedOf) {
            skipped->insert(skipped->end(), notes.begin(), notes.end());
        }
    }
}

std::vector<std::filesystem::path> collectFiles(const std::filesystem::path& folder,
                                                std::string_view filter, bool includeSubFolders,
                                                std::vector<SkippedFolder>* skipped) {
    detail::PathBuffer found;
    detail::collectInto(found, folder.native(), filter, includeSubFolders, nullptr, skipped);
    std::vector<std::filesystem::path> result;
    result.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        result.emplace_back(found[i]);
    }
    return result;
}

} // namespace l2h
