// Inside core/files: what proves that a file is the one a run moved. The journal records the
// file as the file system gave it before its move and after it; undo asks whether the file it
// finds is that file, by the rule the folder's file system allows: device and inode where they
// name a file for good, and where they do not (FUSE drivers give a new inode number to a new
// link, to each spelling of a name, at each mount) the size and modification time the move
// itself saw. Never a guess that another file is ours.
#pragma once

#include "core/files/journal_format.h"

#include <sys/stat.h>

namespace l2h::detail {

FileIdentity identityFrom(const struct stat& st);

// The identity of the entry `name` of the folder `dir`, not following a link. False with
// errno set when there is none; `regular` tells whether it is a regular file.
bool identityOf(int dir, const char* name, FileIdentity& identity, bool& regular);

// How the folder's file system lets a file be proved (folder_model.h's FileSystem).
struct IdentityRule {
    bool stableInodes = true;    // device and inode name a file for its life
    bool renameSetsTime = false; // a rename gives the file the time of the rename
};

// Whether the entries a folder on the file system of statfs type `type` gives (getdents'
// d_ino) carry each file's own inode number, as a look at the file (st_ino) would: the
// kernel's own disk and memory file systems. Not overlay, whose entries may name a lower
// layer's inode, nor a network or FUSE file system, whose numbers are their own.
bool entriesCarryInodes(std::uint64_t type);

// Whether the file found as `now` is the one recorded as `recorded`. A record without size
// and time (an older journal) proves a file by device and inode alone.
bool isSameFile(const FileIdentity& recorded, const FileIdentity& now, IdentityRule rule);

} // namespace l2h::detail
