#include "core/files/move_run.h"

#include "core/files/file_identity.h"
#include "core/files/folder_model.h"
#include "core/files/folder_table.h"
#include "core/files/move.h"
#include "core/files/plan_prediction.h"
#include "core/system/file_error.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

namespace l2h {

namespace {

using detail::nameOf;

constexpr const char* kInvalidName = "Invalid file name";
constexpr const char* kFolderChanged = "The folder was moved or replaced since it was listed";
constexpr const char* kNotAFile = "No longer a regular file";
constexpr const char* kNotTheFile = "not the file that was renamed";

// The folder of `index` relative to the run's folder, without the trailing "/": what the
// journal records, so that an undo opens it beneath the run's folder and follows no link.
// Empty when the folder is not beneath it (a listing made from loose paths).
std::optional<std::string> relativeFolder(detail::FolderTable& folders, std::uint32_t index,
                                          const std::string& root) {
    const std::string& path = folders.path(index);
    if (path.compare(0, root.size(), root) != 0) {
        return std::nullopt;
    }
    std::string relative = path.substr(root.size());
    while (!relative.empty() && relative.back() == '/') {
        relative.pop_back();
    }
    return relative;
}

// What the run keeps of each folder it moves files in.
struct FolderState {
    enum class Check : std::uint8_t { NotYet, InPlace, Changed };
    Check check = Check::NotYet;
    bool stableInodes = true;
    bool vouched = true;
    detail::FolderMover mover;
};

// One pair's moves, journaled step by step.
class PairRun {
public:
    PairRun(JournalWriter* journal, const std::string& folder, int dir, detail::FolderMover& mover,
            bool vouched, bool stableInodes)
        : m_journal(journal), m_folder(folder), m_dir(dir), m_mover(mover), m_vouched(vouched),
          m_stableInodes(stableInodes) {}

    // Moves `from` to `to`, journaled; `before` is the file's identity now. 0 or an errno;
    // kJournalStop when the intent could not be written (nothing was moved).
    int step(const std::string& from, const std::string& to, const FileIdentity& before) {
        std::uint64_t intent = 0;
        if (m_journal != nullptr) {
            const JournalAppend recorded = m_journal->intent(m_folder, from, to, before);
            if (!recorded) {
                journalError = recorded.error;
                return kJournalStop;
            }
            intent = recorded.sequence;
        }
        int error = m_mover.move(m_dir, from.c_str(), to.c_str());
        FileIdentity after = before;
        bool regular = false;
        if (error == 0) {
            // A file system that keeps inode numbers keeps them, the size and the time across a
            // rename: only elsewhere is the file asked again (a new link, a new spelling).
            if (!m_stableInodes && !detail::identityOf(m_dir, to.c_str(), after, regular)) {
                after = before;
            }
        } else if (!detail::stillThere(m_dir, from.c_str()) ||
                   (!m_vouched && !detail::isListed(m_dir, from))) {
            // Failed, yet gone from its name: moved after all, or lost by the file system.
            if (detail::identityOf(m_dir, to.c_str(), after, regular) && regular &&
                after.size == before.size) {
                error = 0;
            } else {
                lost = true;
            }
        }
        if (m_journal != nullptr) {
            // The move is made: a record that fails now is the journal's loss, reported by its
            // close; the next intent stops the run.
            if (error == 0) {
                m_journal->done(intent, after);
            } else {
                m_journal->failed(intent, error);
            }
        }
        last = after;
        return error;
    }

    static constexpr int kJournalStop = -1;
    int journalError = 0;
    bool lost = false;
    FileIdentity last;

private:
    JournalWriter* m_journal;
    const std::string& m_folder;
    int m_dir;
    detail::FolderMover& m_mover;
    bool m_vouched;
    bool m_stableInodes;
};

// The empty file a killed run reserved the name `pair.from` with, removed while it is still
// an empty regular file.
void removeReservation(detail::FolderTable& folders, const RenamePair& pair) {
    const int fd = folders.handle(pair.folder);
    const std::string name(nameOf(pair.from.native()));
    struct stat st {};
    if (fd >= 0 && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_size == 0) {
        ::unlinkat(fd, name.c_str(), 0);
    }
}

} // namespace

RenameReport executeRenames(const RenamePlan& plan, const ExecuteOptions& options) {
    RenameReport report;
    if (plan.stop != RenameStop::None || !plan.folders) {
        return report;
    }
    detail::FolderTable& folders = *plan.folders;
    static const std::string none;
    const std::string& root = folders.size() == 0 ? none : folders.path(0);
    using Clock = std::chrono::steady_clock;
    constexpr auto kProgressEvery = std::chrono::milliseconds(50);
    auto nextProgress = Clock::now() + kProgressEvery;
    std::vector<FolderState> states(folders.size());
    // Moves taken back: the names this run has moved a file into, each proved by its move.
    std::unordered_set<std::string> movedInto;
    const bool checking = !plan.checks.empty();
    const auto pairDone = [&](std::size_t pair) {
        const bool failed = !report.failures.empty() && report.failures.back().pair == pair;
        return options.pairDone(pair, failed ? &report.failures.back() : nullptr);
    };
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        report.pairsDone = i;
        if (options.pairDone && i > 0 && !pairDone(i - 1)) {
            report.stopped = true;
            return report;
        }
        // Every 50 ms, and once early, so that a cancel is heard in a run of any length.
        if (options.progress && (i & 63) == 0 && i > 0 &&
            (i == 64 || Clock::now() >= nextProgress)) {
            if (!options.progress(i, plan.pairs.size())) {
                report.stopped = true;
                return report;
            }
            nextProgress = Clock::now() + kProgressEvery;
        }
        const RenamePair& pair = plan.pairs[i];
        const auto fail = [&](int code, std::string description) {
            report.failures.push_back({pair.from, code, std::move(description), i});
        };
        if (pair.unchanged()) {
            ++report.renamed;
            continue;
        }
        switch (pair.outcome) {
        case PairOutcome::AlreadyThere:
            ++report.alreadyThere;
            if (pair.removeReservation) {
                removeReservation(folders, pair);
            }
            continue;
        case PairOutcome::Refused:
            fail(EINVAL, pair.reason.empty() ? kInvalidName : pair.reason);
            continue;
        case PairOutcome::NotTheFile:
        case PairOutcome::FileGone:
            if (checking) {
                // Never moved: another file, or none, holds the name the run gave.
                fail(pair.outcome == PairOutcome::NotTheFile ? ESTALE : ENOENT, pair.reason);
                continue;
            }
            break;
        default:
            break;
        }
        if (pair.to.native().size() >= PATH_MAX && pair.from.native().size() < PATH_MAX) {
            // Reachable through the handle, but by no path afterwards: not made.
            fail(ENAMETOOLONG, errnoDescription(ENAMETOOLONG));
            continue;
        }
        FolderState& state = states[pair.folder];
        if (state.check == FolderState::Check::NotYet) {
            state.check = folders.verify(pair.folder) == 0 ? FolderState::Check::InPlace
                                                           : FolderState::Check::Changed;
            const int fd = folders.handle(pair.folder);
            const detail::FileSystem fileSystem =
                fd >= 0 ? detail::fileSystemOf(fd) : detail::FileSystem{};
            state.stableInodes = fd >= 0 && fileSystem.stableInodes;
            state.vouched = fd >= 0 && fileSystem.vouched;
        }
        if (state.check == FolderState::Check::Changed) {
            fail(ESTALE, kFolderChanged);
            continue;
        }
        const int fd = folders.handle(pair.folder);
        if (fd < 0) {
            const int error = errno;
            fail(error, error == ESTALE ? kFolderChanged : errnoDescription(error));
            continue;
        }
        const std::string fromName(nameOf(pair.from.native()));
        const std::string toName(nameOf(pair.to.native()));
        FileIdentity before;
        bool regular = false;
        if (!detail::identityOf(fd, fromName.c_str(), before, regular)) {
            fail(errno, errnoDescription(errno));
            continue;
        }
        if (!regular) {
            fail(ESTALE, kNotAFile);
            continue;
        }
        const std::optional<std::string> folder = relativeFolder(folders, pair.folder, root);
        std::string movedKey;
        if (checking) {
            movedKey = (folder ? *folder : std::string()) + '\0' + fromName;
            if (movedInto.count(movedKey) == 0 &&
                !detail::isSameFile(plan.checks[i].present, before, state.stableInodes)) {
                fail(ESTALE, kNotTheFile);
                continue;
            }
        }
        if (options.journal != nullptr && !folder) {
            report.stopped = true;
            report.stopReason = "The undo journal could not be written, so the " + options.what +
                                " stopped: " + pair.from.native() +
                                " is not inside the run's folder";
            return report;
        }
        static const std::string noFolder;
        PairRun run(options.journal, folder ? *folder : noFolder, fd, state.mover, state.vouched,
                    state.stableInodes);
        int error = 0;
        if (pair.sameFileOtherCase) {
            // Both names reach this file: through a name of its own, each step journaled, so
            // that a kill between them leaves nothing the journal does not know.
            const std::string temporary = detail::temporaryName(fd);
            error = temporary.empty() ? EEXIST : run.step(fromName, temporary, before);
            if (error == 0) {
                error = run.step(temporary, toName, run.last);
                if (error != 0 && error != PairRun::kJournalStop && !run.lost) {
                    const int back = run.step(temporary, fromName, run.last);
                    if (back != 0) {
                        error = back; // the file stays under the temporary name, journaled
                    }
                }
            }
        } else {
            error = run.step(fromName, toName, before);
        }
        if (error == PairRun::kJournalStop) {
            report.stopped = true;
            report.stopReason = "The undo journal could not be written, so the " + options.what +
                                " stopped: " + options.journal->path().string() + ": " +
                                errnoDescription(run.journalError) +
                                ". Free some space, then undo what was done.";
            return report;
        }
        if (error == 0) {
            ++report.renamed;
            if (checking) {
                movedInto.insert((folder ? *folder : std::string()) + '\0' + toName);
            }
            continue;
        }
        fail(error, errnoDescription(error));
        if (run.lost) {
            report.stopped = true;
            report.stopReason = "The file system lost " + pair.from.native() +
                                ": its move failed and it is under neither name. The " +
                                options.what + " stopped there.";
            report.pairsDone = i + 1;
            return report;
        }
    }
    report.pairsDone = plan.pairs.size();
    if (options.pairDone && !plan.pairs.empty()) {
        pairDone(plan.pairs.size() - 1); // the last: nothing is left to stop
    }
    if (options.progress) {
        options.progress(plan.pairs.size(), plan.pairs.size());
    }
    return report;
}

} // namespace l2h
