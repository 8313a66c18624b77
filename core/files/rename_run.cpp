/*
 * Carries out a planned rename under an undo journal and words what came of it. runRename opens
 * the journal with the run's folder and options, hands the plan to executeRenames, then closes the
 * journal; the order matters, as a journal that cannot be made must end the run before any file
 * moves. What happened travels in RunResult, which runMessage turns into the text for the user.
 */
#include "core/files/rename_run.h"

#include "core/alphabet/codepage.h"
#include "core/convert/text.h"
#include "core/files/folder_table.h"
#include "core/files/rename_report.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <system_error>

#include <sys/stat.h>
#include <sys/statfs.h>

namespace l2h {

// Flags come in a fixed order and the letter case is always written: the default options give "l2h
// rename --upper", and with Reverse and th set "l2h rename --reverse --upper --th".
std::string journalOptionsText(const NamingOptions& o) {
    std::string text = o.program;
    if (o.direction) {
        text += *o.direction == Direction::Forward ? " --forward" : " --reverse";
    }
    text += o.caseMode == CaseMode::Lower    ? " --lower"
            : o.caseMode == CaseMode::Proper ? " --capitalize"
                                             : " --upper";
    text += o.th ? " --th" : "";
    text += o.ks ? " --ks" : "";
    text += o.ps ? " --ps" : "";
    // An empty replacement still writes its option, so the text shows that the found letters were
    // removed.
    text += o.find.empty() ? "" : " --find " + toUtf8(o.find) + " --replace " + toUtf8(o.replace);
    text += o.builtInAlphabet ? " --builtin" : "";
    text += o.spellGreek ? " --spell-greek" : "";
    text += o.readableLatin ? " --readable-latin" : "";
    text += o.repairGreek ? " --repair-greek" : "";
    text += o.alphabetFile.empty() ? "" : " --alphabet " + o.alphabetFile.string();
    text += o.filter.empty() ? "" : " --filter " + o.filter;
    text += o.recursive ? " --recursive" : "";
    return text;
}

std::string journalFailureMessage(const std::filesystem::path& where, std::string_view why,
                                  std::string_view what) {
    return "The undo journal could not be written, so nothing was " + std::string(what) + ": " +
           where.string() + ": " + std::string(why);
}

RunResult runRename(const RenamePlan& plan, const NamingOptions& options,
                    const RunCallbacks& callbacks, const std::filesystem::path& journalFolder) {
    RunResult result;
    result.total = plan.pairs.size();
    std::optional<JournalWriter> journal;
    // Only a pair predicted to move calls for a journal. Without one, executeRenames still runs
    // below, so that refused pairs reach the report.
    if (std::any_of(plan.pairs.begin(), plan.pairs.end(),
                    [](const RenamePair& pair) { return pair.outcome == PairOutcome::Rename; })) {
        RunStart start;
        start.kind = RunKind::Rename;
        // Counts every pair, also those that will not move; unfinishedRunQuestion shows it as the
        // total.
        start.moves = plan.pairs.size();
        std::string folder;
        if (plan.folders && plan.folders->size() > 0) {
            std::error_code ec;
            // Made absolute because an undo opens this path later, perhaps from another working
            // directory.
            folder = std::filesystem::absolute(plan.folders->path(0), ec).lexically_normal();
            const int fd = plan.folders->handle(0);
            struct stat st {};
            struct statfs fs {};
            // An undo compares these numbers with the folder it opens, to notice one replaced
            // since the run; it skips the comparison when the inode is 0.
            if (fd >= 0 && ::fstat(fd, &st) == 0) {
                start.folderDevice = static_cast<std::uint64_t>(st.st_dev);
                start.folderInode = static_cast<std::uint64_t>(st.st_ino);
            }
            if (fd >= 0 && ::fstatfs(fd, &fs) == 0) {
                start.fileSystem =
                    static_cast<std::uint64_t>(static_cast<unsigned long>(fs.f_type));
            }
        }
        // lexically_normal keeps a trailing slash, so "/a/b/" becomes "/a/b" here, while the root
        // "/" stays whole.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        const std::string text = journalOptionsText(options);
        start.folder = folder;
        start.options = text;
        try {
            journal.emplace(journalFolder.empty() ? JournalWriter(start)
                                                  : JournalWriter(journalFolder, start));
        } catch (const FileError& error) {
            result.notStarted = journalFailureMessage(error.path(), error.description());
            return result;
        }
        result.runId = journal->runId();
    }
    ExecuteOptions execute;
    execute.journal = journal ? &*journal : nullptr;
    execute.progress = callbacks.progress;
    execute.pairDone = callbacks.pairDone;
    result.report = executeRenames(plan, execute);
    if (journal) {
        // A stopped run is not closed as complete; unfinishedRun looks for runs without a clean
        // end to offer their undo.
        const int error = journal->close(!result.report.stopped);
        if (error != 0 && result.report.stopReason.empty()) {
            result.notice = "The undo journal may be incomplete: " + journal->path().string() +
                            ": " + errnoDescription(error);
        }
    }
    // A notice about the journal set above is kept rather than overwritten.
    if (result.report.stopped && result.notice.empty()) {
        result.notice = result.report.stopReason.empty()
                            ? "The renaming was cancelled after " +
                                  std::to_string(result.report.pairsDone) + " of " +
                                  std::to_string(result.total) + " files."
                            : result.report.stopReason;
    }
    return result;
}

std::u16string runMessage(const RunResult& result) {
    if (!result.notStarted.empty()) {
        return fileNameToText(result.notStarted);
    }
    std::u16string message = result.report.stopped
                                 ? stoppedReportMessage(result.report, result.total)
                                 : reportMessage(result.report);
    // For a stopped run, stoppedReportMessage has already worded the stop, so adding the notice
    // would say it twice.
    if (!result.report.stopped && !result.notice.empty()) {
        if (!message.empty()) {
            message += kLineEnd;
        }
        message += fileNameToText(result.notice);
        message += kLineEnd;
    }
    return message;
}

} // namespace l2h
