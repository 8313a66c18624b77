// A case-insensitive folder for tests: a small FAT image made with mkfs.vfat and mounted
// through FUSE with fusefat, in a temporary folder, for as long as a FatMount lives.
//
// fusefat runs in the foreground as our child and is told to end with us (it unmounts on
// SIGTERM), so a test that crashes leaves no mount behind; the destructor unmounts with
// fusermount -u, then lazily, and removes the image only once the mount is gone.
//
// What fusefat does differs from the kernel's vfat driver, and the tests rely on it: every
// spelling of a name resolves to the one file, but each spelling looked up gets its own
// inode number; renameat2 with any flag gives EINVAL (EEXIST from the kernel first, when the
// target already resolves); link() gives EPERM; a plain rename() replaces an existing file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <sys/types.h>

namespace l2h::test {

class FatMount {
public:
    // Makes and mounts the image; mounted() tells whether it worked, failure() why not.
    FatMount();
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }
    // The mounted FAT file system's root folder.
    const std::filesystem::path& path() const { return m_mountPoint; }

    // Empty when a FAT image can be mounted here, or the reason it cannot: no /dev/fuse, no
    // permission on it, mkfs.vfat or fusefat missing, or the trial mount's own error output.
    // The trial runs once per process.
    static std::string unavailableReason();

private:
    void unmount();

    std::filesystem::path m_base;
    std::filesystem::path m_mountPoint;
    pid_t m_daemon = -1;
    bool m_mounted = false;
    std::string m_failure;
};

// The folder a case-insensitive test works in: L2H_CASEFOLD_DIR when set (a folder of the
// developer's choosing, e.g. on a vfat stick or a Samba share), otherwise a FatMount.
class CaseFoldFolder {
public:
    CaseFoldFolder();

    bool ready() const { return !m_path.empty(); }
    const std::filesystem::path& path() const { return m_path; }

    // For a test whose folder is not ready: fails it when L2H_CASEFOLD_DIR named no folder,
    // else failOrSkipUnmounted with the mount's reason.
    void failOrSkip() const;

private:
    std::unique_ptr<FatMount> m_mount;
    std::filesystem::path m_path;
    std::string m_failure;
};

// For a test that has no case-insensitive folder: fails it where one must be had (as root,
// which CI is, or whenever CI is set), and otherwise skips it,
// saying why on stderr too. The caller returns right after.
void failOrSkipUnmounted(const std::string& why);

} // namespace l2h::test
