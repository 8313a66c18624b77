#include "core/files/file_identity.h"

#include <cerrno>

#include <fcntl.h>

namespace l2h::detail {

FileIdentity identityFrom(const struct stat& st) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.mtimeNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return identity;
}

bool identityOf(int dir, const char* name, FileIdentity& identity, bool& regular) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        regular = false;
        return false;
    }
    identity = identityFrom(st);
    regular = S_ISREG(st.st_mode);
    return true;
}

bool entriesCarryInodes(std::uint64_t type) {
    // ext2/3/4, xfs, btrfs, tmpfs, f2fs
    return type == 0xEF53 || type == 0x58465342 || type == 0x9123683E || type == 0x01021994 ||
           type == 0xF2F52010;
}

bool isSameFile(const FileIdentity& recorded, const FileIdentity& now, IdentityRule rule) {
    const bool sameNode = recorded.device == now.device && recorded.inode == now.inode;
    const bool hasTimes = recorded.mtimeNanos != 0;
    if (rule.stableInodes || !hasTimes) {
        return sameNode;
    }
    // An inode number of the driver's making proves nothing across mounts or spellings: the
    // file is the one whose size and modification time the move saw.
    if (recorded.size != now.size) {
        return false;
    }
    if (recorded.mtimeNanos == now.mtimeNanos) {
        return true;
    }
    // Where a rename stamps the file with its own time, a file renamed before a kill could
    // write its outcome has a new time: then the same node of the same mount, and a time no
    // earlier than the one the move saw, prove it.
    return rule.renameSetsTime && sameNode && now.mtimeNanos > recorded.mtimeNanos;
}

} // namespace l2h::detail
