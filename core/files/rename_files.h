// The rename loop: pairs line n of the path list with line n of the converted list, renames
// each file within its folder keeping its kept tail, never replacing another file, and
// collects every failure into one report.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h {

inline constexpr std::u16string_view kNothingToDo = u"Nothing to do!";
inline constexpr std::u16string_view kLineCountMessage =
    u"Something Going Wrong with Lines? funny....ah? Test me as you can!\r\n\r\n"
    u"Press R to refresh... :)";

// Renames `from` to `to` without ever replacing another file; a change of letter case of
// the same file works also on case-insensitive file systems. Returns 0 or an errno value.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

namespace detail {
// The ways of renaming without replacing, most preferred first. renameNoReplace starts with
// renameat2's no-replace flag and falls back to the next way only where the file system
// refuses the present one; tests start further down to check every fallback.
enum class RenameMethod { NoReplaceFlag, LinkThenUnlink, CheckThenRename };
int renameNoReplaceFrom(RenameMethod first, const std::filesystem::path& from,
                        const std::filesystem::path& to);
} // namespace detail

enum class RenameStop { None, NothingToDo, LineCountMismatch };

struct RenamePair {
    std::filesystem::path from;
    std::filesystem::path to;
    // Set when the new name is refused (empty, "/" or NUL in it, "." or ".."): not touched.
    std::optional<std::string> refusal;
    bool unchanged() const { return from.native() == to.native(); }
};

struct RenamePlan {
    RenameStop stop = RenameStop::None;
    std::vector<RenamePair> pairs;
};

// `paths` are the listed files (line n of `pathListText`); `convertedText` is the converted
// list. Stops as the Rename button does: NothingToDo when either text is blank after
// trimming spaces, LineCountMismatch when the two texts hold different numbers of CR LF
// separated pieces.
RenamePlan planRenames(const std::vector<std::filesystem::path>& paths,
                       std::u16string_view pathListText, std::u16string_view convertedText);
// The same, taking the paths over instead of copying them (a run that renames right away).
RenamePlan planRenames(std::vector<std::filesystem::path>&& paths, std::u16string_view pathListText,
                       std::u16string_view convertedText);

struct RenameFailure {
    std::filesystem::path from;
    int code = 0;
    std::string description;
};

struct RenameReport {
    int renamed = 0;
    std::vector<RenameFailure> failures;
};

// Runs every pair in order; an unchanged name counts as renamed without touching the file.
RenameReport executeRenames(const RenamePlan& plan);

// "N Files Renamed" CR LF CR LF "The following error(s) occur :" CR LF CR LF, then
// "old path -- description" CR LF per failure; empty when nothing failed.
std::u16string reportMessage(const RenameReport& report);

} // namespace l2h
