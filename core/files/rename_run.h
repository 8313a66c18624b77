// A run as the window and l2h start it: the journal first (without it nothing moves), then the
// moves, then the journal's close, with the report and every notice worded here once. The
// front ends only show the progress and what comes back.
#pragma once

#include "core/convert/convert_names.h"
#include "core/files/move_run.h"
#include "core/files/rename_plan.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace l2h {

// How the new names were made, as a run's journal keeps it: the options of `l2h rename` that
// make the same names.
struct NamingOptions {
    std::string program = "l2h rename"; // who ran it: "l2h rename", "Latin2Hellas"
    std::optional<Direction> direction; // empty: guessed from the list
    CaseMode caseMode = CaseMode::Upper;
    bool th = false;
    bool ks = false;
    bool ps = false;
    std::u16string find;
    std::u16string replace;
    bool builtInAlphabet = false;       // the built-in table chosen over the user's
    std::filesystem::path alphabetFile; // a table of the user's: its file
    bool spellGreek = false;
    bool readableLatin = false; // ELOT 743's Latin letters instead of the table's
    bool repairGreek = false;
    std::string filter;
    bool recursive = false;
};

// The short text a journal's header keeps of `options`.
std::string journalOptionsText(const NamingOptions& options);

struct RunCallbacks {
    // Between moves, about every 50 ms: the moves done and the total; false cancels.
    std::function<bool(std::size_t done, std::size_t total)> progress;
    // As each pair is done, with its failure or nullptr; false cancels.
    std::function<bool(std::size_t pair, const RenameFailure* failure)> pairDone;
};

struct RunResult {
    RenameReport report;
    std::size_t total = 0; // pairs in the plan
    std::string runId;     // the run's journal (empty when none was needed or made)
    // Why nothing was moved: the journal could not be made. Empty when the run went ahead.
    std::string notStarted;
    // The word after the report, when the run stopped (cancelled, the journal failed, a file
    // was lost) or its journal may be incomplete. Empty otherwise.
    std::string notice;

    bool cancelled() const { return report.stopped && report.stopReason.empty(); }
    // Anything the user must see as an error: a failure, a stop other than a cancel, a notice.
    bool troubled() const {
        return !notStarted.empty() || !report.failures.empty() || !report.stopReason.empty() ||
               (!notice.empty() && !cancelled());
    }
};

// Renames by `plan` (made just before, from the folder as it is), journaled in `journalFolder`
// (empty: the default) as a run made with `options`. A plan that moves nothing needs no
// journal.
RunResult runRename(const RenamePlan& plan, const NamingOptions& options,
                    const RunCallbacks& callbacks = {},
                    const std::filesystem::path& journalFolder = {});

// The window's message for a rename run: the report with its failures, the stop, the notice;
// empty when everything was renamed.
std::u16string runMessage(const RunResult& result);

// The message for a run that could not start or went on without its journal.
std::string journalFailureMessage(const std::filesystem::path& where, std::string_view why,
                                  std::string_view what = "renamed");

} // namespace l2h
