#include "core/files/undo.h"

#include "core/alphabet/codepage.h"
#include "core/files/folder_model.h"
#include "core/files/folder_table.h"
#include "core/files/move_run.h"
#include "core/files/packed_strings.h"
#include "core/files/rename_plan.h"
#include "core/files/rename_report.h"
#include "core/files/rename_run.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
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

// The run's moves taken back, gathered as its journal streams in, with no copy of its
// records: a listing of where the run put each file, the names to give back and what proves
// each file, in the order undo takes them once finish() has turned them round.
class MovesBack {
public:
    MovesBack(const fs::path& file, bool keepSteps) : m_file(file), m_keepSteps(keepSteps) {
        listing.folders = std::make_shared<detail::FolderTable>();
    }

    void take(JournalRecord&& record) {
        if (auto* header = std::get_if<HeaderRecord>(&record)) {
            start(std::move(*header));
        } else if (!m_header) {
            return; // the reader lets nothing through before the header
        } else if (auto* intent = std::get_if<IntentRecord>(&record)) {
            add(*intent);
        } else if (const auto* done = std::get_if<DoneRecord>(&record)) {
            settle(done->intent, done->after, false);
        } else if (const auto* failed = std::get_if<FailedRecord>(&record)) {
            settle(failed->intent, std::nullopt, true);
        }
    }

    // Turns the moves round, newest first, leaving out the renames that had failed.
    void finish();
    // The name move `m` back gives its file (once finished).
    std::string_view name(std::size_t m) const { return m_names[m_names.size() - 1 - m]; }
    // Once the plan holds the names.
    void dropNames() { detail::PackedStrings<char>().swap(m_names); }

    bool hasHeader() const { return m_header.has_value(); }
    const HeaderRecord& header() const { return *m_header; }
    std::size_t stepCount() const { return m_total; }

    Listing listing;
    std::vector<MoveCheck> checks;
    // The step of each move back (after finish), where steps and moves are not the same
    // order (a step refused before the plan) or the steps are kept; empty otherwise.
    std::vector<std::uint32_t> stepOf;
    std::size_t stepOfMove(std::size_t m) const { return stepOf.empty() ? m : stepOf[m]; }
    std::vector<UndoStepResult> steps;                         // with keepSteps
    std::vector<std::pair<std::size_t, UndoFailure>> failures; // refused before the plan

private:
    static constexpr std::int64_t kNotRenamed = INT64_MIN;

    void start(HeaderRecord header) {
        if (header.kind != RunKind::Rename) {
            throw FileError::fromErrno(EINVAL, m_file);
        }
        m_header = std::move(header);
        m_root = UniqueFd(openRunFolder(*m_header, m_rootError));
        m_rootPath = m_header->folder;
        if (m_rootPath.empty() || m_rootPath.back() != '/') {
            m_rootPath += '/';
        }
        if (m_root.valid()) {
            m_opened[std::string()] = {
                listing.folders->add(m_rootPath, m_root.get(), detail::FolderTable::kNone), 0};
        }
    }

    void add(IntentRecord& intent) {
        const std::size_t step = m_sequences.size();
        m_sequences.push_back(intent.sequence);
        const auto path = [&](const std::string& name) {
            return joined(m_header->folder, intent.folder, name);
        };
        if (m_keepSteps) {
            steps.push_back(
                {path(intent.newName), path(intent.oldName), UndoOutcome::MoveBack, 0, {}});
        }
        int code = 0;
        std::string reason;
        std::uint32_t folder = 0;
        if (!isJournalName(intent.newName) || !isJournalName(intent.oldName)) {
            code = EINVAL; // the reader lets none through; never trust it blindly
            reason = kInvalidName;
        } else if (!m_root.valid()) {
            code = m_rootError;
            reason = folderFailure(m_rootError);
        } else {
            auto found = m_opened.find(intent.folder);
            if (found == m_opened.end()) {
                const UniqueFd fd(detail::openFolderBeneath(m_root.get(), intent.folder));
                const int error = fd.valid() ? 0 : errno;
                const std::uint32_t index =
                    fd.valid() ? listing.folders->add(m_rootPath + intent.folder + "/", fd.get(), 0)
                               : 0;
                found = m_opened.emplace(intent.folder, std::make_pair(index, error)).first;
            }
            code = found->second.second;
            reason = code != 0 ? folderFailure(code) : std::string();
            folder = found->second.first;
        }
        if (code != 0) {
            m_moveOf.push_back(-1 - static_cast<std::int64_t>(failures.size()));
            failures.push_back(
                {step, {path(intent.newName), path(intent.oldName), code, std::move(reason)}});
            return;
        }
        m_moveOf.push_back(static_cast<std::int64_t>(m_names.size()));
        // Exactly its size: a million paths each with room to spare add up.
        const std::string& folderPath = listing.folders->path(folder);
        std::string from;
        from.reserve(folderPath.size() + intent.newName.size());
        from.append(folderPath).append(intent.newName);
        listing.paths.emplace_back(std::move(from));
        listing.folderOf.push_back(folder);
        m_names.add(intent.oldName);
        // The run may have stopped between intent and outcome: until an outcome says
        // otherwise the file may be under either name.
        checks.push_back({intent.before, intent.before, true});
    }

    void settle(std::uint64_t intent, const std::optional<FileIdentity>& after, bool failed) {
        // The reader let only outcomes of pending intents through, and intents come in
        // ascending sequence, so each outcome finds its step by binary search.
        const auto found = std::lower_bound(m_sequences.begin(), m_sequences.end(), intent);
        if (found == m_sequences.end() || *found != intent) {
            return;
        }
        const auto step = static_cast<std::size_t>(found - m_sequences.begin());
        const std::int64_t move = m_moveOf[step];
        if (failed) {
            // Not renamed: nothing to undo, and nothing in its way is a failure.
            if (move < 0 && move != kNotRenamed) {
                failures[static_cast<std::size_t>(-1 - move)].first = SIZE_MAX;
            }
            if (m_keepSteps) {
                steps[step].outcome = UndoOutcome::NotRenamed;
            }
            m_moveOf[step] = kNotRenamed;
            if (move >= 0) {
                m_dropped.resize(m_names.size(), false);
                m_dropped[static_cast<std::size_t>(move)] = true;
            }
            return;
        }
        if (move >= 0) {
            MoveCheck& check = checks[static_cast<std::size_t>(move)];
            check.outcomeUnknown = false;
            if (after) {
                check.present = *after;
            }
        }
    }

    fs::path m_file;
    bool m_keepSteps;
    std::optional<HeaderRecord> m_header;
    UniqueFd m_root;
    int m_rootError = 0;
    std::string m_rootPath;
    std::map<std::string, std::pair<std::uint32_t, int>> m_opened; // folder: index or errno
    std::vector<std::uint64_t> m_sequences;                        // of each intent, ascending
    // Each intent's move, or -1 - its index in `failures`, or kNotRenamed.
    std::vector<std::int64_t> m_moveOf;
    std::vector<bool> m_dropped;         // moves whose rename had failed
    detail::PackedStrings<char> m_names; // the name each move gives back, in the run's order
    std::size_t m_total = 0;
};

void MovesBack::finish() {
    const std::size_t total = m_sequences.size();
    const std::size_t moves = m_names.size();
    m_dropped.resize(moves, false);
    // The step of each move, the steps numbered as undo takes them: newest first.
    std::vector<std::uint32_t> stepOfMove(moves, 0);
    for (std::size_t step = 0; step < total; ++step) {
        if (m_moveOf[step] >= 0) {
            stepOfMove[static_cast<std::size_t>(m_moveOf[step])] =
                static_cast<std::uint32_t>(total - 1 - step);
        }
    }
    // The names kept, in a buffer of exactly their size: the plan is made beside them.
    std::size_t keptBytes = 0;
    std::size_t keptNames = 0;
    for (std::size_t m = 0; m < moves; ++m) {
        keptBytes += m_dropped[m] ? 0 : m_names[m].size();
        keptNames += m_dropped[m] ? 0 : 1;
    }
    detail::PackedStrings<char> keptNameBytes;
    keptNameBytes.reserve(keptNames, keptBytes);
    std::size_t kept = 0;
    for (std::size_t m = 0; m < moves; ++m) {
        if (m_dropped[m]) {
            continue;
        }
        if (kept != m) {
            listing.paths[kept] = std::move(listing.paths[m]);
            listing.folderOf[kept] = listing.folderOf[m];
            checks[kept] = checks[m];
            stepOfMove[kept] = stepOfMove[m];
        }
        keptNameBytes.add(m_names[m]);
        ++kept;
    }
    m_names.swap(keptNameBytes); // in the run's order: name() reads it from the end
    detail::PackedStrings<char>().swap(keptNameBytes);
    listing.paths.resize(kept);
    listing.folderOf.resize(kept);
    checks.resize(kept);
    stepOfMove.resize(kept);
    std::reverse(listing.paths.begin(), listing.paths.end());
    std::reverse(listing.folderOf.begin(), listing.folderOf.end());
    std::reverse(checks.begin(), checks.end());
    std::reverse(stepOfMove.begin(), stepOfMove.end());
    std::erase_if(failures, [](const auto& failure) { return failure.first == SIZE_MAX; });
    if (m_keepSteps || !failures.empty()) {
        stepOf = std::move(stepOfMove);
    }
    std::vector<std::uint32_t>().swap(stepOfMove);
    // Exactly their size: the plan is made beside them.
    listing.paths.shrink_to_fit();
    listing.folderOf.shrink_to_fit();
    checks.shrink_to_fit();
    stepOf.shrink_to_fit();
    std::reverse(steps.begin(), steps.end());
    for (auto& failure : failures) {
        failure.first = total - 1 - failure.first;
    }
    std::reverse(failures.begin(), failures.end());
    for (const auto& failure : failures) {
        if (m_keepSteps) {
            UndoStepResult& result = steps[failure.first];
            result.outcome = UndoOutcome::Fails;
            result.code = failure.second.code;
            result.reason = failure.second.description;
        }
    }
    // Nothing of the reading is needed any more.
    std::vector<std::uint64_t>().swap(m_sequences);
    std::vector<std::int64_t>().swap(m_moveOf);
    std::vector<bool>().swap(m_dropped);
    m_total = total;
}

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
    MovesBack back(file, options.keepSteps);
    if (isRunId(runId) && isRunLive(file)) {
        // Its journal is still growing: what it lists now is not all the run will have done.
        throw FileError::fromErrno(EBUSY, file);
    }
    readRunRecords(journalFolder, runId, &report.warnings,
                   [&back](JournalRecord&& record) { back.take(std::move(record)); });
    if (!back.hasHeader()) {
        throw FileError::fromErrno(EINVAL, file);
    }
    back.finish();
    const HeaderRecord& header = back.header();
    const std::size_t total = back.stepCount();
    report.runId = runId;
    report.folder = header.folder;
    report.steps = std::move(back.steps);

    RenamePlan plan;
    if (!back.listing.paths.empty()) {
        plan = planMoves(
            std::move(back.listing), [&back](std::size_t m) { return back.name(m); },
            std::move(back.checks));
    }
    back.dropNames();

    // Every failure with its step, put in the order of the steps at the end.
    std::vector<std::pair<std::size_t, UndoFailure>> failures = std::move(back.failures);
    const auto fails = [&](std::size_t move, int code, std::string reason) {
        const RenamePair& pair = plan.pairs[move];
        const std::size_t step = back.stepOfMove(move);
        if (!report.steps.empty()) {
            UndoStepResult& result = report.steps[step];
            result.outcome = UndoOutcome::Fails;
            result.code = code;
            result.reason = reason;
        }
        failures.push_back({step, {pair.from.path(), pair.to.path(), code, std::move(reason)}});
    };
    const auto succeeds = [&](std::size_t move, UndoOutcome outcome) {
        if (!report.steps.empty()) {
            report.steps[back.stepOfMove(move)].outcome = outcome;
        }
    };
    std::size_t notLooked = 0;

    if (options.dryRun) {
        for (std::size_t m = 0; m < plan.pairs.size(); ++m) {
            const RenamePair& pair = plan.pairs[m];
            switch (pair.outcome) {
            case PairOutcome::Rename:
            case PairOutcome::Unchanged:
                succeeds(m, UndoOutcome::MoveBack);
                ++report.restored;
                break;
            case PairOutcome::AlreadyThere:
                succeeds(m, UndoOutcome::AlreadyBack);
                ++report.alreadyBack;
                break;
            default:
                fails(m,
                      pair.outcome == PairOutcome::NotTheFile ? ESTALE
                      : pair.outcome == PairOutcome::FileGone ? ENOENT
                                                              : EEXIST,
                      pair.outcome == PairOutcome::TargetExists ||
                              pair.outcome == PairOutcome::SameTargetAsEarlier ||
                              pair.outcome == PairOutcome::TargetOfLaterFile
                          ? std::string(kOldNameTaken)
                          : pair.reason);
                break;
            }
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
        for (RenameFailure& failure : moved.failures) {
            failed[failure.pair] = true;
            fails(failure.pair, failure.code,
                  failure.code == EEXIST ? std::string(kOldNameTaken)
                                         : std::move(failure.description));
        }
        for (std::size_t m = 0; m < plan.pairs.size(); ++m) {
            if (failed[m]) {
                continue;
            }
            if (m >= moved.pairsDone) {
                // Not looked at: no failure of its own, it waits for the next undo.
                ++notLooked;
                continue;
            }
            succeeds(m, plan.pairs[m].outcome == PairOutcome::AlreadyThere
                            ? UndoOutcome::AlreadyBack
                            : UndoOutcome::MoveBack);
        }
        if (notLooked > 0 && !report.steps.empty()) {
            std::vector<bool> reached(report.steps.size(), true);
            for (std::size_t m = moved.pairsDone; m < plan.pairs.size(); ++m) {
                reached[back.stepOfMove(m)] = failed[m];
            }
            std::size_t k = 0;
            std::erase_if(report.steps, [&](const UndoStepResult&) { return !reached[k++]; });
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
    }
    report.looked = total - notLooked;
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    report.failures.reserve(failures.size());
    for (auto& failure : failures) {
        report.failures.push_back(std::move(failure.second));
    }
    if (options.progress && !report.stopped) {
        options.progress(total, total);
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
