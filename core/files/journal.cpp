#include "core/files/journal.h"

#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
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

// The interval is checked only when a record is appended; no timer runs, so an idle writer flushes
// nothing until its next append, close() or destruction.
constexpr auto kFlushInterval = std::chrono::milliseconds(100);
constexpr int kMaxNameAttempts = 1000;

// One clock reading kept in two parts: the file name needs the calendar second and the fraction
// apart, the header needs one number. With 1 second and 500000 micros, sinceEpochMicros() gives
// 1500000.
struct WallTime {
    std::int64_t seconds = 0;
    std::int64_t micros = 0; // within the second
    std::int64_t sinceEpochMicros() const { return seconds * 1000000 + micros; }
};

WallTime wallTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The division drops the rest, so 999999999 ns becomes 999999 and the fraction always fits the
    // six digits of a run id.
    return {now.tv_sec, now.tv_nsec / 1000};
}

// Each time field is padded with zeros to a fixed width, which is what makes sorting by name sort
// by time. Second 0 with 5 micros, pid 42 and counter 0 gives "19700101T000000.000005Z-42-0". A
// change to this shape must be made in isRunId() too, or the reader and the pruning would pass
// over the new files.
std::string runIdFor(const WallTime& time, long pid, int counter) {
    const std::time_t seconds = static_cast<std::time_t>(time.seconds);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%06lldZ-%ld-%d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(time.micros), pid, counter);
    return text;
}

bool isDigits(std::string_view text) {
    // The empty check matters because all_of is true for an empty range, and an id such as
    // "...Z--0" would then pass.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes every missing folder of `folder` with 0700, as the XDG rules ask for state folders.
void makeFolders(const fs::path& folder) {
    fs::path prefix;
    for (const fs::path& part : folder) {
        // For an absolute path the first part is "/", so the prefixes grow as "/", "/a", "/a/b";
        // the ones that exist already are told apart by EEXIST below.
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            continue;
        }
        // Saved at once, since the stat() below may overwrite errno and the mkdir failure is the
        // one to report.
        const int failure = errno;
        struct stat info {};
        // EEXIST is fine when a folder is there, also when another process made it a moment ago.
        // stat() follows links, so a link to a folder counts as one; a dangling link fails here
        // and is reported as EEXIST.
        if (failure == EEXIST && ::stat(prefix.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                continue;
            }
            throw FileError::fromErrno(ENOTDIR, prefix);
        }
        throw FileError::fromErrno(failure, prefix);
    }
}

// Checks the header before it is written, with the same demands the reader makes of it, so that a
// run cannot start a journal whose first record would be refused. An undo run must name a
// well-formed run id, any other run must leave `undoes` empty.
bool validStart(const RunStart& start) {
    if (start.folder.empty() || start.folder.front() != '/' ||
        start.folder.find('\0') != std::string_view::npos) {
        return false;
    }
    return start.kind == RunKind::Undo ? isRunId(start.undoes) : start.undoes.empty();
}

// Holds only for a string with exactly one record in it and no journal head, as m_record is after
// an intent was encoded.
std::size_t payloadSize(const std::string& record) {
    return record.size() - kRecordFrameSize;
}

} // namespace

fs::path defaultJournalFolder() {
    const fs::path state = userFolders().stateHome;
    // The empty path is passed on as it is, not joined, because a joined one would be relative to
    // the working directory; the constructor turns it into ENOENT.
    return state.empty() ? fs::path() : state / "latin2hellas" / "journal";
}

bool isRunId(std::string_view id) {
    // YYYYMMDDTHHMMSS.uuuuuuZ-PID-N
    constexpr std::size_t kTimeSize = 23;
    // The shortest tail is "-1-0", four characters after the 23 of the time. This size test comes
    // first because the fixed indexes up to 23 and the substr() calls rely on it.
    if (id.size() < kTimeSize + 4 || !isDigits(id.substr(0, 8)) || id[8] != 'T' ||
        !isDigits(id.substr(9, 6)) || id[15] != '.' || !isDigits(id.substr(16, 6)) ||
        id[22] != 'Z' || id[23] != '-') {
        return false;
    }
    // What follows the dash at index 23: for "...Z-42-0" it is "42-0", split at its dash into "42"
    // and "0". A further dash lands in the second part and fails the digit test.
    const std::string_view rest = id.substr(kTimeSize + 1);
    const std::size_t dash = rest.find('-');
    return dash != std::string_view::npos && isDigits(rest.substr(0, dash)) &&
           isDigits(rest.substr(dash + 1));
}

bool isJournalFileName(std::string_view name) {
    // The ends_with() test must come first: it guarantees that the subtraction of the extension's
    // length does not wrap below zero.
    return name.ends_with(kJournalExtension) &&
           isRunId(name.substr(0, name.size() - kJournalExtension.size()));
}

JournalWriter::JournalWriter(const RunStart& start)
    : JournalWriter(defaultJournalFolder(), start) {}

JournalWriter::JournalWriter(const fs::path& journalFolder, const RunStart& start)
    : m_folder(journalFolder) {
    // A disk or a `ulimit -f` too small for the journal must give its writes an error to
    // report (EFBIG), not end the program unannounced.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    if (m_folder.empty()) {
        throw FileError::fromErrno(ENOENT, m_folder);
    }
    if (!validStart(start)) {
        throw FileError::fromErrno(EINVAL, m_folder);
    }
    const WallTime now = wallTimeNow();
    m_record = journalHead();
    appendRecord(m_record, HeaderRecord{0, now.sinceEpochMicros(), start.kind,
                                        std::string(start.folder), std::string(start.options),
                                        std::string(start.undoes), start.folderDevice,
                                        start.folderInode, start.fileSystem, start.moves});
    if (m_record.size() - kJournalHeadSize - kRecordFrameSize > kMaxPayload) {
        throw FileError::fromErrno(ENAMETOOLONG, m_folder);
    }

    makeFolders(m_folder);
    m_folderFd = detail::openJournalFolderForWriting(m_folder);
    // A second run in the same microsecond takes the next counter.
    const long pid = static_cast<long>(::getpid());
    for (int counter = 0; !m_file.valid(); ++counter) {
        m_runId = runIdFor(now, pid, counter);
        const std::string name = m_runId + std::string(kJournalExtension);
        m_path = m_folder / name;
        m_file.reset(::openat(m_folderFd.get(), name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND,
                              0600));
        if (!m_file.valid() && (errno != EEXIST || counter + 1 == kMaxNameAttempts)) {
            throw FileError::fromErrno(m_path);
        }
    }

    // A umask such as 0277 would leave the file 0400, which a reader refuses.
    int failure = ::fchmod(m_file.get(), 0600) == 0 ? 0 : errno;
    // Held until the file is closed: by it a reader tells that the run goes on. Where the
    // file system has no locks the run only looks stopped while it goes on, and a stopped
    // run is never pruned, so that is no reason to refuse the run.
    while (::flock(m_file.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (failure == 0) {
        failure = writeAll(m_file.get(), m_record);
    }
    if (failure == 0 && ::fdatasync(m_file.get()) != 0) {
        failure = errno;
    }
    // The new file's name must be on the disk too, or a crash could lose the whole journal.
    if (failure == 0 && ::fsync(m_folderFd.get()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        m_file.reset();
        ::unlinkat(m_folderFd.get(), m_path.filename().c_str(), 0);
        throw FileError::fromErrno(failure, m_path);
    }
    m_size = m_record.size();
    m_nextSequence = 1;
    m_lastFlush = std::chrono::steady_clock::now();
    pruneJournalFolder(m_folder, kJournalRunsKept, m_runId);
}

JournalWriter::~JournalWriter() {
    // False after close() or after the writer was moved from, so nothing is written twice. Errors
    // can no longer be reported here and are dropped.
    if (m_file.valid()) {
        writeHeld();
        ::fdatasync(m_file.get());
    }
}

bool JournalWriter::fits(std::size_t bytes) const {
    // Room is kept for the outcome of every intent without one (this one's too) and for the
    // end record, so that a run that reaches the limit still closes its journal cleanly.
    const std::uint64_t owed =
        (m_pending.size() + 1) * std::uint64_t{kLargestOutcomeRecord} + kEndRecordSize;
    return m_size + m_held.size() + bytes + owed <= kMaxJournalFileSize;
}

JournalAppend JournalWriter::intent(std::string_view folder, std::string_view oldName,
                                    std::string_view newName, const FileIdentity& before) {
    // Held, then written at once with the outcomes held before it, in one write(2).
    const JournalAppend held = holdIntent(folder, oldName, newName, before);
    if (!held) {
        return held;
    }
    if (const int error = writeHeldRecords(); error != 0) {
        return {error, held.sequence};
    }
    return held;
}

JournalAppend JournalWriter::holdIntent(std::string_view folder, std::string_view oldName,
                                        std::string_view newName, const FileIdentity& before) {
    if (m_error != 0 || !m_file.valid()) {
        return {m_error != 0 ? m_error : EBADF};
    }
    if (!isJournalRelativeFolder(folder) || !isJournalName(oldName) || !isJournalName(newName)) {
        return {EINVAL};
    }
    m_record.clear();
    appendIntent(m_record, m_nextSequence, {folder, oldName, newName, before});
    if (payloadSize(m_record) > kMaxPayload) {
        return {ENAMETOOLONG};
    }
    if (!fits(m_record.size())) {
        return {EFBIG};
    }
    m_held += m_record;
    const std::uint64_t sequence = m_nextSequence++;
    m_pending.add(sequence);
    ++m_intentCount;
    return {0, sequence};
}

int JournalWriter::writeHeldRecords() {
    if (m_error != 0 || !m_file.valid()) {
        return m_error != 0 ? m_error : EBADF;
    }
    if (const int failure = writeHeld(); failure != 0) {
        return failure;
    }
    flushIfDue();
    return m_error;
}

JournalAppend JournalWriter::done(std::uint64_t intentSequence, const FileIdentity& after) {
    return settle(intentSequence, DoneRecord{m_nextSequence, intentSequence, after});
}

JournalAppend JournalWriter::done(std::uint64_t intentSequence) {
    return settle(intentSequence, DoneRecord{m_nextSequence, intentSequence, std::nullopt});
}

JournalAppend JournalWriter::failed(std::uint64_t intentSequence, int errnoValue) {
    return settle(intentSequence, FailedRecord{m_nextSequence, intentSequence, errnoValue});
}

JournalAppend JournalWriter::settle(std::uint64_t intentSequence, const JournalRecord& record) {
    if (m_error != 0 || !m_file.valid()) {
        return {m_error != 0 ? m_error : EBADF};
    }
    // A second outcome, or one for no intent, would make the reader stop there and lose every
    // record after it.
    if (!m_pending.settle(intentSequence)) {
        return {EINVAL};
    }
    // Held for the next write: the move it tells of is already made either way.
    appendRecord(m_held, record);
    ++(std::holds_alternative<DoneRecord>(record) ? m_doneCount : m_failedCount);
    const JournalAppend result{0, m_nextSequence++};
    if (std::chrono::steady_clock::now() - m_lastFlush >= kFlushInterval) {
        if (writeHeld() == 0) {
            flushIfDue();
        }
    }
    return {m_error, result.sequence};
}

int JournalWriter::writeHeld() {
    if (m_held.empty() || m_error != 0) {
        return m_error;
    }
    if (const int failure = writeAll(m_file.get(), m_held); failure != 0) {
        m_error = failure;
        // Back to the last size known to hold whole records. m_size was not advanced, and m_error
        // is set, so nothing is appended after the cut even if the truncation fails too.
        [[maybe_unused]] const int ignored = ::ftruncate(m_file.get(), static_cast<off_t>(m_size));
        return failure;
    }
    m_size += m_held.size();
    m_held.clear();
    return 0;
}

JournalAppend JournalWriter::write() {
    // The held outcomes go first, in the same write(2), so the file keeps sequence order.
    const std::size_t held = m_held.size();
    if (held != 0) {
        // With outcome 2 held and intent 3 in m_record, the bytes written are 2 then 3. In the
        // other order the reader would meet 3 while expecting 2 and stop there.
        m_held += m_record;
    }
    const std::string& bytes = held != 0 ? m_held : m_record;
    if (const int failure = writeAll(m_file.get(), bytes); failure != 0) {
        m_error = failure;
        // Cut off a partly written record, so that a reader sees no torn tail.
        [[maybe_unused]] const int ignored = ::ftruncate(m_file.get(), static_cast<off_t>(m_size));
        return {failure};
    }
    m_size += bytes.size();
    m_held.clear();
    // The number moves on only after the bytes are written. The flush afterwards can still set
    // m_error, which is why the result carries m_error and not a plain 0.
    const JournalAppend result{0, m_nextSequence++};
    flushIfDue();
    return {m_error, result.sequence};
}

void JournalWriter::flushIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastFlush < kFlushInterval) {
        return;
    }
    // Set before the flush, so the interval counts from its start and the time a slow disk takes
    // is part of it.
    m_lastFlush = now;
    if (::fdatasync(m_file.get()) != 0) {
        m_error = errno;
    }
}

int JournalWriter::close(bool complete) {
    if (!m_file.valid()) {
        return m_error != 0 ? m_error : EBADF;
    }
    if (m_error == 0) {
        m_record.clear();
        EndRecord end{m_nextSequence, wallTimeNow().sinceEpochMicros(), complete};
        end.hasCounts = true;
        end.intents = m_intentCount;
        end.done = m_doneCount;
        end.failed = m_failedCount;
        appendRecord(m_record, end);
        write();
    }
    if (m_error == 0 && ::fdatasync(m_file.get()) != 0) {
        m_error = errno;
    }
    if (m_file.close() != 0 && m_error == 0) {
        m_error = errno;
    }
    pruneJournalFolder(m_folder, kJournalRunsKept, m_runId);
    return m_error;
}

void pruneJournalFolder(const fs::path& journalFolder, std::size_t keep,
                        std::string_view currentRunId) {
    std::vector<RunSummary> runs;
    try {
        runs = listRuns(journalFolder, nullptr); // refused folders and files are not touched
    } catch (const FileError&) {
        return;
    }
    // Each rename run leads a group with its undo runs; an undo run of no run listed here
    // leads one of its own.
    std::unordered_map<std::string_view, std::size_t> renameRunAt;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].kind == RunKind::Rename) {
            renameRunAt.emplace(runs[i].id, i);
        }
    }
    struct Group {
        std::int64_t newest = 0;
        std::vector<std::size_t> members; // the leader first
    };
    std::vector<Group> groups;
    std::vector<std::size_t> groupOf(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunSummary& run = runs[i];
        if (run.kind == RunKind::Undo && renameRunAt.contains(run.undoes)) {
            continue;
        }
        // By the time the run ended; one that goes on is the newest of all, one that
        // stopped without an end record counts from its start.
        const std::int64_t time = run.endedCleanly ? run.endTimeMicros
                                  : run.live       ? std::numeric_limits<std::int64_t>::max()
                                                   : run.timeMicros;
        groupOf[i] = groups.size();
        groups.push_back({time, {i}});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].kind == RunKind::Undo) {
            if (const auto found = renameRunAt.find(runs[i].undoes); found != renameRunAt.end()) {
                groups[groupOf[found->second]].members.push_back(i);
            }
        }
    }
    if (groups.size() <= keep) {
        return;
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.newest > b.newest; });
    auto removable = [&](const RunSummary& run) {
        return run.id != currentRunId && !run.live && (run.endedCleanly || isUndone(run, runs));
    };
    std::error_code ec;
    for (std::size_t g = keep; g < groups.size(); ++g) {
        const auto& members = groups[g].members;
        if (!removable(runs[members.front()])) {
            continue; // and its undo runs with it, which say what became of it
        }
        for (const std::size_t i : members) {
            if (removable(runs[i])) {
                fs::remove(runs[i].path, ec);
            }
        }
    }
}

} // namespace l2h
