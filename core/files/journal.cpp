/*
 * Writes one run's journal record by record, and finds, reads and prunes the journals of earlier
 * runs. The constructor creates the file with its header; each intent() is then settled by done()
 * or failed(), given the sequence number intent() returned, and close() ends the file. Intents go
 * out through write(), while outcomes gather in m_held and leave with the next write. The first
 * write or flush error stays in m_error and stops later appends. On the reading side, listRuns()
 * and readRun() go through readJournalFile() to parseJournal(), and renamesToUndo() pairs the
 * parsed intents with their outcomes.
 */
#include "core/files/journal.h"

#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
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
    if (m_folder.empty()) {
        throw FileError::fromErrno(ENOENT, m_folder);
    }
    // Tested before any folder or file is made, so a refused start leaves nothing on the disk. The
    // size test further down stands before makeFolders() for the same reason.
    if (!validStart(start)) {
        throw FileError::fromErrno(EINVAL, m_folder);
    }
    // Read once, so that the header's time and the time in the file name are the same instant,
    // whatever counter the name ends up with.
    const WallTime now = wallTimeNow();
    m_record = journalHead();
    appendRecord(m_record,
                 HeaderRecord{0, now.sinceEpochMicros(), start.kind, std::string(start.folder),
                              std::string(start.options), std::string(start.undoes)});
    // m_record holds the file head and one framed record here, so both sizes are taken off to get
    // the payload. A payload above the limit would be taken for corrupt by parseJournal(), which
    // would make the whole journal unreadable.
    if (m_record.size() - kJournalHeadSize - kRecordFrameSize > kMaxPayload) {
        throw FileError::fromErrno(ENAMETOOLONG, m_folder);
    }

    makeFolders(m_folder);
    // The folder stays open so that the file is created and, on failure, unlinked in this very
    // folder, and so that the new name can be flushed with fsync().
    m_folderFd.reset(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folderFd.valid()) {
        throw FileError::fromErrno(m_folder);
    }
    // A second run in the same microsecond takes the next counter.
    const long pid = static_cast<long>(::getpid());
    // O_EXCL makes the creation itself the test for a free name, so two runs cannot both take one.
    // Only EEXIST leads to the next counter; any other error, or a taken name at counter 999, ends
    // the attempt with an exception.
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

    int failure = writeAll(m_file.get(), m_record);
    if (failure == 0 && ::fdatasync(m_file.get()) != 0) {
        failure = errno;
    }
    // The new file's name must be on the disk too, or a crash could lose the whole journal.
    if (failure == 0 && ::fsync(m_folderFd.get()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        // Closed and removed before throwing, so that no journal with a partial or unflushed
        // header stays behind. The cause is already in `failure`, which these calls cannot change.
        m_file.reset();
        ::unlinkat(m_folderFd.get(), m_path.filename().c_str(), 0);
        throw FileError::fromErrno(failure, m_path);
    }
    m_size = m_record.size();
    // The header took sequence 0. The reader expects numbers without a gap, so the next record
    // must be 1.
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

JournalAppend JournalWriter::intent(std::string_view folder, std::string_view oldName,
                                    std::string_view newName, std::uint64_t device,
                                    std::uint64_t inode) {
    if (m_error != 0 || !m_file.valid()) {
        // The first error is returned again; EBADF stands for a writer already closed without one.
        return {m_error != 0 ? m_error : EBADF};
    }
    // The same tests the reader applies to an intent. A record that failed them there would end
    // the reading at that point and hide the records after it.
    if (!isJournalRelativeFolder(folder) || !isJournalName(oldName) || !isJournalName(newName)) {
        return {EINVAL};
    }
    // clear() keeps the string's capacity, so later records reuse the memory.
    m_record.clear();
    appendIntent(m_record, m_nextSequence, {folder, oldName, newName, device, inode});
    if (payloadSize(m_record) > kMaxPayload) {
        return {ENAMETOOLONG};
    }
    const JournalAppend result = write();
    // Only an intent whose append fully succeeded can be settled later. Sequence numbers only
    // grow, so m_intents stays sorted for the binary search in settle(), and m_settled keeps the
    // same indexes.
    if (result) {
        m_intents.push_back(result.sequence);
        m_settled.push_back(false);
    }
    return result;
}

JournalAppend JournalWriter::done(std::uint64_t intentSequence) {
    // The record takes m_nextSequence before settle() has checked anything. That is sound because
    // settle() advances the number only once the record is accepted, so a refused outcome leaves
    // no gap.
    return settle(intentSequence, DoneRecord{m_nextSequence, intentSequence});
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
    const auto found = std::lower_bound(m_intents.begin(), m_intents.end(), intentSequence);
    // With intents 1 and 3, looking for 3 finds index 1, while looking for 2 also lands on 3; the
    // comparison is what refuses it.
    if (found == m_intents.end() || *found != intentSequence) {
        return {EINVAL};
    }
    const auto index = static_cast<std::size_t>(found - m_intents.begin());
    if (m_settled[index]) {
        return {EINVAL};
    }
    // Held for the next write: the rename it tells of is already made either way.
    appendRecord(m_held, record);
    // Marked when the outcome is queued, not when it is written, so a second one is refused while
    // the first still waits in m_held.
    m_settled[index] = true;
    const JournalAppend result{0, m_nextSequence++};
    // Without this, an outcome would wait for the next intent however long that took. Writing
    // comes first, as a flush covers only bytes already handed to the file.
    if (std::chrono::steady_clock::now() - m_lastFlush >= kFlushInterval) {
        if (writeHeld() == 0) {
            flushIfDue();
        }
    }
    // The sequence number is given even when the write or flush just above failed; the caller must
    // look at the error first.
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

int JournalWriter::close() {
    if (!m_file.valid()) {
        return m_error != 0 ? m_error : EBADF;
    }
    if (m_error == 0) {
        m_record.clear();
        appendRecord(m_record, EndRecord{m_nextSequence, wallTimeNow().sinceEpochMicros()});
        // Its result is not needed, as a failure is in m_error; write() also carries out the
        // outcomes still held, ahead of the end record.
        write();
    }
    if (m_error == 0 && ::fdatasync(m_file.get()) != 0) {
        m_error = errno;
    }
    // The file is closed whatever happened before, but an earlier error is kept, being the first
    // failure.
    if (m_file.close() != 0 && m_error == 0) {
        m_error = errno;
    }
    // Other runs may have added journals since the constructor pruned, so the folder is counted
    // again.
    pruneJournalFolder(m_folder, kJournalRunsKept, m_runId);
    return m_error;
}

void pruneJournalFolder(const fs::path& journalFolder, std::size_t keep,
                        std::string_view currentRunId) {
    std::error_code ec;
    std::vector<std::string> names;
    for (auto it = fs::directory_iterator(journalFolder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().native();
        if (isJournalFileName(name)) {
            names.push_back(std::move(name));
        }
    }
    if (names.size() <= keep) {
        return;
    }
    // Ascending names put the oldest runs first, thanks to the fixed-width time at the front.
    std::sort(names.begin(), names.end());
    const std::string current = std::string(currentRunId) + std::string(kJournalExtension);
    // Written as a sum because names.size() - keep is unsigned. With 53 names and keep 50, indexes
    // 0 to 2 are removed. If the current run is among them it is passed over and no other goes in
    // its place, so 51 files stay.
    for (std::size_t i = 0; i + keep < names.size(); ++i) {
        if (names[i] != current) {
            fs::remove(journalFolder / names[i], ec);
        }
    }
}

JournalContents readJournalFile(const fs::path& file) {
    // O_NOFOLLOW refuses a link as the last part of the path; links in the folders above it are
    // still followed.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        throw FileError::fromErrno(file);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError::fromErrno(file);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError::fromErrno(EINVAL, file);
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        // st_size is only a first guess. Room is added whenever the buffer is full, so the loop
        // ends on a read of 0 bytes and not on a full buffer. An empty file grows to 4096, reads 0
        // and is cut back to 0.
        if (filled == bytes.size()) {
            bytes.resize(bytes.size() + 4096); // it may have grown since fstat
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError::fromErrno(file);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return parseJournal(bytes);
}

JournalContents readRun(const fs::path& journalFolder, std::string_view runId) {
    // An id of this shape holds no "/", so the path built from it names a file directly in the
    // journal folder.
    if (!isRunId(runId)) {
        throw FileError::fromErrno(EINVAL, journalFolder);
    }
    return readJournalFile(journalFolder / (std::string(runId) + std::string(kJournalExtension)));
}

std::vector<RunSummary> listRuns(const fs::path& journalFolder) {
    std::vector<RunSummary> runs;
    std::error_code ec;
    auto it = fs::directory_iterator(journalFolder, ec);
    if (ec == std::errc::no_such_file_or_directory) {
        return runs;
    }
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (!isJournalFileName(name)) {
            continue;
        }
        JournalContents contents;
        try {
            contents = readJournalFile(it->path());
        } catch (const FileError&) {
            continue; // gone since the listing, or not ours to read
        }
        // No record means the head or the header could not be read, so there is nothing to
        // describe the run with.
        if (contents.records.empty()) {
            continue;
        }
        // parseJournal() accepts nothing before a header, so the first record of a non-empty list
        // is one and std::get does not throw.
        const auto& header = std::get<HeaderRecord>(contents.records.front());
        RunSummary run;
        run.id = name.substr(0, name.size() - kJournalExtension.size());
        run.path = it->path();
        run.timeMicros = header.timeMicros;
        run.kind = header.kind;
        run.folder = header.folder;
        run.options = header.options;
        run.undoes = header.undoes;
        for (const auto& record : contents.records) {
            run.intents += std::holds_alternative<IntentRecord>(record) ? 1 : 0;
            run.done += std::holds_alternative<DoneRecord>(record) ? 1 : 0;
            run.failed += std::holds_alternative<FailedRecord>(record) ? 1 : 0;
        }
        run.endedCleanly = contents.endedCleanly();
        run.stop = contents.stop;
        runs.push_back(std::move(run));
    }
    // A failure partway through the listing discards the runs already gathered, so the caller
    // never takes a partial list for the full one.
    if (ec) {
        throw FileError::fromErrno(ec.value(), journalFolder);
    }
    std::sort(runs.begin(), runs.end(),
              [](const RunSummary& a, const RunSummary& b) { return a.id > b.id; });
    return runs;
}

std::vector<RunSummary> listRuns() {
    return listRuns(defaultJournalFolder());
}

std::vector<UndoStep> renamesToUndo(const JournalContents& contents) {
    std::vector<UndoStep> steps;
    // The reader let only outcomes of pending intents through, and intents come in ascending
    // sequence, so each outcome finds its step by binary search.
    auto stepFor = [&steps](std::uint64_t intent) -> UndoStep* {
        const auto found = std::lower_bound(
            steps.begin(), steps.end(), intent,
            [](const UndoStep& s, std::uint64_t v) { return s.intent.sequence < v; });
        return found != steps.end() && found->intent.sequence == intent ? &*found : nullptr;
    };
    for (const auto& record : contents.records) {
        if (const auto* intent = std::get_if<IntentRecord>(&record)) {
            // Starts as Unknown and stays so when no outcome follows, as for a run killed between
            // the intent and its outcome.
            steps.push_back({*intent, RenameOutcome::Unknown, 0});
        } else if (const auto* done = std::get_if<DoneRecord>(&record)) {
            if (UndoStep* step = stepFor(done->intent)) {
                step->outcome = RenameOutcome::Done;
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
