// Inside core/files: what a folder holds, as plan, run and undo all see it. Its entries,
// read by the one reader of the program (the listing reads with it too); its letter-case rule,
// asked of the file system; the file system itself (whether its inode numbers name a file for
// good, which names it cannot hold, whether its renames can be taken on trust); and when two
// spellings are one file. Nothing here moves a file.
#pragma once

#include "core/files/packed_strings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace l2h::detail {

// Every entry of the folder open as `fd`, read from the descriptor's present offset:
// onEntry(name, d_type) for each ("." and ".." left out), or onEntry(name, d_type, d_ino)
// where it takes the inode number too. Returns 0 at the end, or the errno
// of a failed read, after the entries read before it; `readSome` tells whether any were.
template <typename OnEntry>
int forEachEntry(int fd, std::span<char> buffer, bool& readSome, OnEntry&& onEntry) {
    readSome = false;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        readSome = true;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            if constexpr (std::is_invocable_v<OnEntry, const char*, unsigned char, ino64_t>) {
                onEntry(name, entry->d_type, entry->d_ino);
            } else {
                onEntry(name, entry->d_type);
            }
        }
    }
}

struct FolderEntries {
    PackedStrings<char> names;
    std::vector<unsigned char> types; // d_type of each, DT_UNKNOWN when the system gave none
};

// Every entry of the folder behind `handle` (opened again, so its offset is its own).
// 0, or the errno of the failure.
int readFolderEntries(int handle, FolderEntries& entries);

// The file system a folder lives on, as far as moving files there is concerned.
struct FileSystem {
    std::uint64_t type = 0; // statfs f_type
    std::string driver;     // the mount's type in /proc/self/mountinfo: "ext4", "fuse.sshfs"
    // A file keeps its device and inode number for its life, under any name and across
    // mounts: they alone prove a file is the one renamed.
    bool stableInodes = false;
    // A rename writes the file's entry again with the time of the rename as its modification
    // time (fusefat): the time a move saw before it no longer names the file after it.
    bool renameSetsTime = false;
    // It cannot hold what Windows cannot: : ? * " < > | \, control characters, a name
    // ending in a dot or a space.
    bool windowsNames = false;
    // Its renames do what they say (the kernel's own file systems, sshfs): no probe first.
    bool vouched = true;
    // For messages: "FAT (fuse.fusefat)".
    std::string shownName;
};

// The file system of the folder open as `fd`; a failure to ask gives a careful answer
// (unstable inodes, not vouched).
FileSystem fileSystemOf(int fd);
// The same from what statfs and the mount table say (for tests of the rules).
FileSystem describeFileSystem(std::uint64_t type, std::string_view driver, std::string_view source);

// Why `name` cannot be held by a folder on `fileSystem`, or nullptr when it can.
const char* cannotHold(const FileSystem& fileSystem, std::string_view name);

// The name as a case-insensitive folder compares it (simple case folding per code point;
// bytes that are not UTF-8 only equal themselves).
std::string foldedName(std::string_view bytes);

// What plan and undo read of one folder.
struct FolderModel {
    FolderEntries entries;
    // The folder matches names regardless of letter case.
    bool caseInsensitive = false;
    FileSystem fileSystem;
};

// Reads the folder behind `handle`: its entries, its case rule (an entry's name in the other
// case resolves though no entry is spelled so) and its file system. 0 or an errno.
int readFolderModel(int handle, FolderModel& model);

} // namespace l2h::detail
