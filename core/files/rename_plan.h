// The plan of a run of moves: each listed file paired with its new name, and what moving it
// will do, predicted from the folders as they are now (their entries, their letter-case rule,
// the names their file system cannot hold, and a probe where its renames cannot be taken on
// trust). The rename, its dry run and the window's marks plan with it; an undo plans the
// journal's moves taken back the same way, with the identity of each file to be proved.
#pragma once

#include "core/files/journal_format.h"
#include "core/files/listing.h"

#include <cstdint>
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

enum class RenameStop { None, NothingToDo, LineCountMismatch };

// What moving one pair will do, as the plan predicts it from the folder as it is now.
enum class PairOutcome {
    Rename,              // it will be moved
    Unchanged,           // the new name is the present one: counted, not touched
    Refused,             // never tried: "/" or NUL, ".", "..", empty, a name the file system
                         // cannot hold, or a folder whose file system loses such files
    TargetExists,        // another entry holds the name (listed or not, hidden, a folder)
    SameTargetAsEarlier, // an earlier pair of the list takes the name first
    TargetOfLaterFile,   // a later file of the list still holds the name when this one runs
    NameTooLong,         // more than 255 bytes, or a path past PATH_MAX
    FileGone,            // the listed file is no longer there
    NotAFile,            // the listed file was replaced by a folder, a link or another kind
    FolderChanged,       // its folder was moved or replaced (by a link, say) since the listing
    // Moves of a journal taken back only:
    AlreadyThere, // the file is under the new name already (or was never moved)
    NotTheFile,   // the present name holds another file than the one the run moved
};

struct RenamePair {
    FilePath from;
    FilePath to;
    std::uint32_t folder = 0; // in RenamePlan::folders
    PairOutcome outcome = PairOutcome::Rename;
    // Why it will not be moved, for every outcome but Rename and Unchanged.
    std::string reason;
    // A change of letter case only, of a file the folder holds under no other spelling of the
    // name (a case-insensitive folder): both names are this file, so the move goes through a
    // temporary name.
    bool sameFileOtherCase = false;
    // A move taken back whose file is back already, while its present name holds what a run
    // killed in its move left there: the empty file it reserved the name with, or a second
    // link to the file (killed between link and unlink). The run removes that name.
    bool removeLeftover = false;

    bool unchanged() const { return from.native() == to.native(); }
    bool willFail() const {
        return outcome != PairOutcome::Rename && outcome != PairOutcome::Unchanged &&
               outcome != PairOutcome::AlreadyThere;
    }
};

namespace detail {
class FolderTable;
} // namespace detail

// What a move of a journal taken back must prove: the file under the present name is the
// one the run moved (`present`, as recorded after its move), or, under the new name, the one
// it was before (`before`).
struct MoveCheck {
    FileIdentity present;
    FileIdentity before;
    // The run stopped between this move's intent and its outcome: the present name may hold
    // the empty file it reserved the name with.
    bool outcomeUnknown = false;
};

struct RenamePlan {
    RenameStop stop = RenameStop::None;
    std::vector<RenamePair> pairs;
    std::shared_ptr<detail::FolderTable> folders;
    // For the moves of a journal taken back: one per pair. Empty for a rename.
    std::vector<MoveCheck> checks;
    // For a rename of a listing that read its folders' entries: the inode number of each
    // pair's entry then (Listing::inodeOf). Empty otherwise.
    std::vector<std::uint64_t> listedInodes;
};

// A line of the window's converted list whose rename is predicted to fail: what planRenames
// says of that line's pair, without the pair.
struct PredictedFailure {
    std::size_t line = 0; // from 0: the line of the converted text, so listed file `line`
    PairOutcome outcome = PairOutcome::Refused;
    std::string reason;
};

// What planning read of each folder of one listing (its entries, its case rule, its file
// system, what the probe found), kept between plans so that a preview replans as the user
// types without reading the folders again. A plan made with it is as exact as the folders
// were when it was filled: clear it when the listing is made again, and plan a run without it.
class PlanCache {
public:
    PlanCache();
    ~PlanCache();
    PlanCache(PlanCache&&) noexcept;
    PlanCache& operator=(PlanCache&&) noexcept;
    void clear();

    struct Folders;
    Folders* folders(); // made on first use

private:
    std::unique_ptr<Folders> m_folders;
};

// The window's pairing: line n of `convertedText` is the new name of listed file n. Stops as
// the Rename button does: NothingToDo when the converted text or the path list is blank
// after trimming spaces, LineCountMismatch when the two texts hold different numbers of
// CR LF separated pieces.
RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText);
// The same through `cache` (filled as the folders are first read).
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

// A list of moves given as name bytes: file n of `listing` (its folders open) is to become
// `newNames[n]` in its folder, each proved by `checks[n]` when `checks` is not empty. Moves
// of one file that follow each other (a temporary name's two steps) are planned in turn.
RenamePlan planMoves(const Listing& listing, const std::vector<std::string>& newNames,
                     std::vector<MoveCheck> checks);
// The same, taking the listing's paths over instead of copying them, with newNameOf(n) the new
// name of file n (a view of the caller's bytes, asked once), so that no list of names is made.
RenamePlan planMoves(Listing&& listing,
                     const std::function<std::string_view(std::size_t)>& newNameOf,
                     std::vector<MoveCheck> checks);

// The errno the run will meet for a pair as predicted: 0 for Rename, Unchanged and AlreadyThere.
int predictedError(const RenamePair& pair);

} // namespace l2h
