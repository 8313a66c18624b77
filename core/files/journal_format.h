// The bytes of a run journal (see journal.h for who writes and reads it): the records, their
// encoding and the reader of a whole file's bytes. Pure functions over bytes; no files.
//
// A journal file is a head of 8 bytes, then records one after another, nothing in between:
//
//   head:    "L2HJ" (4C 32 48 4A), then u32 version = 1
//   record:  u32 length     the number of payload bytes that follow the checksum
//            u32 checksum   CRC-32C (Castagnoli, reflected, init and final xor FFFFFFFF) of
//                           the 4 length bytes followed by the payload bytes
//            payload        `length` bytes: u8 type, u64 sequence, then the type's fields
//
// All integers are little-endian; i32/i64 are two's complement. A "bytes" field is a u32
// count followed by that many bytes, taken exactly as given (not text: any byte may appear).
// A payload is 9 to kMaxPayload bytes and its fields fill it exactly.
//
//   type 1 header  i64 time (microseconds since 1970-01-01 UTC), u8 kind (1 rename run,
//                  2 undo run), bytes folder (the run's folder, absolute), bytes options
//                  (a short text saying how the names were made), bytes undoes (the id of
//                  the run an undo run undoes; empty for a rename run)
//   type 2 intent  bytes folder (the file's folder relative to the run's folder, no leading
//                  "/"; empty for the run's folder itself), bytes old name, bytes new name
//                  (each a single name: not empty, not "." or "..", no "/" or NUL),
//                  u64 device, u64 inode (st_dev and st_ino of the file before the rename)
//   type 3 done    u64 intent (the sequence number of the intent whose rename succeeded)
//   type 4 failed  u64 intent, i32 errno (why the rename failed)
//   type 5 end     i64 time; the run finished and closed its journal
//
// The header comes first with sequence 0; each following record has the previous one's
// sequence plus 1. An intent is written before its rename and its done or failed record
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
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace l2h {

inline constexpr std::string_view kJournalMagic = "L2HJ";
inline constexpr std::uint32_t kJournalVersion = 1;
inline constexpr std::size_t kJournalHeadSize = 8;
inline constexpr std::size_t kRecordFrameSize = 8;      // length and checksum
inline constexpr std::size_t kMinPayload = 9;           // type and sequence
inline constexpr std::size_t kMaxPayload = 1024 * 1024; // far above any real path

enum class RunKind : std::uint8_t { Rename = 1, Undo = 2 };

struct HeaderRecord {
    std::uint64_t sequence = 0;
    std::int64_t timeMicros = 0;
    RunKind kind = RunKind::Rename;
    std::string folder;
    std::string options;
    std::string undoes;
    bool operator==(const HeaderRecord&) const = default;
};

struct IntentRecord {
    std::uint64_t sequence = 0;
    std::string folder;
    std::string oldName;
    std::string newName;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const IntentRecord&) const = default;
};

struct DoneRecord {
    std::uint64_t sequence = 0;
    std::uint64_t intent = 0;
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
    bool operator==(const EndRecord&) const = default;
};

using JournalRecord = std::variant<HeaderRecord, IntentRecord, DoneRecord, FailedRecord, EndRecord>;

// Why reading stopped.
enum class JournalStop {
    EndOfFile,     // every byte was a whole, valid record
    Torn,          // the file ends inside a record (or inside the head)
    Corrupt,       // a record (or what follows an end record) breaks the format
    UnknownFormat, // the head is not this format's, or another version's
};

struct JournalContents {
    std::vector<JournalRecord> records; // in file order; the header first when there is one
    JournalStop stop = JournalStop::EndOfFile;
    std::size_t validBytes = 0; // the head and the records kept
    bool endedCleanly() const {
        return !records.empty() && std::holds_alternative<EndRecord>(records.back());
    }
};

// Reads a journal file's bytes; never fails, it only stops (see JournalStop).
JournalContents parseJournal(std::string_view bytes);

// The 8 bytes every journal file begins with.
std::string journalHead();

// Appends one framed record to `out`. The record must follow the rules above (the writer
// checks names before it gets here); the sequence is written as given.
void appendRecord(std::string& out, const JournalRecord& record);

// An intent from views, so that the writer encodes without copying the names first.
struct IntentView {
    std::string_view folder;
    std::string_view oldName;
    std::string_view newName;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
void appendIntent(std::string& out, std::uint64_t sequence, const IntentView& intent);

// Whether a name may stand in an intent: not empty, not "." or "..", no "/" or NUL.
bool isJournalName(std::string_view name);
// Whether a folder may stand in an intent: relative (no leading "/") and no NUL.
bool isJournalRelativeFolder(std::string_view folder);

// CRC-32C of `bytes`, continuing from `crc` (0 to start).
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc = 0) noexcept;

} // namespace l2h
