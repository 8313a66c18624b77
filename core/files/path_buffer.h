// Inside core/files: the paths of a folder walk packed into one byte buffer, so that listing
// a large collection costs one allocation per walk instead of several per file.
#pragma once

#include "core/files/packed_strings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace l2h {
struct SkippedFolder;
} // namespace l2h

namespace l2h::detail {

class FolderTable;

// Paths as the file system gave their bytes.
using PathBuffer = PackedStrings<char>;

// The folders a walk held on to, and the folder of each path it found (by index); with
// `inodeOf`, the inode number its folder's entry gave each path (getdents' d_ino).
struct FolderHandles {
    FolderTable& folders;
    std::vector<std::uint32_t>& folderOf;
    std::vector<std::uint64_t>* inodeOf = nullptr;
};

// The walk behind collectFiles, into a packed buffer; with `handles`, also the folders; with
// `skipped`, the folders it could not read.
void collectInto(PathBuffer& out, const std::string& folder, std::string_view filter,
                 bool includeSubFolders, FolderHandles* handles = nullptr,
                 std::vector<SkippedFolder>* skipped = nullptr);

// collectInto's paths in no set order, each folder's files still next to each other:
// sub-folders of the root are walked by several threads at once. Without `handles` each
// folder's files come in the byte order of their names. What it could not read is told in
// the order collectInto tells it.
void collectUnordered(PathBuffer& out, const std::string& folder, std::string_view filter,
                      bool includeSubFolders, FolderHandles* handles = nullptr,
                      std::vector<SkippedFolder>* skipped = nullptr);

} // namespace l2h::detail
