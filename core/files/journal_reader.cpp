/*
 * Reads run journals back from disk, one run at a time or as a list of summaries. For a named run,
 * the journal folder is opened first and the file through that folder's descriptor. stream() then
 * feeds its bytes to a JournalParser, whose records go to the caller's sink or into a
 * JournalContents. Listing first tries a short cut through the file's two ends and falls back to
 * the same stream() when that does not settle it. Damage inside a journal comes back as a
 * JournalStop, while a file or folder that cannot be read is a FileError, or a warning when the
 * list skips one file.
 */
#include "core/files/journal.h"

#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

namespace fs = std::filesystem;

namespace {

// The largest record, 8 + 1048576 bytes, spans at least 17 pieces; the parser carries the
// unfinished part from one to the next.
constexpr std::size_t kReadPiece = 64 * 1024;

// An empty text means there was nothing to report, so callers pass a refusal on without testing
// it; a null list drops the warning.
void warn(JournalWarnings* warnings, const std::string& text) {
    if (warnings != nullptr && !text.empty()) {
        warnings->push_back(text);
    }
}

// Whether a writer holds the file's lock. The shared lock taken to find out is let go at
// once, so that a reader never holds up a writer.
bool isLocked(int fd) {
    // LOCK_NB makes this a question and not a wait: a shared lock is denied while another
    // descriptor holds the exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    // Any other flock error counts as not locked.
    return errno == EWOULDBLOCK;
}

// Reads `fd` from the start in pieces into `parser`, until the end or until parsing stops:
// after a bad record nothing more is read.
JournalStop stream(int fd, const fs::path& path, JournalParser& parser,
                   const JournalParser::Sink& sink) {
    // Reading starts at the descriptor's current offset, so whoever used `fd` before must have
    // left it at 0.
    std::vector<char> piece(kReadPiece);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError::fromErrno(path);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(got);
        // The size is tested after the piece is fed, so records in the piece that crosses the
        // limit still reach the sink.
        if (!parser.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)), sink) ||
            total > kMaxJournalFileSize) {
            break; // what grew past the size a run writes is not a run's
        }
    }
    // Also right after an early break: the parser remembers a bad head or record, and otherwise
    // tells whether the bytes it got ended inside one.
    return parser.finish();
}

// The folder's descriptor for reading, or none: missing (`refusal` empty) or refused (with
// the warning, also in `refusal`). Throws FileError when it cannot be read.
UniqueFd folderToRead(const fs::path& journalFolder, JournalWarnings* warnings,
                      std::string& refusal) {
    UniqueFd dir = detail::openJournalFolder(journalFolder, refusal);
    warn(warnings, refusal);
    return dir;
}

// With a sink the records go there and `records` stays empty, so endedCleanly() on the result
// means something only when `sink` is null.
JournalContents readOpenFile(int fd, const fs::path& file, const JournalParser::Sink* sink) {
    JournalContents contents;
    JournalParser parser;
    const JournalParser::Sink keep = [&contents](JournalRecord&& record) {
        contents.records.push_back(std::move(record));
    };
    contents.stop = stream(fd, file, parser, sink != nullptr ? *sink : keep);
    contents.validBytes = parser.validBytes();
    contents.version = parser.version();
    return contents;
}

JournalContents readFileOf(int folderFd, const std::string& name, const fs::path& file,
                           JournalWarnings* warnings, const JournalParser::Sink* sink = nullptr) {
    std::string refusal;
    struct stat info {};
    const UniqueFd fd = detail::openJournalFile(folderFd, name, file, refusal, info);
    if (!fd.valid()) {
        warn(warnings, refusal);
        // An empty refusal means the file is not there; otherwise its text travels in the error as
        // well as in the warnings.
        throw refusal.empty() ? FileError::fromErrno(ENOENT, file)
                              : FileError(EACCES, refusal, file);
    }
    return readOpenFile(fd.get(), file, sink);
}

JournalContents readRunWith(const fs::path& journalFolder, std::string_view runId,
                            JournalWarnings* warnings, const JournalParser::Sink* sink) {
    // The id becomes part of a file name, so it is checked before any path is built from it or
    // anything is opened.
    if (!isRunId(runId)) {
        throw FileError::fromErrno(EINVAL, journalFolder);
    }
    const std::string name = std::string(runId) + std::string(kJournalExtension);
    const fs::path file = journalFolder / name;
    std::string refusal;
    const UniqueFd folder = folderToRead(journalFolder, warnings, refusal);
    if (!folder.valid()) {
        throw refusal.empty() ? FileError::fromErrno(ENOENT, file)
                              : FileError(EACCES, refusal, journalFolder);
    }
    return readFileOf(folder.get(), name, file, warnings, sink);
}

} // namespace

// Takes a journal by its path, wherever it lies: the parent is opened as a folder and the last
// path component looked up in it. A bare name such as "a" has no parent, so "." stands in.
JournalContents readJournalFile(const fs::path& file, JournalWarnings* warnings) {
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        throw FileError::fromErrno(file);
    }
    return readFileOf(folder.get(), file.filename().native(), file, warnings);
}

JournalContents readRun(const fs::path& journalFolder, std::string_view runId,
                        JournalWarnings* warnings) {
    return readRunWith(journalFolder, runId, warnings, nullptr);
}

// Records reach `sink` in file order while the file is being read, before the stop is known. If
// reading then throws, the sink has already had the earlier ones.
JournalStop readRunRecords(const fs::path& journalFolder, std::string_view runId,
                           JournalWarnings* warnings, const JournalParser::Sink& sink) {
    return readRunWith(journalFolder, runId, warnings, &sink).stop;
}

JournalContents readRun(const fs::path& journalFolder, std::string_view runId) {
    return readRun(journalFolder, runId, nullptr);
}

// A snapshot: the lock may be taken or let go right after. A file that cannot be opened or is not
// a regular one counts as not live.
bool isRunLive(const fs::path& journalFile) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOFOLLOW refuses a
    // symbolic link as the last component.
    const UniqueFd fd(::open(journalFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    return fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           isLocked(fd.get());
}

namespace {

// The summary of a closed version 2 journal from its first record and its end record alone.
// False when the file does not end so (a run that stopped, a version 1 file): it is read whole.
template <typename TakeHeader>
bool summaryFromEnds(int fd, const struct stat& info, RunSummary& run, TakeHeader takeHeader) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // An end record takes 8 + 9 + 8 + 1 + 24 = 50 bytes, so a file under 58 cannot hold the head
    // and one. This also keeps the subtraction below from wrapping.
    if (size < kJournalHeadSize + kEndRecordSize) {
        return false;
    }
    std::string tail(kEndRecordSize, '\0');
    // pread leaves the file offset alone. When this function returns false, stream() reads the
    // same descriptor and needs it still at the start.
    if (::pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - kEndRecordSize)) !=
        static_cast<ssize_t>(tail.size())) {
        return false;
    }
    const std::optional<EndRecord> end = endRecordOf(tail);
    if (!end || !end->hasCounts) {
        return false;
    }
    JournalParser parser;
    std::array<char, 4096> piece{};
    // The header may be longer than one piece: with a record of 10000 bytes it is whole after the
    // third, at 12288. Later records in the same piece are passed over.
    for (off_t at = 0; static_cast<std::uint64_t>(at) < size;) {
        const ssize_t got = ::pread(fd, piece.data(), piece.size(), at);
        // An error, or a file that has shrunk since its size was taken, leaves the decision to the
        // whole read.
        if (got <= 0) {
            return false;
        }
        at += got;
        bool header = false;
        parser.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)),
                    [&](JournalRecord&& record) {
                        if (const auto* h = std::get_if<HeaderRecord>(&record)) {
                            takeHeader(*h);
                            header = true;
                        }
                    });
        if (header || parser.version() == 1) {
            break;
        }
        // Between pieces finish() may well say Torn, because the header is still arriving; these
        // two answers are final.
        if (parser.finish() == JournalStop::Corrupt ||
            parser.finish() == JournalStop::UnknownFormat) {
            return true; // no header to show: left out, as a whole read would
        }
    }
    if (parser.version() != 2) {
        return false;
    }
    // Set only once true is certain: the whole read adds to these counts one by one, so a false
    // return must leave them untouched. A header already taken does no harm, since it is simply
    // assigned again.
    run.intents = end->intents;
    run.done = end->done;
    run.failed = end->failed;
    run.endedCleanly = true;
    run.complete = end->complete;
    run.endTimeMicros = end->timeMicros;
    run.stop = JournalStop::EndOfFile;
    return true;
}

} // namespace

std::vector<RunSummary> listRuns(const fs::path& journalFolder, JournalWarnings* warnings) {
    std::vector<RunSummary> runs;
    std::string folderRefusal;
    const UniqueFd folder = folderToRead(journalFolder, warnings, folderRefusal);
    if (!folder.valid()) {
        return runs;
    }
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate; `folder` is still needed to open the files.
    const int listFd = ::dup(folder.get());
    DIR* const listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (listing == nullptr) {
        // Saved before close(), which may change errno.
        const int failure = errno;
        if (listFd >= 0) {
            ::close(listFd);
        }
        throw FileError::fromErrno(failure, journalFolder);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        if (isJournalFileName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    const int listError = errno;
    ::closedir(listing);
    if (listError != 0) {
        throw FileError::fromErrno(listError, journalFolder);
    }

    for (const std::string& name : names) {
        const fs::path file = journalFolder / name;
        std::string refusal;
        struct stat info {};
        const UniqueFd fd = detail::openJournalFile(folder.get(), name, file, refusal, info);
        if (!fd.valid()) {
            warn(warnings, refusal);
            continue;
        }
        RunSummary run;
        // Asked before the records are read. The other way round, a run that finished in between
        // could show as neither live nor ended, just like one that was interrupted.
        run.live = isLocked(fd.get());
        bool hasHeader = false;
        const auto takeHeader = [&](const HeaderRecord& header) {
            hasHeader = true;
            run.timeMicros = header.timeMicros;
            run.kind = header.kind;
            run.folder = header.folder;
            run.options = header.options;
            run.undoes = header.undoes;
            run.folderDevice = header.folderDevice;
            run.folderInode = header.folderInode;
            run.fileSystem = header.fileSystem;
            run.moves = header.moves;
        };
        // A journal that was closed says its counts in its end record: its head and tail
        // are all a list needs, however long the run was.
        if (summaryFromEnds(fd.get(), info, run, takeHeader)) {
            // True without a header means the file holds no run to show; it is skipped without a
            // second read.
            if (hasHeader) {
                run.id = name.substr(0, name.size() - kJournalExtension.size());
                run.path = file;
                runs.push_back(std::move(run));
            }
            continue;
        }
        JournalParser parser;
        try {
            run.stop = stream(fd.get(), file, parser, [&](JournalRecord&& record) {
                if (const auto* header = std::get_if<HeaderRecord>(&record)) {
                    takeHeader(*header);
                } else if (std::holds_alternative<IntentRecord>(record)) {
                    ++run.intents;
                } else if (std::holds_alternative<DoneRecord>(record)) {
                    ++run.done;
                } else if (std::holds_alternative<FailedRecord>(record)) {
                    ++run.failed;
                } else if (const auto* end = std::get_if<EndRecord>(&record)) {
                    run.endedCleanly = true;
                    run.complete = end->complete;
                    run.endTimeMicros = end->timeMicros;
                }
            });
        } catch (const FileError& error) {
            // One unreadable file costs only its own entry; the half-filled summary is dropped and
            // the list goes on.
            warn(warnings, "The undo journal file '" + file.string() +
                               "' could not be read: " + error.description() + ".");
            continue;
        }
        if (!hasHeader) {
            continue; // cut before its header was whole: no run to show
        }
        run.id = name.substr(0, name.size() - kJournalExtension.size());
        run.path = file;
        runs.push_back(std::move(run));
    }
    // Greatest id first; readdir gives names in no particular order.
    std::sort(runs.begin(), runs.end(),
              [](const RunSummary& a, const RunSummary& b) { return a.id > b.id; });
    return runs;
}

std::vector<RunSummary> listRuns(const fs::path& journalFolder) {
    return listRuns(journalFolder, nullptr);
}

std::vector<RunSummary> listRuns() {
    return listRuns(defaultJournalFolder());
}

// An undo run that was cancelled or stopped early does not count, even though it closed its
// journal, so the run it names still shows as not undone.
bool isUndone(const RunSummary& run, const std::vector<RunSummary>& runs) {
    return std::any_of(runs.begin(), runs.end(), [&run](const RunSummary& other) {
        return other.kind == RunKind::Undo && other.undoes == run.id && other.endedCleanly &&
               other.complete;
    });
}

// Gives one step per intent in the order the moves were made, failed and unsettled ones included,
// so the caller must look at `outcome`. Intent 1, done 2, intent 3, failed 4, intent 5 gives three
// steps: Done, Failed, Unknown.
std::vector<UndoStep> renamesToUndo(const JournalContents& contents) {
    std::vector<UndoStep> steps;
    // The reader let only outcomes of pending intents through, and intents come in ascending
    // sequence, so each outcome finds its step by binary search.
    auto stepFor = [&steps](std::uint64_t intent) -> UndoStep* {
        const auto found = std::lower_bound(
            steps.begin(), steps.end(), intent,
            [](const UndoStep& s, std::uint64_t v) { return s.intent.sequence < v; });
        // lower_bound gives the first step not below `intent`: with steps 1, 3 and 5, asking for 4
        // lands on 5, so equality must be checked. The pointer holds only until the next
        // push_back.
        return found != steps.end() && found->intent.sequence == intent ? &*found : nullptr;
    };
    for (const auto& record : contents.records) {
        if (const auto* intent = std::get_if<IntentRecord>(&record)) {
            // Unknown stands unless an outcome follows: the program stopped around this move,
            // which may or may not have happened.
            steps.push_back({*intent, RenameOutcome::Unknown, 0, std::nullopt});
        } else if (const auto* done = std::get_if<DoneRecord>(&record)) {
            if (UndoStep* step = stepFor(done->intent)) {
                step->outcome = RenameOutcome::Done;
                step->after = done->after;
            }
        } else if (const auto* failed = std::get_if<FailedRecord>(&record)) {
            if (UndoStep* step = stepFor(failed->intent)) {
                step->outcome = RenameOutcome::Failed;
                step->errorCode = failed->errorCode;
            }
        }
    }
    return steps;
}

} // namespace l2h
