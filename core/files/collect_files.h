// core/files: the files of a collection. Collecting a folder's matching files (this header),
// the listing the main window shows (sort, name list, path list, direction guess) and the
// rename loop with its report. Qt-free; depends on core/alphabet, core/convert and
// core/system only, never on gui/ or cli/. Paths stay the bytes the file system gave.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace l2h {

// A folder the walk could not read: not opened (so nothing of it or beneath it was listed),
// or read only in part. `path` is spelt as the listed paths are, without the final "/".
struct SkippedFolder {
    std::string path;
    std::string reason;
    bool inPart = false; // some of its entries were read before the failure
};

// The regular files of `folder` whose names match `filter` (shell wildcard, letter case
// ignored, "*.*" matches every name), and with `includeSubFolders` those of every
// sub-folder at any depth. Hidden entries (name begins with ".") are skipped and hidden
// folders not entered; links are never followed; a folder that cannot be read is passed
// over and, with `skipped`, named there with the reason. The walk holds a bounded number of
// descriptors whatever the depth. Each path is the folder as given, "/" unless it already
// ends in one, then the name. The order is this folder's files, then each sub-folder's
// (depth first); callers sort.
std::vector<std::filesystem::path> collectFiles(const std::filesystem::path& folder,
                                                std::string_view filter, bool includeSubFolders,
                                                std::vector<SkippedFolder>* skipped = nullptr);

// Case-insensitive shell-wildcard match of one file name ("*" and "?"; "*.*" matches all).
bool matchesFilter(std::string_view fileName, std::string_view filter);

} // namespace l2h
