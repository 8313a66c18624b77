// The run journal: what each rename run did, kept so that its renames can be undone even
// after a crash. One append-only file per run in the journal folder
// ($XDG_STATE_HOME/latin2hellas/journal/, folders made 0700, files 0600), named
// "YYYYMMDDTHHMMSS.uuuuuuZ-PID-N.l2hj" (UTC time to the microsecond, process id, a counter
// that makes it unique), so that name order is time order. The run's id is that name without
// ".l2hj". The bytes inside are described in journal_format.h.
//
// A run writes its header when the journal is made, an intent before each rename and a done
// or failed record after it, and an end record when it closes. An intent goes to the file in
// one write(2) before the call returns, so it is on the file once its append returned, even
// if the program is killed right after. An outcome (done, failed) is held and goes out in the
// same write(2) as the next record, or at the next flush or the close: that halves the system
// calls of a run, and a kill can only lose the outcome of the last rename, which an undo then
// checks on the disk as it does for any intent without an outcome. The file's data is flushed
// to the disk (fdatasync) at least every 100 ms while records come, and on close. A writer
// holds an exclusive flock(2) on its file for as long as it has it open, so that a reader
// tells a run still going from one that stopped (see RunSummary::live). The journal folder
// keeps the last kJournalRunsKept runs (see pruneJournalFolder).
//
// The folder and its files are outside input: what is read, and what is refused with a
// warning, is told in journal_folder.h.
#pragma once

#include "core/files/journal_folder.h"
#include "core/files/journal_format.h"
#include "core/system/file_descriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h {

inline constexpr std::size_t kJournalRunsKept = 50;
inline constexpr std::string_view kJournalExtension = ".l2hj";

// $XDG_STATE_HOME/latin2hellas/journal (empty when the user has no home folder).
std::filesystem::path defaultJournalFolder();

// What a run's header says about it.
struct RunStart {
    RunKind kind = RunKind::Rename;
    std::string_view folder;  // the run's folder, absolute, its exact bytes
    std::string_view options; // how the names were made, as a short text
    std::string_view undoes;  // an undo run: the id of the run it undoes
    // The run's folder when the run began: st_dev, st_ino and statfs f_type; 0 = unknown.
    std::uint64_t folderDevice = 0;
    std::uint64_t folderInode = 0;
    std::uint64_t fileSystem = 0;
    std::uint64_t moves = 0; // the moves the run is given (the files of a rename)
};

// What an append gives back: 0 or the errno value of the failure, and the record's sequence
// number (an intent's is what its done or failed record names).
struct JournalAppend {
    int error = 0;
    std::uint64_t sequence = 0;
    explicit operator bool() const { return error == 0; }
};

// Writes one run's journal. Not for use from several threads at once.
class JournalWriter {
public:
    // Makes the missing folders, a new journal file and its header, takes the file's lock,
    // and flushes both file and folder to the disk; then drops the oldest runs beyond
    // kJournalRunsKept. Throws FileError (errno and its text; the path is the folder or file
    // concerned) when any of that fails; EINVAL when `start` breaks the header's rules;
    // EACCES when the folder is one a reader would refuse (the description says why).
    // Nothing is left behind then.
    explicit JournalWriter(const RunStart& start); // in defaultJournalFolder()
    JournalWriter(const std::filesystem::path& journalFolder, const RunStart& start);
    // Flushes what was written and closes the file, without an end record: a run that ends
    // without close() did not end cleanly.
    ~JournalWriter();
    JournalWriter(JournalWriter&&) noexcept = default;
    JournalWriter& operator=(JournalWriter&&) noexcept = default;
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Records that `oldName` in `folder` (relative to the run's folder, empty for the run's
    // folder itself) is about to become `newName`; `before` is the file as it is now. Call
    // it before the move, and move only when it succeeded. EINVAL for a name or folder the
    // format cannot hold (see isJournalName, isJournalRelativeFolder); EFBIG when the file
    // would grow past kMaxJournalFileSize (nothing is written then, and close still works).
    JournalAppend intent(std::string_view folder, std::string_view oldName,
                         std::string_view newName, const FileIdentity& before);
    // The same intent held instead of written: it goes out with the next write, or with
    // writeHeldRecords(), which must have returned 0 before its move is made. A run writes the
    // intents of many moves in one write(2) so; an intent whose move never came (the run was
    // killed or stopped first) is one whose outcome undo looks for on the disk.
    JournalAppend holdIntent(std::string_view folder, std::string_view oldName,
                             std::string_view newName, const FileIdentity& before);
    // Writes every held record in one write(2). 0 or the errno value of the failure (then
    // none of them is on the file).
    int writeHeldRecords();

    // The move of intent `intentSequence` happened and the file is now `after`; or it
    // happened but the file could not be looked at after it; or it failed with `errnoValue`.
    JournalAppend done(std::uint64_t intentSequence, const FileIdentity& after);
    JournalAppend done(std::uint64_t intentSequence);
    JournalAppend failed(std::uint64_t intentSequence, int errnoValue);

    // Until every caller gives the size and time: an intent that knows only device and inode.
    JournalAppend intent(std::string_view folder, std::string_view oldName,
                         std::string_view newName, std::uint64_t device, std::uint64_t inode) {
        return intent(folder, oldName, newName, FileIdentity{device, inode, 0, 0});
    }

    // Writes the end record (`complete`: the run looked at every move it was given; false
    // when it was cancelled or stopped early), flushes and closes the file, which lets its
    // lock go, then drops the oldest runs beyond kJournalRunsKept. Returns 0 or the errno
    // value of the first failure.
    int close(bool complete = true);

    // Once a write or flush failed, the file holds only the records before the failed one
    // (a partly written record is cut off again where possible) and every later call returns
    // this error without writing. 0 while all is well.
    int error() const { return m_error; }
    const std::string& runId() const { return m_runId; }
    const std::filesystem::path& path() const { return m_path; }

private:
    JournalAppend settle(std::uint64_t intentSequence, const JournalRecord& record);
    bool fits(std::size_t bytes) const;
    JournalAppend write();
    int writeHeld();
    void flushIfDue();

    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    std::string m_runId;
    UniqueFd m_folderFd;
    UniqueFd m_file;
    std::string m_record; // reused for every record, so an append allocates nothing
    std::string m_held;   // outcomes not yet written: they go out with the next write
    std::uint64_t m_nextSequence = 0;
    std::uint64_t m_size = 0; // bytes of whole records on the file
    // The intents written that have no outcome yet: an outcome the reader would refuse is
    // never written.
    PendingIntents m_pending;
    // The records of each kind written or held: the end record says them.
    std::uint64_t m_intentCount = 0;
    std::uint64_t m_doneCount = 0;
    std::uint64_t m_failedCount = 0;
    std::chrono::steady_clock::time_point m_lastFlush;
    int m_error = 0;
};

// One run as the journal folder lists it.
struct RunSummary {
    std::string id;
    std::filesystem::path path;
    std::int64_t timeMicros = 0;
    RunKind kind = RunKind::Rename;
    std::string folder;
    std::string options;
    std::string undoes;
    std::uint64_t folderDevice = 0; // the header's; 0 in a version 1 file, as the two below
    std::uint64_t folderInode = 0;
    std::uint64_t fileSystem = 0;
    std::uint64_t moves = 0; // the header's: 0 when it did not say
    std::size_t intents = 0;
    std::size_t done = 0;
    std::size_t failed = 0;
    bool endedCleanly = false;
    bool complete = false;          // ended cleanly, having looked at every move it was given
    std::int64_t endTimeMicros = 0; // the end record's time, when it ended cleanly
    bool live = false;              // its writer still has the file open: the run goes on
    JournalStop stop = JournalStop::EndOfFile; // Torn or Corrupt: the records after were lost
};

// Warnings go to `warnings` when it is given: one text per folder or file refused, saying
// why and how to fix it (see journal_folder.h). Without it they are dropped.
using JournalWarnings = std::vector<std::string>;

// The runs in the folder, newest first (by id, that is by start). A missing folder has none;
// a refused folder has none and a warning; a refused file is left out with a warning; a file
// without a readable header (cut before its header was whole) is left out. Each file is read
// from start to end without keeping its records. Throws FileError when the folder exists but
// cannot be read.
std::vector<RunSummary> listRuns(const std::filesystem::path& journalFolder,
                                 JournalWarnings* warnings);
std::vector<RunSummary> listRuns(const std::filesystem::path& journalFolder);
std::vector<RunSummary> listRuns(); // in defaultJournalFolder()

// One run's records in order, up to the first torn or corrupt one. Throws FileError when
// the file cannot be read (ENOENT for an unknown run, EINVAL for something that is no id,
// EACCES for a refused folder or file, the refusal its description and also a warning).
JournalContents readRun(const std::filesystem::path& journalFolder, std::string_view runId,
                        JournalWarnings* warnings);
JournalContents readRun(const std::filesystem::path& journalFolder, std::string_view runId);
// readRun without keeping the records: each goes to `sink` as it is read, so that a run of
// millions of moves is never held whole. Returns why reading stopped; throws as readRun.
JournalStop readRunRecords(const std::filesystem::path& journalFolder, std::string_view runId,
                           JournalWarnings* warnings, const JournalParser::Sink& sink);
// The same for one file, whose folder is the caller's to have checked.
JournalContents readJournalFile(const std::filesystem::path& file,
                                JournalWarnings* warnings = nullptr);

// Whether the run of this journal file is still going: its writer holds the file's lock.
bool isRunLive(const std::filesystem::path& journalFile);

// Whether `run` was undone: an undo run of it ended cleanly and complete. An undo that
// stopped, was cancelled or is still going leaves it to undo (again).
bool isUndone(const RunSummary& run, const std::vector<RunSummary>& runs);

// What became of one intent.
enum class RenameOutcome {
    Done,    // renamed: undo moves it back
    Failed,  // not renamed: nothing to undo
    Unknown, // the run stopped between intent and outcome: look on the disk
};

struct UndoStep {
    IntentRecord intent;
    RenameOutcome outcome = RenameOutcome::Unknown;
    int errorCode = 0; // when Failed
    std::optional<FileIdentity> after =
        std::nullopt; // when Done, and the run could tell the file after
};

// Every intent of the run with its outcome, in the order they were written; an undo walks
// them from the back, so that chains of renames unwind in reverse.
std::vector<UndoStep> renamesToUndo(const JournalContents& contents);

// Drops old runs from the folder, newest kept by the time they ended (a long run that began
// first but ended last is the newest): the newest `keep` rename runs stay, each with the undo
// runs of it, which go when it goes, so that what counts as undone stays as it was. An undo
// run whose run is not there counts as a run of its own. Never removed: `currentRunId`, a
// live run, an unfinished one (no end record) unless an undo of it ended cleanly and
// complete, an undo of a run that stays, and any file that is refused or holds no header.
// Nothing in a refused folder is touched. Errors are ignored: a file left over is only space.
void pruneJournalFolder(const std::filesystem::path& journalFolder, std::size_t keep,
                        std::string_view currentRunId);

// Whether `name` has the shape of a journal file's name (or, without the extension, of an id).
bool isJournalFileName(std::string_view name);
bool isRunId(std::string_view id);

} // namespace l2h
