// Inside core/files: the paths of a folder walk packed into one byte buffer, so that listing
// a large collection costs one allocation per walk instead of several per file.
#pragma once

#include "core/files/packed_strings.h"

#include <string>
#include <string_view>

namespace l2h::detail {

// Paths as the file system gave their bytes.
using PathBuffer = PackedStrings<char>;

// The walk behind collectFiles, into a packed buffer.
void collectInto(PathBuffer& out, const std::string& folder, std::string_view filter,
                 bool includeSubFolders);

} // namespace l2h::detail
