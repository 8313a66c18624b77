// The listing of a folder load: sorted paths, the name list (each file name less its last
// four characters, a shorter name whole) and path list, one CR LF ended line per file, and the
// direction guess.
#pragma once

#include "core/convert/convert_names.h"
#include "core/files/collect_files.h"
#include "core/files/file_path.h"
#include "core/files/path_buffer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace l2h {

namespace detail {
class FolderTable;
} // namespace detail

// Sorts whole paths in UTF-16 code-unit order of their text, the separator weighing as a
// backslash, so "M/AB.mp3" comes before "M/A/x.mp3" and "M/Z.mp3" before "M/a/x.mp3".
// O(n log n); ties between distinct byte strings are broken by the raw bytes.
void sortNames(std::vector<std::filesystem::path>& paths);

// A file name split into the part the lists show and the kept tail: its last four UTF-16
// code units. A name of exactly four is all tail (its listed part is empty); a shorter name
// has no tail and is listed whole, so its new name is exactly what its line says.
struct SplitName {
    std::u16string listed;
    std::u16string tail;
};
SplitName splitFileName(const FilePath& path);
// The same split of the file name `name` (a path's bytes after its last "/"), as views of
// `text`, which then holds the name's text: its memory serves again for the next name.
struct SplitNameView {
    std::u16string_view listed;
    std::u16string_view tail;
};
SplitNameView splitFileName(std::string_view name, std::u16string& text);

// How the texts of a listing show a CR or LF inside a file name. Kept: as it is (l2h's
// output). StandIns: as "␍" (U+240D) and "␊" (U+240A), so that every file stays on one line of
// the window's lists; planRenames turns them back, in the new names of the files whose listed
// part holds CR or LF only. A name that holds a real ␍ or ␊ beside CR or LF cannot be told
// apart: its pair is refused unless its line is left as listed.
enum class LineBreaks { Kept, StandIns };

inline constexpr char16_t kCrStandIn = u'\u240D';
inline constexpr char16_t kLfStandIn = u'\u240A';

// CR and LF as their stand-ins, and back.
std::u16string withLineBreakStandIns(std::u16string_view text);
std::u16string withoutLineBreakStandIns(std::u16string_view text);

struct Listing {
    std::vector<FilePath> paths; // sorted; line n of each text is file n
    std::u16string names;        // name list, every line ended by CR LF
    std::u16string pathList;     // path list, every line ended by CR LF
    // The folder of file n (an index into `folders`), held open since it was listed: the
    // renames go through these handles, never through the paths.
    std::vector<std::uint32_t> folderOf;
    std::shared_ptr<detail::FolderTable> folders;
    // The inode number file n's folder entry gave when it was listed (getdents' d_ino): where
    // the file system's entries carry the file's own, a rename takes its identity from here
    // instead of asking for each file. Empty for a listing made from paths.
    std::vector<std::uint64_t> inodeOf;
    LineBreaks lineBreaks = LineBreaks::Kept; // how both texts show CR and LF in names
    // The folders the walk could not read (the window passes them over in silence).
    std::vector<SkippedFolder> skippedFolders;
};

// The listing of a folder load: collectFiles' walk, each folder held as it was walked
// (links never followed), sorted, with both texts (without `withPathList`, the path list is
// left empty: l2h's renames go by entry and never read it).
Listing listFiles(const std::filesystem::path& folder, std::string_view filter,
                  bool includeSubFolders, LineBreaks lineBreaks = LineBreaks::Kept,
                  bool withPathList = true);

// Sorts the paths and builds both texts; each folder is opened by its path now, its last
// component not followed when it is a link.
Listing buildListing(std::vector<std::filesystem::path> paths);

// The folders of `paths` opened by their paths (for a listing made from paths alone).
void openFoldersOf(Listing& listing);

// The two texts of buildListing(collectFiles(...)) without keeping a path object per file:
// for showing a large folder when nothing is renamed (a fraction of the memory and time).
// Without `withPathList` the path list is left empty.
struct ListingText {
    std::size_t count = 0;
    std::u16string names;
    std::u16string pathList;
    std::vector<SkippedFolder> skippedFolders;
};
ListingText collectListingText(const std::filesystem::path& folder, std::string_view filter,
                               bool includeSubFolders, bool withPathList = true);

// The listed part of each file name of collectFiles' walk as UTF-8, in the listing's order:
// the lines of collectListingText's name list, each encoded on its own, without building
// either text (what `l2h list` prints), and each file's path. Holds the walk's path bytes and
// the order alone.
class ListedNames {
public:
    std::size_t size() const { return m_order.size(); }
    // The listed part of file n's name: a view of its path's bytes when its name is UTF-8,
    // else of `scratch`, which then holds the name decoded as a legacy one and encoded.
    std::string_view name(std::size_t n, std::string& scratch) const;
    // File n's path as the walk gave its bytes (what `l2h list --paths` prints).
    std::string_view path(std::size_t n) const { return m_found[m_order[n]]; }

    std::vector<SkippedFolder> skippedFolders;

private:
    friend ListedNames collectListedNames(const std::filesystem::path&, std::string_view, bool);
    detail::PathBuffer m_found;
    std::vector<std::size_t> m_order;
};
ListedNames collectListedNames(const std::filesystem::path& folder, std::string_view filter,
                               bool includeSubFolders);

// Reverse when the fourth character of the name list (CR and LF count) has a Windows-1253
// code from 193 to 249; Forward otherwise and when the list has fewer than four characters.
Direction guessDirection(std::u16string_view names);

} // namespace l2h
