// Inside core/files: the folders of a listing, each held by an open descriptor from the moment
// it was listed, so that renaming works on the very folders that were seen and never walks a
// path again. Past the process's open-file budget a folder's descriptor is closed and the
// folder opened again beneath the folder it was listed under, following no link, and checked
// to be the same folder.
#pragma once

#include "core/system/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace l2h::detail {

// openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) of the folder `relative` beneath `base`, or,
// where the kernel lacks openat2, one component at a time with O_NOFOLLOW. "" is `base`
// itself; a path of PATH_MAX or more is taken in steps. Returns the descriptor, or -1 with
// errno set (ELOOP for a link on the way).
int openFolderBeneath(int base, std::string_view relative);
// The fallback on its own: each component opened with O_NOFOLLOW | O_DIRECTORY, ".." refused.
int openFolderByComponents(int base, std::string_view relative);

class FolderTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    FolderTable() = default;
    FolderTable(const FolderTable&) = delete;
    FolderTable& operator=(const FolderTable&) = delete;
    ~FolderTable();

    // Adds a folder opened as `fd` whose path (ending in "/") is `path`. `root` is the
    // folder it was listed beneath (kNone: it is a root itself, as the folder the user chose),
    // and its own path begins with the root's. Keeps a copy of `fd` while the open-file
    // budget allows. Returns its index.
    std::uint32_t add(std::string path, int fd, std::uint32_t root);

    std::size_t size() const { return m_folders.size(); }
    const std::string& path(std::uint32_t index) const { return m_folders[index].path; }
    // The folder's st_dev when it was listed.
    std::uint64_t device(std::uint32_t index) const {
        return static_cast<std::uint64_t>(m_folders[index].device);
    }

    // A descriptor on the folder: the one held since the listing, or one opened again
    // beneath its root and found to be the same folder. -1 with errno set when it cannot be
    // had (ESTALE: the folder was moved or replaced). Stays valid until the next call.
    int handle(std::uint32_t index);

    // 0 when the folder is still where it was listed (its path beneath its root, no link on
    // the way, the same device and inode); ESTALE when it was moved or replaced, or the errno
    // of a failure to look. A root is always where it was chosen.
    int verify(std::uint32_t index);

private:
    struct Folder {
        std::string path;
        std::uint32_t root = kNone;
        dev_t device = 0;
        ino_t inode = 0;
        UniqueFd fd; // empty past the budget
    };

    int reopen(std::uint32_t index);

    std::vector<Folder> m_folders;
    std::size_t m_kept = 0;
    // Folders opened again, for the runs of pairs that come back to them.
    std::vector<std::pair<std::uint32_t, UniqueFd>> m_reopened;
};

} // namespace l2h::detail
