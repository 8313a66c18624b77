// The one run of a plan's moves, for a rename and an undo alike: in list order, each move
// recorded in the journal before it is made and its outcome after, made through the folder's
// handle by the folder's way of moving (never replacing another file), with progress and
// cancel between moves. A file the file system lost in a failed move stops the run.
#pragma once

#include "core/files/journal.h"
#include "core/files/rename_plan.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace l2h {

struct RenameFailure {
    FilePath from;
    int code = 0;
    std::string description;
    std::size_t pair = 0; // index in the plan
};

struct RenameReport {
    int renamed = 0;
    int alreadyThere = 0; // moves taken back whose file was under its old name already
    std::vector<RenameFailure> failures;
    // The run stopped before its last pair: the user cancelled, the journal could not be
    // written, or the file system lost a file (then `stopReason` says why). The pairs after
    // the stop were not tried.
    bool stopped = false;
    std::string stopReason;
    std::size_t pairsDone = 0; // pairs tried or counted before the stop: all when not stopped
};

// How a run is carried out. With a journal, each move is recorded before it is made (an
// intent with the file's identity) and after (done with the identity the file has then, or
// failed), so that it can be undone even after a crash; a record that cannot be written stops
// the run before the move it was for. `progress` is called between pairs, about every 50 ms,
// with the pairs done and the total; it returns false to stop after the present pair.
struct ExecuteOptions {
    JournalWriter* journal = nullptr;
    std::function<bool(std::size_t done, std::size_t total)> progress;
    // Called as each pair is done, with its failure or nullptr; false stops the run there.
    std::function<bool(std::size_t pair, const RenameFailure* failure)> pairDone;
    // What the journal's stop message calls the run ("renaming", "undo").
    std::string what = "renaming";
};

// Runs every pair in order; an unchanged name counts as renamed without touching the file.
RenameReport executeRenames(const RenamePlan& plan, const ExecuteOptions& options = {});

} // namespace l2h
