#include "core/files/undo.h"

#include "core/alphabet/codepage.h"
#include "core/convert/text.h"
#include "core/files/folder_table.h"
#include "core/files/rename_files.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotTheFile = "not the file that was renamed";
constexpr const char* kNoLongerThere = "no longer there";
constexpr const char* kOldNameTaken = "its old name is taken by another file";
constexpr const char* kFolderChanged = "the folder was moved or replaced since the run";
constexpr const char* kInvalidName = "Invalid file name";

// What a name of a folder holds, as far as undo cares.
struct Entry {
    bool exists = false;
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool is(const IntentRecord& intent) const {
        return exists && regular && device == intent.before.device && inode == intent.before.inode;
    }
};

Entry lookUp(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Anything but "not there" (EACCES, EIO) counts as taken: undo never guesses a name
        // free.
        return Entry{errno != ENOENT && errno != ENOTDIR, false, 0, 0};
    }
    return Entry{true, S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_dev),
                 static_cast<std::uint64_t>(st.st_ino)};
}

// Whether the folder has an entry spelled exactly `name` (not only one it matches to it, as a
// case-insensitive folder does).
bool listsExactly(int dir, const std::string& name) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true; // cannot tell: take the careful answer, which moves nothing
    }
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        return true;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(stream)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(stream);
    return found;
}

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
    return error == ELOOP || error == ENOENT || error == ENOTDIR || error == EXDEV
               ? kFolderChanged
               : errnoDescription(error);
}

// The folders of the run, opened beneath its folder as the steps come to them. Steps of one
// folder come together, so one open folder at a time does.
class Folders {
public:
    explicit Folders(const std::string& root)
        : m_root(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          m_rootError(m_root.valid() ? 0 : errno) {}

    // The folder's descriptor, or -1 with `error` set.
    int open(const std::string& folder, int& error) {
        if (!m_root.valid()) {
            error = m_rootError;
            return -1;
        }
        if (!m_opened || folder != m_folder) {
            m_folder = folder;
            m_opened = true;
            m_fd.reset(detail::openFolderBeneath(m_root.get(), folder));
            m_error = m_fd.valid() ? 0 : errno;
        }
        error = m_error;
        return m_fd.valid() ? m_fd.get() : -1;
    }

private:
    UniqueFd m_root;
    int m_rootError;
    std::string m_folder;
    bool m_opened = false;
    UniqueFd m_fd;
    int m_error = 0;
};

// Names as a dry run has moved them so far, over the folder as it is.
class Overlay {
public:
    Entry lookUp(int dir, const std::string& folder, const std::string& name) const {
        const auto found = m_entries.find(key(folder, name));
        return found != m_entries.end() ? found->second : l2h::lookUp(dir, name);
    }
    void moved(const std::string& folder, const std::string& from, const std::string& to,
               const Entry& file) {
        m_entries[key(folder, from)] = Entry{};
        m_entries[key(folder, to)] = file;
    }

private:
    static std::string key(const std::string& folder, const std::string& name) {
        std::string k = folder;
        k += '\0'; // neither part can hold NUL
        k += name;
        return k;
    }
    std::unordered_map<std::string, Entry> m_entries;
};

// What to do with one step, seen from the folder as it is now (or as the dry run has it).
struct Decision {
    UndoOutcome outcome = UndoOutcome::MoveBack;
    int code = 0;
    std::string reason;
    bool sameFileOtherCase = false;
    Entry file;
};

Decision decide(int dir, const IntentRecord& intent, const Overlay* overlay) {
    const auto look = [&](const std::string& name) {
        return overlay != nullptr ? overlay->lookUp(dir, intent.folder, name) : lookUp(dir, name);
    };
    const Entry atNew = look(intent.newName);
    const Entry atOld = look(intent.oldName);
    Decision d;
    if (atNew.is(intent)) {
        d.file = atNew;
        if (atOld.is(intent)) {
            // Both names reach this file: a case-insensitive folder that spells it the new way
            // (move it back through a temporary name), or it is under its old name already.
            if (!listsExactly(dir, intent.oldName)) {
                d.sameFileOtherCase = true;
            } else {
                d.outcome = UndoOutcome::AlreadyBack;
            }
        } else if (atOld.exists) {
            d.outcome = UndoOutcome::Fails;
            d.code = EEXIST;
            d.reason = kOldNameTaken;
        }
        return d;
    }
    if (atOld.is(intent)) {
        d.outcome = UndoOutcome::AlreadyBack;
        return d;
    }
    d.outcome = UndoOutcome::Fails;
    d.code = atNew.exists ? ESTALE : ENOENT;
    d.reason = atNew.exists ? kNotTheFile : kNoLongerThere;
    return d;
}

} // namespace

bool wasUndone(const RunSummary& run, const std::vector<RunSummary>& runs) {
    return std::any_of(runs.begin(), runs.end(), [&run](const RunSummary& other) {
        return other.kind == RunKind::Undo && other.endedCleanly && other.undoes == run.id;
    });
}

std::size_t filesToUndo(const RunSummary& run) {
    return run.intents - std::min(run.intents, run.failed);
}

std::optional<RunSummary> runToUndo(const fs::path& journalFolder) {
    const std::vector<RunSummary> runs = listRuns(journalFolder);
    for (const RunSummary& run : runs) {
        // A run that renamed nothing left nothing to take back: the one before it is "the
        // last rename".
        if (run.kind == RunKind::Rename && filesToUndo(run) > 0 && !wasUndone(run, runs)) {
            return run;
        }
    }
    return std::nullopt;
}

std::optional<RunSummary> runToUndo() {
    return runToUndo(defaultJournalFolder());
}

UndoReport undoRun(std::string_view runId, const UndoOptions& options) {
    const fs::path journalFolder =
        options.journalFolder.empty() ? defaultJournalFolder() : options.journalFolder;
    const JournalContents contents = readRun(journalFolder, runId);
    if (contents.records.empty()) {
        throw FileError::fromErrno(EINVAL, journalFolder / std::string(runId));
    }
    const auto& header = std::get<HeaderRecord>(contents.records.front());
    if (header.kind != RunKind::Rename) {
        throw FileError::fromErrno(EINVAL, journalFolder / std::string(runId));
    }
    std::vector<UndoStep> steps = renamesToUndo(contents);
    std::reverse(steps.begin(), steps.end());

    UndoReport report;
    report.runId = runId;
    report.folder = header.folder;
    std::optional<JournalWriter> journal;
    if (!options.dryRun) {
        // Nothing moves back without a journal of its own: an undo stopped halfway must be
        // as recoverable as the run was. Even an undo that finds every file back is written,
        // so that the run counts as undone.
        journal.emplace(journalFolder, RunStart{RunKind::Undo, header.folder, "undo", runId});
        report.undoRunId = journal->runId();
    }

    Folders folders(header.folder);
    Overlay overlay;
    using Clock = std::chrono::steady_clock;
    constexpr auto kProgressEvery = std::chrono::milliseconds(50);
    auto nextProgress = Clock::now() + kProgressEvery;
    report.steps.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (options.progress && (i & 63) == 0 && Clock::now() >= nextProgress) {
            if (!options.progress(i, steps.size())) {
                report.stopped = true;
                break;
            }
            nextProgress = Clock::now() + kProgressEvery;
        }
        const IntentRecord& intent = steps[i].intent;
        UndoStepResult& result = report.steps.emplace_back();
        result.from = joined(header.folder, intent.folder, intent.newName);
        result.to = joined(header.folder, intent.folder, intent.oldName);
        const auto fail = [&](int code, std::string reason) {
            result.outcome = UndoOutcome::Fails;
            result.code = code;
            result.reason = std::move(reason);
            report.failures.push_back({result.from, result.to, code, result.reason});
        };
        if (steps[i].outcome == RenameOutcome::Failed) {
            result.outcome = UndoOutcome::NotRenamed;
            continue;
        }
        if (!isJournalName(intent.newName) || !isJournalName(intent.oldName)) {
            fail(EINVAL, kInvalidName); // the reader lets none through; never trust it blindly
            continue;
        }
        int folderError = 0;
        const int dir = folders.open(intent.folder, folderError);
        if (dir < 0) {
            fail(folderError, folderFailure(folderError));
            continue;
        }
        const Decision decision = decide(dir, intent, options.dryRun ? &overlay : nullptr);
        if (decision.outcome == UndoOutcome::AlreadyBack) {
            result.outcome = UndoOutcome::AlreadyBack;
            ++report.alreadyBack;
            continue;
        }
        if (decision.outcome == UndoOutcome::Fails) {
            fail(decision.code, decision.reason);
            continue;
        }
        result.outcome = UndoOutcome::MoveBack;
        if (options.dryRun) {
            overlay.moved(intent.folder, intent.newName, intent.oldName, decision.file);
            ++report.restored;
            continue;
        }
        const JournalAppend recorded =
            journal->intent(intent.folder, intent.newName, intent.oldName, intent.before.device,
                            intent.before.inode);
        if (!recorded) {
            report.steps.pop_back();
            report.stopped = true;
            report.stopReason = "The undo journal could not be written, so the undo stopped: " +
                                journal->path().string() + ": " + errnoDescription(recorded.error);
            break;
        }
        const int error = detail::renameInFolder(
            dir, intent.newName.c_str(), intent.oldName.c_str(), decision.sameFileOtherCase);
        if (error == 0) {
            journal->done(recorded.sequence);
            ++report.restored;
        } else {
            journal->failed(recorded.sequence, error);
            fail(error, error == EEXIST ? kOldNameTaken : errnoDescription(error));
        }
    }
    if (journal) {
        const int error = journal->close();
        if (error != 0 && report.stopReason.empty()) {
            // Not cleanly ended, so the run still counts as not undone: a second undo finds
            // its files back and says so.
            report.stopReason = "the undo journal may be incomplete: " + journal->path().string() +
                                ": " + errnoDescription(error);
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

} // namespace l2h
