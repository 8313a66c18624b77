// Undo of a journaled rename run: the journal's moves taken back, newest first, planned and run
// by the same prediction and run as a rename, and only for a file that is provably the one
// moved (see file_identity.h). The journal is outside input: the run's folder is opened
// without following a link and must be the folder the run was bound to, its sub-folders are
// opened beneath it following no link, its names are single names, and nothing is ever
// replaced. The moves back are journaled themselves, as an undo run that names the run it
// undoes; an undo stopped part-way leaves the run to be undone further.
#pragma once

#include "core/files/file_path.h"
#include "core/files/journal.h"
#include "core/system/file_error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace l2h {

// Whether an undo run of `runs` that ended cleanly and complete names `run`: then it was
// undone.
bool wasUndone(const RunSummary& run, const std::vector<RunSummary>& runs);

// The renames an undo of `run` has to look at: the ones done, and the ones whose outcome
// the journal lost (the run stopped between intent and outcome).
std::size_t filesToUndo(const RunSummary& run);

// The run `l2h undo` takes by default: the newest rename run that renamed something and that
// no undo run has undone whole (a run still being written is that run: undo then refuses it,
// rather than taking an older one). Empty when there is none. Throws FileError when the
// journal folder cannot be read.
std::optional<RunSummary> runToUndo(const std::filesystem::path& journalFolder,
                                    JournalWarnings* warnings = nullptr);
std::optional<RunSummary> runToUndo(); // in defaultJournalFolder()
// The same among `runs`, as listRuns gave them.
std::optional<RunSummary> runToUndo(const std::vector<RunSummary>& runs);

// The rename run a program offers to undo when it starts: the last rename (see runToUndo),
// when its journal did not end cleanly and its program is gone. Empty otherwise.
std::optional<RunSummary> unfinishedRun(const std::filesystem::path& journalFolder);

// "The last rename did not finish: N of M files were renamed. Undo them?"
// N is what an undo of it would move back (a dry run), so that a kill that lost the last
// outcomes is still counted right.
std::u16string unfinishedRunQuestion(const RunSummary& run,
                                     const std::filesystem::path& journalFolder);

// What undo does, or in a dry run would do, with one rename of the run.
enum class UndoOutcome {
    MoveBack,    // the file is under its new name: moved back to its old one
    AlreadyBack, // the file is under its old name already (or the rename never happened)
    NotRenamed,  // the rename had failed: nothing to undo
    Fails,       // left alone: see the reason
};

struct UndoStepResult {
    // Their bytes alone, without a path's list of components: a dry run lists every step.
    FilePath from; // where the run put the file (the run's folder joined)
    FilePath to;   // its name before the run
    UndoOutcome outcome = UndoOutcome::MoveBack;
    int code = 0;       // Fails: the errno that stands for the reason
    std::string reason; // Fails: why it is left alone
};

struct UndoFailure {
    std::filesystem::path from;
    std::filesystem::path to;
    int code = 0;
    std::string description;
};

struct UndoReport {
    std::string runId;     // the run undone
    std::string folder;    // its folder
    std::string undoRunId; // the journal of the undo itself (empty for a dry run)
    int restored = 0;
    int alreadyBack = 0;
    std::vector<UndoFailure> failures;
    // Every step in the order undo takes them (newest rename first), with its outcome; only
    // with UndoOptions::keepSteps, since a run of a million moves would hold a million paths.
    std::vector<UndoStepResult> steps;
    // The steps looked at: every one of the run's renames, unless the undo stopped first.
    std::size_t looked = 0;
    // Stopped before the last step: the user cancelled, or the undo's own journal could not
    // be written (then `stopReason` says why). The steps after were not looked at.
    bool stopped = false;
    std::string stopReason;
    // Warnings of the journal's reader: files of the journal folder refused as not the user's.
    std::vector<std::string> warnings;
};

struct UndoOptions {
    std::filesystem::path journalFolder; // empty: defaultJournalFolder()
    // Predict each step's outcome from the folder as it is now, playing the moves back in
    // order, and touch nothing: no file and no journal.
    bool dryRun = false;
    // Fill UndoReport::steps (a dry run's listing of what it would do).
    bool keepSteps = false;
    // Called between steps, about every 50 ms, with the steps done and the total; false stops
    // after the present step.
    std::function<bool(std::size_t done, std::size_t total)> progress;
};

// Undoes run `runId` of the journal folder. Throws FileError when the run cannot be read
// (ENOENT: no such run; EINVAL: not an id, not a rename run, or no readable header; EBUSY: the
// run is still being written by its program) or when the undo's own journal cannot be made:
// nothing is moved back without one.
UndoReport undoRun(std::string_view runId, const UndoOptions& options = {});

// "N Files Restored" CR LF CR LF "The following error(s) occur :" CR LF CR LF, then
// "path now -- description" CR LF per failure, as the rename report lays them out; empty
// when nothing failed.
std::u16string undoReportMessage(const UndoReport& report);

// The window's message after an undo: undoReportMessage's text, then the stop (a cancel or
// its reason) and the journal reader's warnings; empty when every file came back.
std::u16string undoRunMessage(const UndoReport& report);

// The message for an undo that moved nothing back because undoRun threw `error`.
std::u16string undoFailureMessage(const FileError& error);

} // namespace l2h
