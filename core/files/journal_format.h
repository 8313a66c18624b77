// The bytes of a run journal (see journal.h for who writes and reads it): the records, their
// encoding and the reader of a journal's bytes, whole or piece by piece. Pure functions over
// bytes; no files.
//
// A journal file is a head of 8 bytes, then records one after another, nothing in between:
//
//   head:    "L2HJ" (4C 32 48 4A), then u32 version: 2 (what the writer writes) or 1 (read
//            as before; its records lack the fields marked "v2" below)
//   record:  u32 length     the number of payload bytes that follow the checksum
//            u32 checksum   CRC-32C (Castagnoli, reflected, init and final xor FFFFFFFF) of
//                           the 4 length bytes followed by the payload bytes
//            payload        `length` bytes: u8 type, u64 sequence, then the type's fields
//
// All integers are little-endian; i32/i64 are two's complement. A "bytes" field is a u32
// count followed by that many bytes, taken exactly as given (not text: any byte may appear).
// An "identity" is u64 device, u64 inode (st_dev, st_ino), i64 size (st_size), i64 mtime
// (st_mtim in nanoseconds since 1970-01-01 UTC). A payload is 9 to kMaxPayload bytes and its
// fields fill it exactly.
//
//   type 1 header  i64 time (microseconds since 1970-01-01 UTC), u8 kind (1 rename run,
//                  2 undo run), bytes folder (the run's folder, absolute), bytes options
//                  (a short text saying how the names were made), bytes undoes (the id of
//                  the run an undo run undoes; empty for a rename run);
//                  v2: u64 folder device, u64 folder inode (st_dev and st_ino of the run's
//                  folder when the run began), u64 file system (statfs f_type of that
//                  folder), u64 moves (how many moves the run was given); 0 where the run
//                  could not tell
//   type 2 intent  bytes folder (the file's folder relative to the run's folder, no leading
//                  "/"; empty for the run's folder itself), bytes old name, bytes new name
//                  (each a single name: not empty, not "." or "..", no "/" or NUL),
//                  v1: u64 device, u64 inode of the file before the move;
//                  v2: the identity of the file before the move
//   type 3 done    u64 intent (the sequence number of the intent whose move succeeded);
//                  v2: the identity of the file after its move, or nothing when the run
//                  could not tell it (the payload is then 17 bytes, else 49)
//   type 4 failed  u64 intent, i32 errno (why the move failed)
//   type 5 end     i64 time; the run finished and closed its journal;
//                  v2: u8 complete (1: the run looked at every move it was given; 0: it was
//                  cancelled or stopped early), u64 intents, u64 done, u64 failed (how many
//                  records of each kind came before it, so that a list of runs reads a
//                  closed journal's head and tail alone); a v1 end counts as complete
//
// The header comes first with sequence 0; each following record has the previous one's
// sequence plus 1. An intent is written before its move and its done or failed record
// after it, so an intent with neither means the program stopped in between. A done or
// failed record names an earlier intent of the same file that has no outcome yet. Nothing
// follows an end record.
//
// Reading stops at the first record that is incomplete (the file ends inside it: a write
// cut short by a crash or power loss) or corrupt (wrong checksum, impossible length, or
// fields that break the rules above). Everything before it is kept; nothing after it is
// trusted, since a length cannot be believed once one record is bad.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace l2h {

inline constexpr std::string_view kJournalMagic = "L2HJ";
inline constexpr std::uint32_t kJournalVersion = 2;       // what the writer writes
inline constexpr std::uint32_t kJournalOldestVersion = 1; // the oldest still read
inline constexpr std::size_t kJournalHeadSize = 8;
inline constexpr std::size_t kRecordFrameSize = 8;      // length and checksum
inline constexpr std::size_t kMinPayload = 9;           // type and sequence
inline constexpr std::size_t kMaxPayload = 1024 * 1024; // far above any real path

enum class RunKind : std::uint8_t { Rename = 1, Undo = 2 };

// A file as the file system gave it (see "identity" above); 0 where unknown.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNanos = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct HeaderRecord {
    std::uint64_t sequence = 0;
    std::int64_t timeMicros = 0;
    RunKind kind = RunKind::Rename;
    std::string folder;
    std::string options;
    std::string undoes;
    std::uint64_t folderDevice = 0; // 0 in a version 1 file, as the two below
    std::uint64_t folderInode = 0;
    std::uint64_t fileSystem = 0;
    std::uint64_t moves = 0; // the moves the run was given
    bool operator==(const HeaderRecord&) const = default;
};

struct IntentRecord {
    std::uint64_t sequence = 0;
    std::string folder;
    std::string oldName;
    std::string newName;
    FileIdentity before; // size and mtime 0 in a version 1 file
    bool operator==(const IntentRecord&) const = default;
};

struct DoneRecord {
    std::uint64_t sequence = 0;
    std::uint64_t intent = 0;
    std::optional<FileIdentity> after =
        std::nullopt; // none in a version 1 file, or when the run could not tell
    bool operator==(const DoneRecord&) const = default;
};

struct FailedRecord {
    std::uint64_t sequence = 0;
    std::uint64_t intent = 0;
    std::int32_t errorCode = 0;
    bool operator==(const FailedRecord&) const = default;
};

struct EndRecord {
    std::uint64_t sequence = 0;
    std::int64_t timeMicros = 0;
    bool complete = true; // always in a version 1 file
    // The records before it (version 2; a version 1 file does not say).
    bool hasCounts = true;
    std::uint64_t intents = 0;
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    bool operator==(const EndRecord&) const = default;
};

using JournalRecord = std::variant<HeaderRecord, IntentRecord, DoneRecord, FailedRecord, EndRecord>;

// Why reading stopped.
enum class JournalStop {
    EndOfFile,     // every byte was a whole, valid record
    Torn,          // the file ends inside a record (or inside the head)
    Corrupt,       // a record (or what follows an end record) breaks the format
    UnknownFormat, // the head is not this format's, or a version this reader does not know
};

struct JournalContents {
    std::vector<JournalRecord> records; // in file order; the header first when there is one
    JournalStop stop = JournalStop::EndOfFile;
    std::size_t validBytes = 0; // the head and the records kept
    std::uint32_t version = 0;  // the head's, once it was whole
    bool endedCleanly() const {
        return !records.empty() && std::holds_alternative<EndRecord>(records.back());
    }
};

// The intents that have no outcome yet, so that a second outcome, or one for no intent, is
// refused. Only the pending ones are kept: a run of millions of moves holds one or two.
class PendingIntents {
public:
    // `sequence` must be above every one added before.
    void add(std::uint64_t sequence) { m_pending.push_back(sequence); }
    // False when `intent` is not pending; otherwise it no longer is.
    bool settle(std::uint64_t intent);
    std::size_t size() const { return m_pending.size(); }

private:
    std::vector<std::uint64_t> m_pending; // ascending
};

// Reads a journal's bytes as they come, in pieces of any size, handing each whole, valid
// record on as soon as it is read: a reader of a large file keeps what it wants of the
// records, never the bytes. Holds at most one record's bytes of its own.
class JournalParser {
public:
    using Sink = std::function<void(JournalRecord&&)>;

    // Takes the next piece. False once reading has stopped (a bad head or record): nothing
    // after it is wanted, and the caller stops reading.
    bool feed(std::string_view bytes, const Sink& sink);
    // There are no more bytes: why reading stopped.
    JournalStop finish() const;
    std::size_t validBytes() const { return m_validBytes; }
    std::uint32_t version() const { return m_version; }

private:
    std::size_t parseWhole(std::string_view bytes, const Sink& sink);
    bool acceptRecord(std::string_view payload, const Sink& sink);
    bool accept(const JournalRecord& record);
    void stop(JournalStop why) { m_stop = why; }

    std::string m_partial; // a head or a record the last piece ended inside
    std::size_t m_validBytes = 0;
    std::uint32_t m_version = 0; // 0 until the head is whole
    std::optional<JournalStop> m_stop;
    // The rules between records.
    std::uint64_t m_next = 0;
    bool m_ended = false;
    PendingIntents m_pending;
};

// Reads a journal file's bytes; never fails, it only stops (see JournalStop).
JournalContents parseJournal(std::string_view bytes);

// The 8 bytes every journal file of `version` begins with.
std::string journalHead(std::uint32_t version = kJournalVersion);

// Appends one framed record to `out`, as `version` encodes it (fields that version lacks are
// left out). The record must follow the rules above (the writer checks names before it gets
// here); the sequence is written as given.
void appendRecord(std::string& out, const JournalRecord& record,
                  std::uint32_t version = kJournalVersion);

// An intent from views, so that the writer encodes without copying the names first.
struct IntentView {
    std::string_view folder;
    std::string_view oldName;
    std::string_view newName;
    FileIdentity before;
};
void appendIntent(std::string& out, std::uint64_t sequence, const IntentView& intent,
                  std::uint32_t version = kJournalVersion);

// The largest record of each kind the writer may still owe once an intent is written, so
// that it keeps room for them below the size a journal may reach.
inline constexpr std::size_t kLargestOutcomeRecord = kRecordFrameSize + kMinPayload + 8 + 32;
inline constexpr std::size_t kEndRecordSize = kRecordFrameSize + kMinPayload + 8 + 1 + 24;

// The end record a version 2 journal closes with, when `tail` (a file's last kEndRecordSize
// bytes) is one whole and valid; what it says is believed as far as the tail goes.
std::optional<EndRecord> endRecordOf(std::string_view tail);

// Whether a name may stand in an intent: not empty, not "." or "..", no "/" or NUL.
bool isJournalName(std::string_view name);
// Whether a folder may stand in an intent: relative (no leading "/") and no NUL.
bool isJournalRelativeFolder(std::string_view folder);

// CRC-32C of `bytes`, continuing from `crc` (0 to start).
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc = 0) noexcept;

} // namespace l2h
