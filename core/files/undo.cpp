#include "core/files/undo.h"

#include "core/alphabet/codepage.h"
#include "core/files/folder_model.h"
#include "core/files/folder_table.h"
#include "core/files/move_run.h"
#include "core/files/rename_plan.h"
#include "core/files/rename_report.h"
#include "core/files/rename_run.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace l2h {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOldNameTaken = "its old name is taken by another file";
constexpr const char* kFolderChanged = "the folder was moved or replaced since the run";
constexpr const char* kInvalidName = "Invalid file name";

std::string joined(const std::string& root, const std::string& folder, const std::string& name) {
    std::string path = root;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    if (!folder.empty()) {
        path += folder;
        path += '/';
    }
    path += name;
    return path;
}

std::string folderFailure(int error) {
    return error == ELOOP || error == ENOENT || error == ENOTDIR || error == EXDEV ||
                   error == ESTALE
               ? kFolderChanged
               : errnoDescription(error);
}

// The run's folder, opened without following a link, and checked to be the folder the run was
// bound to where its file system keeps inode numbers. -1 with `error` set otherwise.
int openRunFolder(const HeaderRecord& header, int& error) {
    UniqueFd fd(::open(header.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return -1;
    }
    struct stat st {};
    if (header.folderInode != 0 && ::fstat(fd.get(), &st) == 0 &&
        detail::fileSystemOf(fd.get()).stableInodes &&
        (static_cast<std::uint64_t>(st.st_dev) != header.folderDevice ||
         static_cast<std::uint64_t>(st.st_ino) != header.folderInode)) {
        error = ESTALE;
        return -1;
    }
    return fd.release();
}

// The moves of the run taken back, as a listing of where the run put each file and the names
// to give back, with what proves each file.
struct MovesBack {
    Listing listing;
    std::vector<std::string> names;
    std::vector<MoveCheck> checks;
    std::vector<std::size_t> step; // the step of each move back
};

} // namespace

bool wasUndone(const RunSummary& run, const std::vector<RunSummary>& runs) {
    return isUndone(run, runs);
}

std::size_t filesToUndo(const RunSummary& run) {
    return run.intents - std::min(run.intents, run.failed);
}

std::optional<RunSummary> runToUndo(const fs::path& journalFolder, JournalWarnings* warnings) {
    return runToUndo(listRuns(journalFolder, warnings));
}

std::optional<RunSummary> runToUndo(const std::vector<RunSummary>& runs) {
    // "The last rename" is the one going on now, if any (undo refuses it until it ends), else
    // the one that ended last: a long run that began first and ended after shorter ones is
    // the last.
    const RunSummary* last = nullptr;
    const auto endOf = [](const RunSummary& run) {
        return run.endedCleanly && run.endTimeMicros != 0 ? run.endTimeMicros : run.timeMicros;
    };
    for (const RunSummary& run : runs) {
        // A run that renamed nothing left nothing to take back: the one before it is "the
        // last rename".
        if (run.kind == RunKind::Rename && run.live) {
            return run;
        }
        if (run.kind != RunKind::Rename || filesToUndo(run) == 0 || wasUndone(run, runs)) {
            continue;
        }
        if (last == nullptr || endOf(run) > endOf(*last)) {
            last = &run;
        }
    }
    return last != nullptr ? std::optional<RunSummary>(*last) : std::nullopt;
}

std::optional<RunSummary> unfinishedRun(const fs::path& journalFolder) {
    std::optional<RunSummary> run = runToUndo(journalFolder);
    if (!run || run->live || run->endedCleanly) {
        return std::nullopt;
    }
    return run;
}

std::u16string unfinishedRunQuestion(const RunSummary& run, const fs::path& journalFolder) {
    // A killed run's last outcomes may not have reached its journal (they go out with the next
    // batch of intents): how many files it renamed is what an undo would find to move back.
    std::size_t renamed = run.done;
    try {
        UndoOptions options;
        options.journalFolder = journalFolder;
        options.dryRun = true;
        renamed = static_cast<std::size_t>(undoRun(run.id, options).restored);
    } catch (const FileError&) {
        // The journal's own count, then: undo itself will say what stands in its way.
    }
    const std::uint64_t total = run.moves != 0 ? run.moves : run.intents;
    return fileNameToText("The last rename did not finish: " + std::to_string(renamed) + " of " +
                          std::to_string(total) + " files were renamed. Undo them?");
}

std::optional<RunSummary> runToUndo() {
    return runToUndo(defaultJournalFolder());
}

UndoReport undoRun(std::string_view runId, const UndoOptions& options) {
    const fs::path journalFolder =
        options.journalFolder.empty() ? defaultJournalFolder() : options.journalFolder;
    const fs::path file = journalFolder / (std::string(runId) + std::string(kJournalExtension));
    UndoReport report;
    const JournalContents contents = readRun(journalFolder, runId, &report.warnings);
    if (contents.records.empty()) {
        throw FileError::fromErrno(EINVAL, file);
    }
    const auto& header = std::get<HeaderRecord>(contents.records.front());
    if (header.kind != RunKind::Rename) {
        throw FileError::fromErrno(EINVAL, file);
    }
    if (isRunLive(file)) {
        // Its journal is still growing: what it lists now is not all the run will have done.
        throw FileError::fromErrno(EBUSY, file);
    }
    std::vector<UndoStep> steps = renamesToUndo(contents);
    std::reverse(steps.begin(), steps.end());

    report.runId = runId;
    report.folder = header.folder;
    report.steps.resize(steps.size());

    // The folders of the run, opened beneath its folder as the steps name them.
    MovesBack back;
    back.listing.folders = std::make_shared<detail::FolderTable>();
    detail::FolderTable& folders = *back.listing.folders;
    int rootError = 0;
    const UniqueFd root(openRunFolder(header, rootError));
    std::string rootPath = header.folder;
    if (rootPath.empty() || rootPath.back() != '/') {
        rootPath += '/';
    }
    std::map<std::string, std::pair<std::uint32_t, int>> opened; // folder: index or errno
    if (root.valid()) {
        opened[std::string()] = {folders.add(rootPath, root.get(), detail::FolderTable::kNone), 0};
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const IntentRecord& intent = steps[i].intent;
        UndoStepResult& result = report.steps[i];
        result.from = joined(header.folder, intent.folder, intent.newName);
        result.to = joined(header.folder, intent.folder, intent.oldName);
        const auto fail = [&](int code, std::string reason) {
            result.outcome = UndoOutcome::Fails;
            result.code = code;
            result.reason = std::move(reason);
        };
        if (steps[i].outcome == RenameOutcome::Failed) {
            result.outcome = UndoOutcome::NotRenamed;
            continue;
        }
        if (!isJournalName(intent.newName) || !isJournalName(intent.oldName)) {
            fail(EINVAL, kInvalidName); // the reader lets none through; never trust it blindly
            continue;
        }
        if (!root.valid()) {
            fail(rootError, folderFailure(rootError));
            continue;
        }
        auto found = opened.find(intent.folder);
        if (found == opened.end()) {
            const UniqueFd fd(detail::openFolderBeneath(root.get(), intent.folder));
            const int error = fd.valid() ? 0 : errno;
            const std::uint32_t index =
                fd.valid() ? folders.add(rootPath + intent.folder + "/", fd.get(), 0) : 0;
            found = opened.emplace(intent.folder, std::make_pair(index, error)).first;
        }
        if (found->second.second != 0) {
            fail(found->second.second, folderFailure(found->second.second));
            continue;
        }
        back.listing.paths.emplace_back(folders.path(found->second.first) + intent.newName);
        back.listing.folderOf.push_back(found->second.first);
        back.names.push_back(intent.oldName);
        MoveCheck check;
        check.before = intent.before;
        check.present = steps[i].after ? *steps[i].after : intent.before;
        check.outcomeUnknown = steps[i].outcome == RenameOutcome::Unknown;
        back.checks.push_back(check);
        back.step.push_back(i);
    }

    RenamePlan plan;
    if (!back.listing.paths.empty()) {
        plan = planMoves(back.listing, back.names, std::move(back.checks));
    }
    const auto outcomeOf = [&](std::size_t move, UndoStepResult& result, int code,
                               const std::string& description) {
        const RenamePair& pair = plan.pairs[move];
        switch (pair.outcome) {
        case PairOutcome::Rename:
        case PairOutcome::Unchanged:
            result.outcome = UndoOutcome::MoveBack;
            break;
        case PairOutcome::AlreadyThere:
            result.outcome = UndoOutcome::AlreadyBack;
            break;
        default:
            result.outcome = UndoOutcome::Fails;
            result.code = code;
            result.reason = pair.outcome == PairOutcome::TargetExists ||
                                    pair.outcome == PairOutcome::SameTargetAsEarlier ||
                                    pair.outcome == PairOutcome::TargetOfLaterFile
                                ? kOldNameTaken
                                : description;
            break;
        }
    };

    if (options.dryRun) {
        for (std::size_t m = 0; m < plan.pairs.size(); ++m) {
            const RenamePair& pair = plan.pairs[m];
            UndoStepResult& result = report.steps[back.step[m]];
            outcomeOf(m, result,
                      pair.outcome == PairOutcome::NotTheFile ? ESTALE
                      : pair.outcome == PairOutcome::FileGone ? ENOENT
                                                              : EEXIST,
                      pair.reason);
            report.restored += result.outcome == UndoOutcome::MoveBack ? 1 : 0;
            report.alreadyBack += result.outcome == UndoOutcome::AlreadyBack ? 1 : 0;
        }
    } else {
        // Nothing moves back without a journal of its own: an undo stopped halfway must be as
        // recoverable as the run was. Even an undo that finds every file back is written, so
        // that the run counts as undone.
        RunStart start;
        start.kind = RunKind::Undo;
        start.folder = header.folder;
        start.options = "undo";
        start.undoes = runId;
        start.folderDevice = header.folderDevice;
        start.folderInode = header.folderInode;
        start.fileSystem = header.fileSystem;
        JournalWriter journal(journalFolder, start);
        report.undoRunId = journal.runId();
        ExecuteOptions execute;
        execute.journal = &journal;
        execute.progress = options.progress;
        execute.what = "undo";
        RenameReport moved = executeRenames(plan, execute);
        std::vector<bool> failed(plan.pairs.size(), false);
        for (const RenameFailure& failure : moved.failures) {
            failed[failure.pair] = true;
            UndoStepResult& result = report.steps[back.step[failure.pair]];
            result.outcome = UndoOutcome::Fails;
            result.code = failure.code;
            result.reason = failure.code == EEXIST ? kOldNameTaken : failure.description;
        }
        for (std::size_t m = 0; m < plan.pairs.size(); ++m) {
            if (failed[m]) {
                continue;
            }
            UndoStepResult& result = report.steps[back.step[m]];
            if (m >= moved.pairsDone) {
                result.outcome = UndoOutcome::Fails;
                result.code = ECANCELED;
                result.reason = "not looked at: the undo stopped before it";
                continue;
            }
            result.outcome = plan.pairs[m].outcome == PairOutcome::AlreadyThere
                                 ? UndoOutcome::AlreadyBack
                                 : UndoOutcome::MoveBack;
        }
        report.restored = moved.renamed;
        report.alreadyBack = moved.alreadyThere;
        report.stopped = moved.stopped;
        report.stopReason = moved.stopReason;
        const int error = journal.close(!moved.stopped);
        if (error != 0 && report.stopReason.empty()) {
            // Not cleanly ended, so the run still counts as not undone: a second undo finds
            // its files back and says so.
            report.stopReason = "the undo journal may be incomplete: " + journal.path().string() +
                                ": " + errnoDescription(error);
        }
        if (report.stopped) {
            // The steps not looked at are no failures of theirs: they wait for the next undo.
            report.steps.erase(
                std::remove_if(report.steps.begin(), report.steps.end(),
                               [](const UndoStepResult& s) { return s.code == ECANCELED; }),
                report.steps.end());
        }
    }
    for (const UndoStepResult& step : report.steps) {
        if (step.outcome == UndoOutcome::Fails) {
            report.failures.push_back({step.from, step.to, step.code, step.reason});
        }
    }
    if (options.progress && !report.stopped) {
        options.progress(steps.size(), steps.size());
    }
    return report;
}

std::u16string undoReportMessage(const UndoReport& report) {
    if (report.failures.empty()) {
        return {};
    }
    FailureReport message(report.restored, u"Files Restored");
    for (const UndoFailure& failure : report.failures) {
        message.add(failure.from, failure.description);
    }
    return message.take();
}

std::u16string undoRunMessage(const UndoReport& report) {
    std::u16string message = undoReportMessage(report);
    if (report.stopped) {
        if (message.empty()) {
            message = fileNameToText(std::to_string(report.restored) + " Files Restored\r\n");
        }
        message += u"\r\n";
        message += report.stopReason.empty()
                       ? std::u16string(u"The undo was cancelled before its last file; undo "
                                        u"again to take back the rest.")
                       : fileNameToText(report.stopReason);
        message += u"\r\n";
    } else if (!report.stopReason.empty()) {
        message += (message.empty() ? u"" : u"\r\n") + fileNameToText(report.stopReason) + u"\r\n";
    }
    for (const std::string& warning : report.warnings) {
        message += u"\r\nWarning: " + fileNameToText(warning) + u"\r\n";
    }
    return message;
}

std::u16string undoFailureMessage(const FileError& error) {
    if (error.code() == EBUSY) {
        return u"The last rename is still running; undo it once it has finished.";
    }
    if (error.code() == ENOENT || error.code() == EINVAL || error.code() == EACCES) {
        return fileNameToText("The undo journal cannot be read: " + error.path().string() + ": " +
                              error.description());
    }
    return fileNameToText(journalFailureMessage(error.path(), error.description(), "undone"));
}

} // namespace l2h
