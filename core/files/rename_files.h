// The rename pipeline after the listing: plan (pair each listed file with its new name and
// predict what renaming it will do), execute (rename each file inside the folder handle the
// listing holds, in list order, never replacing another file) and report (every failure in
// one message).
#pragma once

#include "core/files/journal.h"
#include "core/files/listing.h"
#include "core/system/file_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// What renaming one pair will do, as the plan predicts it from the folder as it is now.
enum class PairOutcome {
    Rename,              // it will be renamed
    Unchanged,           // the new name is the present one: counted, not touched
    Refused,             // "/" or NUL in it, ".", "..", or empty: never tried
    TargetExists,        // another entry holds the name (listed or not, hidden, a folder)
    SameTargetAsEarlier, // an earlier pair of the list takes the name first
    TargetOfLaterFile,   // a later file of the list still holds the name when this one runs
    NameTooLong,         // more than 255 bytes, or a path past PATH_MAX
    FileGone,            // the listed file is no longer there
    NotAFile,            // the listed file was replaced by a folder, a link or another kind
    FolderChanged,       // its folder was moved or replaced (by a link, say) since the listing
};

struct RenamePair {
    FilePath from;
    FilePath to;
    std::uint32_t folder = 0; // in RenamePlan::folders
    PairOutcome outcome = PairOutcome::Rename;
    // Why it will not be renamed, for every outcome but Rename and Unchanged.
    std::string reason;
    // A change of letter case only, of a file the folder knows under one spelling while the
    // other resolves to it too (a case-insensitive folder): both names are this file.
    bool sameFileOtherCase = false;

    bool unchanged() const { return from.native() == to.native(); }
    bool willFail() const {
        return outcome != PairOutcome::Rename && outcome != PairOutcome::Unchanged;
    }
};

struct RenamePlan {
    RenameStop stop = RenameStop::None;
    std::vector<RenamePair> pairs;
    std::shared_ptr<detail::FolderTable> folders;
};

// The window's pairing: line n of `convertedText` is the new name of listed file n. Stops as
// the Rename button does: NothingToDo when the converted text or the path list is blank
// after trimming spaces, LineCountMismatch when the two texts hold different numbers of
// CR LF separated pieces.
RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText);

// A line of the window's converted list whose rename is predicted to fail: what planRenames
// says of that line's pair, without the pair.
struct PredictedFailure {
    std::size_t line = 0; // from 0: the line of the converted text, so listed file `line`
    PairOutcome outcome = PairOutcome::Refused;
    std::string reason;
};

// What planning read of each folder of one listing (its entries, whether it tells letter case
// apart), kept between plans so that a preview replans as the user types without reading the
// folders again. A plan made with it is as exact as the folders were when it was filled:
// clear it when the listing is made again, and plan a run without it.
class PlanCache {
public:
    PlanCache();
    ~PlanCache();
    PlanCache(PlanCache&&) noexcept;
    PlanCache& operator=(PlanCache&&) noexcept;
    void clear();

    struct Folders;

private:
    friend RenamePlan planRenames(const Listing&, std::u16string_view, PlanCache*);
    friend std::vector<PredictedFailure> predictFailures(const Listing&, std::u16string_view,
                                                         PlanCache*);
    Folders* folders(); // made on first use
    std::unique_ptr<Folders> m_folders;
};

// The window's pairing through `cache` (filled as the folders are first read).
RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText, PlanCache* cache);

// The pairs of planRenames(listing, convertedText, cache) that will fail, in line order, with
// the outcome and reason the plan gives each, from the same prediction; none when the plan
// stops. For the window's marks: no pair and no new path is kept per file.
std::vector<PredictedFailure> predictFailures(const Listing& listing,
                                              std::u16string_view convertedText,
                                              PlanCache* cache = nullptr);

// The pairing by entries: `newNames[n]` is the new name of listed file n, whatever it holds
// (a name with a line break in it stays one name). NothingToDo when nothing is listed,
// LineCountMismatch when the counts differ.
RenamePlan planRenames(const Listing& listing, const std::vector<std::u16string_view>& newNames);
// The same, taking the listing's paths over instead of copying them.
RenamePlan planRenames(Listing&& listing, const std::vector<std::u16string_view>& newNames);

// The errno the run will meet for a pair as predicted: 0 for Rename and Unchanged.
int predictedError(const RenamePair& pair);

struct RenameFailure {
    FilePath from;
    int code = 0;
    std::string description;
    std::size_t pair = 0; // index in the plan
};

struct RenameReport {
    int renamed = 0;
    std::vector<RenameFailure> failures;
    // The run stopped before its last pair: the user cancelled, or the journal could not be
    // written (then `stopReason` says why). The pairs after the stop were not tried.
    bool stopped = false;
    std::string stopReason;
    std::size_t pairsDone = 0; // pairs tried or counted before the stop: all when not stopped
};

// How a run is carried out. With a journal, each rename is recorded before it is made (an
// intent with the file's device and inode) and after (done or failed), so that it can be
// undone even after a crash; a record that cannot be written stops the run before the rename
// it was for. `progress` is called between pairs, about every 50 ms, with the pairs done and
// the total; it returns false to stop after the present pair.
struct ExecuteOptions {
    JournalWriter* journal = nullptr;
    std::function<bool(std::size_t done, std::size_t total)> progress;
    // Called as each pair is done, with its failure or nullptr; false stops the run there.
    std::function<bool(std::size_t pair, const RenameFailure* failure)> pairDone;
};

// Runs every pair in order; an unchanged name counts as renamed without touching the file.
RenameReport executeRenames(const RenamePlan& plan, const ExecuteOptions& options = {});

// A journal for a run of `plan`: its header names the folder the listing was made of (made
// absolute) and `options`, a short text of how the names were made. Throws FileError when the
// journal cannot be made (the run must not start then: it could not be undone).
JournalWriter openRenameJournal(const RenamePlan& plan, std::string_view options);

// The message for a run that could not start or went on without its journal.
std::string journalFailureMessage(const FileError& error);

namespace detail {
// Renames `from` to `to` inside the folder `dir` without replacing another file; with
// `sameFileOtherCase` (a case-only change the listing proved is one file) through a
// temporary name where the file system sees the target as taken. 0 or an errno value.
int renameInFolder(int dir, const char* from, const char* to, bool sameFileOtherCase);
} // namespace detail

// "N Files Renamed" CR LF CR LF "The following error(s) occur :" CR LF CR LF, then
// "old path -- description" CR LF per failure; empty when nothing failed.
std::u16string reportMessage(const RenameReport& report);

// The report of a run that stopped before its last of `total` pairs: reportMessage's text (or
// "N Files Renamed" CR LF when nothing failed), an empty line, then "The renaming was
// cancelled after N of M files." or the stop reason, and CR LF.
std::u16string stoppedReportMessage(const RenameReport& report, std::size_t total);

// The message's layout for any run over files: `count` and `what` ("Files Renamed") make the
// first line, then a line per failure.
class FailureReport {
public:
    FailureReport(int count, std::u16string_view what);
    void add(const FilePath& path, std::string_view description);
    std::u16string take() { return std::move(m_text); }

private:
    std::u16string m_text;
};

} // namespace l2h
