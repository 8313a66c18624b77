#include "core/files/folder_table.h"

#include <atomic>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace l2h::detail {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t kReopenedCache = 16;

// Folder descriptors held by every table of the process: the budget is the process's.
std::atomic<std::size_t> g_keptFolders{0};

// How many folder descriptors the tables may hold: most of the soft limit, leaving room for
// the walk, the renames and whatever else the program has open.
std::size_t folderBudget() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    const auto soft = static_cast<std::size_t>(limit.rlim_cur);
    return soft > 1024 ? soft - 512 : soft / 2;
}

} // namespace

int openFolderByComponents(int base, std::string_view relative) {
    UniqueFd current(::openat(base, ".", kFolderFlags));
    while (current.valid() && !relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        if (part == "." || part == "..") {
            errno = EXDEV; // what RESOLVE_BENEATH answers for a way out
            return -1;
        }
        current.reset(::openat(current.get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    return current.valid() ? current.release() : -1;
}

namespace {

bool sameFolder(int fd, dev_t device, ino_t inode) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

} // namespace

namespace {

int openBeneathOnce(int base, std::string_view relative) {
    static std::atomic<bool> haveOpenat2{true};
    if (haveOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = static_cast<std::uint64_t>(kFolderFlags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
        const long fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS) {
            return static_cast<int>(fd);
        }
        haveOpenat2.store(false, std::memory_order_relaxed);
    }
    return openFolderByComponents(base, relative);
}

} // namespace

int openFolderBeneath(int base, std::string_view relative) {
    // The kernel takes a path shorter than PATH_MAX: a folder deeper than that is reached in
    // steps, each beneath the folder the step before it reached, so the whole stays beneath.
    UniqueFd step;
    int from = base;
    while (relative.size() >= PATH_MAX) {
        const std::size_t cut = relative.rfind('/', PATH_MAX - 1);
        if (cut == std::string_view::npos || cut == 0) {
            errno = ENAMETOOLONG;
            return -1;
        }
        UniqueFd next(openBeneathOnce(from, relative.substr(0, cut)));
        if (!next.valid()) {
            return -1;
        }
        step = std::move(next);
        from = step.get();
        relative.remove_prefix(cut + 1);
    }
    return openBeneathOnce(from, relative);
}

FolderTable::~FolderTable() {
    g_keptFolders.fetch_sub(m_kept);
}

std::uint32_t FolderTable::add(std::string path, int fd, std::uint32_t root) {
    Folder folder;
    folder.path = std::move(path);
    folder.root = root;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        folder.device = st.st_dev;
        folder.inode = st.st_ino;
    }
    // A root is the way to every folder beneath it, so it is held whatever the budget.
    if (root == kNone || g_keptFolders.load() < folderBudget()) {
        folder.fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (folder.fd.valid()) {
            ++m_kept;
            g_keptFolders.fetch_add(1);
        }
    }
    m_folders.push_back(std::move(folder));
    return static_cast<std::uint32_t>(m_folders.size() - 1);
}

int FolderTable::reopen(std::uint32_t index) {
    const Folder& folder = m_folders[index];
    if (folder.root == kNone) {
        errno = EBADF; // a root that could not be held: nothing to open it beneath
        return -1;
    }
    const int base = handle(folder.root);
    if (base < 0) {
        return -1;
    }
    const std::string& rootPath = m_folders[folder.root].path;
    std::string_view relative(folder.path);
    relative.remove_prefix(rootPath.size());
    if (!relative.empty() && relative.back() == '/') {
        relative.remove_suffix(1);
    }
    return openFolderBeneath(base, relative);
}

int FolderTable::handle(std::uint32_t index) {
    Folder& folder = m_folders[index];
    if (folder.fd.valid()) {
        return folder.fd.get();
    }
    for (const auto& [cached, fd] : m_reopened) {
        if (cached == index) {
            return fd.get();
        }
    }
    UniqueFd fd(reopen(index));
    if (!fd.valid()) {
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT || errno == EXDEV) {
            errno = ESTALE;
        }
        return -1;
    }
    if (!sameFolder(fd.get(), folder.device, folder.inode)) {
        errno = ESTALE;
        return -1;
    }
    if (m_reopened.size() == kReopenedCache) {
        m_reopened.erase(m_reopened.begin());
    }
    m_reopened.emplace_back(index, std::move(fd));
    return m_reopened.back().second.get();
}

int FolderTable::verify(std::uint32_t index) {
    const Folder& folder = m_folders[index];
    if (folder.root == kNone) {
        return 0;
    }
    if (!folder.fd.valid()) {
        // Opening it again beneath the root is the check.
        return handle(index) < 0 ? errno : 0;
    }
    UniqueFd again(reopen(index));
    if (!again.valid()) {
        const int error = errno;
        return error == ELOOP || error == ENOTDIR || error == ENOENT || error == EXDEV ? ESTALE
                                                                                       : error;
    }
    return sameFolder(again.get(), folder.device, folder.inode) ? 0 : ESTALE;
}

} // namespace l2h::detail
