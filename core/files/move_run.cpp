#include "core/files/move_run.h"

#include "core/files/file_identity.h"
#include "core/files/folder_model.h"
#include "core/files/folder_table.h"
#include "core/files/move.h"
#include "core/files/plan_prediction.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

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
    // Whether the listing's inode numbers name its files, proved on its first file.
    enum class Listed : std::uint8_t { NotYet, Yes, No };
    Listed listed = Listed::NotYet;
    bool entriesCarryInodes = false;
    bool stableInodes = true;
    bool renameSetsTime = false;
    bool vouched = true;
    detail::FolderMover mover;
};

// One pair's moves, journaled step by step.
class PairRun {
public:
    // `listed`: the identities given are the listing's, without size and time.
    PairRun(JournalWriter* journal, const std::string& folder, int dir, detail::FolderMover& mover,
            bool vouched, bool stableInodes, bool listed)
        : m_journal(journal), m_folder(folder), m_dir(dir), m_mover(mover), m_vouched(vouched),
          m_stableInodes(stableInodes), m_listed(listed) {}

    // Moves `from` to `to`, journaled; `before` is the file's identity now. 0 or an errno;
    // kJournalStop when the intent could not be written (nothing was moved).
    // `held`: its intent, written already with its batch.
    int step(const std::string& from, const std::string& to, const FileIdentity& before,
             std::optional<std::uint64_t> held = std::nullopt) {
        std::uint64_t intent = held.value_or(0);
        if (m_journal != nullptr && !held) {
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
                (m_listed ? after.device == before.device && after.inode == before.inode
                          : after.size == before.size)) {
                error = 0;
            } else if (!m_listed) {
                lost = true;
            } else {
                // A file known by its listing alone was gone before its move: a kernel file
                // system moves all or nothing, so its failure is only that (ENOENT).
                after = before;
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
    bool m_listed;
};

// What a killed move left under the name `pair.from` beside the file, now under `pair.to`
// again: removed while it is still only that (see detail::isLeftover).
void removeLeftover(detail::FolderTable& folders, const RenamePair& pair) {
    const int fd = folders.handle(pair.folder);
    const std::string name(nameOf(pair.from.native()));
    if (fd >= 0 && detail::isLeftover(fd, name, nameOf(pair.to.native()))) {
        ::unlinkat(fd, name.c_str(), 0);
    }
}

} // namespace

namespace {

// What the run will do with one pair, judged just before its batch's intents are written.
struct Prepared {
    enum class Kind : std::uint8_t { Renamed, AlreadyThere, Fails, Moves, JournalStop };
    Kind kind = Kind::Fails;
    int code = 0;
    std::string description;
    int fd = -1;
    std::string fromName;
    std::string toName;
    std::string folder;
    FileIdentity before;
    bool listed = false;                 // `before` is the listing's: device and inode alone
    std::optional<std::uint64_t> intent; // held for the batch's one write
};

// The intents of up to this many moves go to the journal in one write(2) before the first of
// them: each is on the file before its move, as one written alone would be.
constexpr std::size_t kBatch = 64;

class Run {
public:
    Run(const RenamePlan& plan, const ExecuteOptions& options)
        : m_plan(plan), m_options(options), m_folders(*plan.folders),
          m_root(m_folders.size() == 0 ? std::string() : m_folders.path(0)),
          m_states(m_folders.size()), m_checking(!plan.checks.empty()) {
        if (m_checking) {
            m_fromHashes.reserve(plan.pairs.size());
            for (const RenamePair& pair : plan.pairs) {
                m_fromHashes.push_back(std::hash<std::string_view>{}(pair.from.native()));
            }
            std::sort(m_fromHashes.begin(), m_fromHashes.end());
        }
    }

    RenameReport run();

private:
    Prepared prepare(std::size_t i);
    // Prepares the batch from `i`; false when its intents could not be written (nothing of
    // it is moved then).
    bool prepareBatch(std::size_t i);
    // Whether move `k` taken back may be judged with the batch's earlier moves not yet made
    // (the batch's `first` always is); notes its names when it may.
    bool joinsBatch(std::size_t k, bool first);
    // Carries out pair `i`; false when the run must stop there.
    bool carryOut(std::size_t i, Prepared& prepared);
    void fail(std::size_t i, int code, std::string description) {
        m_report.failures.push_back({m_plan.pairs[i].from, code, std::move(description), i});
    }
    void stopForJournal(int error) {
        m_report.stopped = true;
        m_report.stopReason = "The undo journal could not be written, so the " + m_options.what +
                              " stopped: " + m_options.journal->path().string() + ": " +
                              errnoDescription(error) +
                              ". Free some space, then undo what was done.";
    }

    const RenamePlan& m_plan;
    const ExecuteOptions& m_options;
    detail::FolderTable& m_folders;
    std::string m_root;
    std::vector<FolderState> m_states;
    bool m_checking;
    // Moves taken back: the paths this run has moved a file into that a later move may move
    // from, each proved by its move (views of the plan's paths, which outlive the run); and
    // the hashes of the paths moved from, which say which those may be, so that a run of a
    // million moves does not keep every path it moved into.
    std::unordered_set<std::string_view> m_movedInto;
    std::vector<std::size_t> m_fromHashes; // sorted
    // Moves taken back: the names the batch's moves take or free, each folder's folded as a
    // case-insensitive folder would.
    std::unordered_set<std::string> m_batchNames;
    std::vector<Prepared> m_batch;
    std::size_t m_batchStart = 0;
    RenameReport m_report;
};

Prepared Run::prepare(std::size_t i) {
    const RenamePair& pair = m_plan.pairs[i];
    Prepared p;
    const auto fails = [&p](int code, std::string description) {
        p.kind = Prepared::Kind::Fails;
        p.code = code;
        p.description = std::move(description);
        return std::move(p);
    };
    if (pair.unchanged()) {
        p.kind = Prepared::Kind::Renamed;
        return p;
    }
    switch (pair.outcome) {
    case PairOutcome::AlreadyThere:
        p.kind = Prepared::Kind::AlreadyThere;
        return p;
    case PairOutcome::Refused:
        return fails(EINVAL, pair.reason.empty() ? kInvalidName : pair.reason);
    case PairOutcome::NotTheFile:
    case PairOutcome::FileGone:
        if (m_checking) {
            // Never moved: another file, or none, holds the name the run gave.
            return fails(pair.outcome == PairOutcome::NotTheFile ? ESTALE : ENOENT, pair.reason);
        }
        break;
    default:
        break;
    }
    if (pair.to.native().size() >= PATH_MAX && pair.from.native().size() < PATH_MAX) {
        // Reachable through the handle, but by no path afterwards: not made.
        return fails(ENAMETOOLONG, errnoDescription(ENAMETOOLONG));
    }
    FolderState& state = m_states[pair.folder];
    if (state.check == FolderState::Check::NotYet) {
        state.check = m_folders.verify(pair.folder) == 0 ? FolderState::Check::InPlace
                                                         : FolderState::Check::Changed;
        const int fd = m_folders.handle(pair.folder);
        const detail::FileSystem fileSystem =
            fd >= 0 ? detail::fileSystemOf(fd) : detail::FileSystem{};
        state.stableInodes = fd >= 0 && fileSystem.stableInodes;
        state.entriesCarryInodes = state.stableInodes && !m_checking &&
                                   m_plan.listedInodes.size() == m_plan.pairs.size() &&
                                   m_folders.device(pair.folder) != 0 &&
                                   detail::entriesCarryInodes(fileSystem.type);
        state.renameSetsTime = fd >= 0 && fileSystem.renameSetsTime;
        state.vouched = fd >= 0 && fileSystem.vouched;
    }
    if (state.check == FolderState::Check::Changed) {
        return fails(ESTALE, kFolderChanged);
    }
    p.fd = m_folders.handle(pair.folder);
    if (p.fd < 0) {
        const int error = errno;
        return fails(error, error == ESTALE ? kFolderChanged : errnoDescription(error));
    }
    p.fromName = std::string(nameOf(pair.from.native()));
    p.toName = std::string(nameOf(pair.to.native()));
    bool regular = false;
    if (state.listed == FolderState::Listed::Yes && pair.outcome == PairOutcome::Rename &&
        m_plan.listedInodes[i] != 0) {
        // The file as its entry was listed, without a look at each file: one put in its place
        // since is another file, which an undo will not take back. The plan saw the entry a
        // regular file just now (anything else it foretold is looked at).
        p.before = FileIdentity{m_folders.device(pair.folder), m_plan.listedInodes[i], 0, 0};
        p.listed = true;
        regular = true;
    } else if (!detail::identityOf(p.fd, p.fromName.c_str(), p.before, regular)) {
        const int error = errno;
        return fails(error, errnoDescription(error));
    }
    if (!regular) {
        return fails(ESTALE, kNotAFile);
    }
    if (state.listed == FolderState::Listed::NotYet) {
        // The folder's first file proves that its entries name their files as a look does.
        state.listed = state.entriesCarryInodes &&
                               p.before.device == m_folders.device(pair.folder) &&
                               p.before.inode == m_plan.listedInodes[i]
                           ? FolderState::Listed::Yes
                           : FolderState::Listed::No;
    }
    const std::optional<std::string> folder = relativeFolder(m_folders, pair.folder, m_root);
    p.folder = folder ? *folder : std::string();
    if (m_checking &&
        !detail::isSameFile(m_plan.checks[i].present, p.before,
                            {state.stableInodes, state.renameSetsTime}) &&
        m_movedInto.count(pair.from.native()) == 0) {
        return fails(ESTALE, kNotTheFile);
    }
    if (m_options.journal != nullptr && !folder) {
        return fails(EXDEV, pair.from.native() + " is not inside the run's folder");
    }
    p.kind = Prepared::Kind::Moves;
    return p;
}

bool Run::prepareBatch(std::size_t i) {
    m_batch.clear();
    m_batchStart = i;
    const std::size_t size = std::min(kBatch, m_plan.pairs.size() - i);
    m_batchNames.clear();
    bool held = false;
    for (std::size_t k = i; k < i + size; ++k) {
        if (m_checking && !joinsBatch(k, k == i)) {
            break;
        }
        Prepared& p = m_batch.emplace_back(prepare(k));
        if (p.kind != Prepared::Kind::Moves || m_options.journal == nullptr) {
            continue;
        }
        const RenamePair& pair = m_plan.pairs[k];
        // A case change's first step is to its temporary name, which is known only then.
        if (pair.sameFileOtherCase) {
            continue;
        }
        const JournalAppend recorded =
            m_options.journal->holdIntent(p.folder, p.fromName, p.toName, p.before);
        if (!recorded) {
            p.kind = Prepared::Kind::JournalStop;
            p.code = recorded.error;
            break; // the pairs after wait for a batch of their own, which will not come
        }
        p.intent = recorded.sequence;
        held = true;
    }
    if (held) {
        if (const int error = m_options.journal->writeHeldRecords(); error != 0) {
            stopForJournal(error);
            return false;
        }
    }
    return true;
}

bool Run::joinsBatch(std::size_t k, bool first) {
    // An undo's moves may follow one another (a temporary name's two steps, a chain of
    // renames): a move is judged only once every move before it that takes or frees one of its
    // names was made, so such a move begins a batch of its own. So does every move where the
    // file system's renames are not taken on trust, or its inode numbers prove nothing.
    const RenamePair& pair = m_plan.pairs[k];
    const FolderState& state = m_states[pair.folder];
    if (!first && (state.check != FolderState::Check::InPlace || !state.stableInodes ||
                   !state.vouched || pair.sameFileOtherCase)) {
        return false;
    }
    const std::string folder = std::to_string(pair.folder) + '/';
    std::string from = folder + detail::foldedName(nameOf(pair.from.native()));
    std::string to = folder + detail::foldedName(nameOf(pair.to.native()));
    if (!first && (m_batchNames.count(from) != 0 || m_batchNames.count(to) != 0)) {
        return false;
    }
    m_batchNames.insert(std::move(from));
    m_batchNames.insert(std::move(to));
    return true;
}

bool Run::carryOut(std::size_t i, Prepared& p) {
    const RenamePair& pair = m_plan.pairs[i];
    switch (p.kind) {
    case Prepared::Kind::Renamed:
        ++m_report.renamed;
        return true;
    case Prepared::Kind::AlreadyThere:
        ++m_report.alreadyThere;
        if (pair.removeLeftover) {
            removeLeftover(m_folders, pair);
        }
        return true;
    case Prepared::Kind::Fails:
        fail(i, p.code, std::move(p.description));
        return true;
    case Prepared::Kind::JournalStop:
        stopForJournal(p.code);
        return false;
    case Prepared::Kind::Moves:
        break;
    }
    // The folder's descriptor again: past the open-file budget the batch's later folders may
    // have taken its place.
    p.fd = m_folders.handle(pair.folder);
    if (p.fd < 0) {
        const int error = errno;
        fail(i, error, error == ESTALE ? kFolderChanged : errnoDescription(error));
        return true;
    }
    FolderState& state = m_states[pair.folder];
    PairRun run(m_options.journal, p.folder, p.fd, state.mover, state.vouched, state.stableInodes,
                p.listed);
    int error = 0;
    if (pair.sameFileOtherCase) {
        // Both names reach this file: through a name of its own, each step journaled, so that
        // a kill between them leaves nothing the journal does not know.
        const std::string temporary = detail::temporaryName(p.fd);
        error = temporary.empty() ? EEXIST : run.step(p.fromName, temporary, p.before);
        if (error == 0) {
            error = run.step(temporary, p.toName, run.last);
            if (error != 0 && error != PairRun::kJournalStop && !run.lost) {
                const int back = run.step(temporary, p.fromName, run.last);
                if (back != 0) {
                    error = back; // the file stays under the temporary name, journaled
                }
            }
        }
    } else {
        error = run.step(p.fromName, p.toName, p.before, p.intent);
    }
    if (error == PairRun::kJournalStop) {
        stopForJournal(run.journalError);
        return false;
    }
    if (error == 0) {
        ++m_report.renamed;
        if (m_checking && std::binary_search(m_fromHashes.begin(), m_fromHashes.end(),
                                             std::hash<std::string_view>{}(pair.to.native()))) {
            m_movedInto.insert(pair.to.native());
        }
        return true;
    }
    fail(i, error, errnoDescription(error));
    if (run.lost) {
        m_report.stopped = true;
        m_report.stopReason = "The file system lost " + pair.from.native() +
                              ": its move failed and it is under neither name. The " +
                              m_options.what + " stopped there.";
        m_report.pairsDone = i + 1;
        return false;
    }
    return true;
}

RenameReport Run::run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kProgressEvery = std::chrono::milliseconds(50);
    auto nextProgress = Clock::now() + kProgressEvery;
    const std::size_t total = m_plan.pairs.size();
    const auto pairDone = [&](std::size_t pair) {
        const bool failed = !m_report.failures.empty() && m_report.failures.back().pair == pair;
        return m_options.pairDone(pair, failed ? &m_report.failures.back() : nullptr);
    };
    for (std::size_t i = 0; i < total; ++i) {
        m_report.pairsDone = i;
        if (m_options.pairDone && i > 0 && !pairDone(i - 1)) {
            m_report.stopped = true;
            return std::move(m_report);
        }
        // Every 50 ms, and once early, so that a cancel is heard in a run of any length.
        if (m_options.progress && (i & 63) == 0 && i > 0 &&
            (i == 64 || Clock::now() >= nextProgress)) {
            if (!m_options.progress(i, total)) {
                m_report.stopped = true;
                return std::move(m_report);
            }
            nextProgress = Clock::now() + kProgressEvery;
        }
        if (i == m_batchStart + m_batch.size() && !prepareBatch(i)) {
            return std::move(m_report);
        }
        if (!carryOut(i, m_batch[i - m_batchStart])) {
            return std::move(m_report);
        }
    }
    m_report.pairsDone = total;
    if (m_options.pairDone && total > 0) {
        pairDone(total - 1); // the last: nothing is left to stop
    }
    if (m_options.progress) {
        m_options.progress(total, total);
    }
    return std::move(m_report);
}

} // namespace

RenameReport executeRenames(const RenamePlan& plan, const ExecuteOptions& options) {
    if (plan.stop != RenameStop::None || !plan.folders) {
        return {};
    }
    Run run(plan, options);
    return run.run();
}

} // namespace l2h
