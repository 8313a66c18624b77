// core/files: the files of a collection. Collecting a folder's matching files (this header),
// the listing the main window shows (sort, name list, path list, direction guess) and the
// rename loop with its report. Qt-free; depends on core/alphabet, core/convert and
// core/system only, never on gui/ or cli/. Paths stay the bytes the file system gave.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace l2h {

// The regular files of `folder` whose names match `filter` (shell wildcard, letter case
// ignored, "*.*" matches every name), and with `includeSubFolders` those of every
// sub-folder at any depth. Hidden entries (name begins with ".") are skipped and hidden
// folders not entered; links are never followed; unreadable folders are passed over.
// Each path is the folder as given, "/" unless it already ends in one, then the name.
// The order is this folder's files, then each sub-folder's (depth first); callers sort.
std::vector<std::filesystem::path> collectFiles(const std::filesystem::path& folder,
                                                std::string_view filter, bool includeSubFolders);

// Case-insensitive shell-wildcard match of one file name ("*" and "?"; "*.*" matches all).
bool matchesFilter(std::string_view fileName, std::string_view filter);

} // namespace l2h
