/*
 * Turns journal records into bytes and back. Writing appends to a caller's string: a frame holding
 * the payload's length and a CRC-32C, then the payload of type, sequence number and fields, with
 * numbers least significant byte first. Reading runs through JournalParser, which takes a file in
 * pieces of whatever size, checks frame and checksum, decodes the payload, and then holds the
 * record against those before it; only a record that passes reaches the sink, and the first bad
 * one ends the reading. Two layouts are spoken, version 1 and the longer version 2, and the
 * encoder and decoder must list the same fields in the same order.
 */
#include "core/files/journal_format.h"

#include <algorithm>
#include <array>
#include <optional>

namespace l2h {

namespace {

// Slicing by eight: eight tables of 256 entries, one lookup per byte but eight bytes per step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    constexpr std::uint32_t polynomial = 0x82F63B78; // Castagnoli, reflected
    CrcTables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            // One step of dividing by the polynomial, lowest bit first. Byte 0x80 shows it: seven
            // shifts bring it down to 1, and the eighth drops that bit and leaves 0x82F63B78 as
            // its entry.
            crc = (crc & 1) != 0 ? (crc >> 1) ^ polynomial : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    // Each further table holds the entry of the one before it moved on by one zero byte, so
    // tables[k][b] is what byte b adds to the checksum when k more bytes follow it.
    for (std::size_t slice = 1; slice < 8; ++slice) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[slice - 1][byte];
            tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

// Being constexpr, the tables are made at compile time, so a checksum taken during static
// initialisation finds them filled.
constexpr CrcTables kCrcTables = makeCrcTables();

// These numbers are the type bytes in the files: changing one would make journals already written
// unreadable or misread.
enum class RecordType : std::uint8_t { Header = 1, Intent = 2, Done = 3, Failed = 4, End = 5 };

// Shifts rather than a memory copy keep the file the same on every machine: 0x01020304 goes out as
// 04 03 02 01.
void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void putU64(std::string& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The count in front lets a text hold any byte without an end mark: "ab" becomes 02 00 00 00 61
// 62, six bytes.
void putBytes(std::string& out, std::string_view bytes) {
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

// The caller must have made sure that four bytes lie at `at`, as nothing is checked here. The cast
// to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bits above it.
std::uint32_t getU32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Starts a record in `out`: a frame to be filled in by finishRecord, then type and sequence.
std::size_t beginRecord(std::string& out, RecordType type, std::uint64_t sequence) {
    // An offset and not a pointer, since the appends that follow may move the string's memory;
    // `out` may also hold earlier records already.
    const std::size_t start = out.size();
    out.append(kRecordFrameSize, '\0');
    out.push_back(static_cast<char>(type));
    putU64(out, sequence);
    return start;
}

// To be called once the last field is in, since the length is worked out from the string's end. It
// counts the payload alone: a failed record has 1 + 8 + 8 + 4 = 21.
void finishRecord(std::string& out, std::size_t start) {
    const auto length = static_cast<std::uint32_t>(out.size() - start - kRecordFrameSize);
    for (std::size_t i = 0; i < 4; ++i) {
        out[start + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    const std::string_view view(out);
    // The checksum runs over the four length bytes and goes on over the payload, so a damaged
    // length is noticed too. Its own four bytes are left out. parseWhole and endRecordOf must
    // compute it in the same way.
    const std::uint32_t crc =
        crc32c(view.substr(start + kRecordFrameSize), crc32c(view.substr(start, 4)));
    for (std::size_t i = 0; i < 4; ++i) {
        out[start + 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
}

// Reads a payload front to back; any read past its end leaves it failed.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : m_bytes(bytes) {}

    // A failed read gives 0 or an empty text and makes every later read fail as well, so a decoder
    // can read all its fields in a row and ask complete() once at the end.
    std::uint8_t u8() {
        if (!take(1)) {
            return 0;
        }
        return static_cast<std::uint8_t>(m_bytes[m_at - 1]);
    }
    std::uint32_t u32() { return take(4) ? getU32(m_bytes, m_at - 4) : 0; }
    std::uint64_t u64() {
        if (!take(8)) {
            return 0;
        }
        return getU32(m_bytes, m_at - 8) | (std::uint64_t{getU32(m_bytes, m_at - 4)} << 32);
    }
    std::string bytes() {
        const std::uint32_t count = u32();
        // The count comes from the file, so it is held against the bytes left before a string is
        // made: a huge count fails here without allocating. When u32() itself failed, this fails
        // too.
        if (!take(count)) {
            return {};
        }
        return std::string(m_bytes.substr(m_at - count, count));
    }
    // True when every read fitted and the payload was used up exactly.
    bool complete() const { return m_ok && m_at == m_bytes.size(); }

private:
    bool take(std::size_t count) {
        // Subtracting cannot wrap, because m_at never passes the end.
        if (!m_ok || m_bytes.size() - m_at < count) {
            m_ok = false;
            return false;
        }
        m_at += count;
        return true;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// The order of these four reads is the file's layout and must stay that of putIdentity.
FileIdentity getIdentity(PayloadReader& in) {
    FileIdentity identity;
    identity.device = in.u64();
    identity.inode = in.u64();
    identity.size = static_cast<std::int64_t>(in.u64());
    identity.mtimeNanos = static_cast<std::int64_t>(in.u64());
    return identity;
}

void putIdentity(std::string& out, const FileIdentity& identity) {
    putU64(out, identity.device);
    putU64(out, identity.inode);
    putU64(out, static_cast<std::uint64_t>(identity.size));
    putU64(out, static_cast<std::uint64_t>(identity.mtimeNanos));
}

// Judges one payload by itself; what it may say after the records before it is for
// JournalParser::accept. An unknown type, a value out of range, or a payload too short or too long
// gives nullopt.
std::optional<JournalRecord> decodePayload(std::string_view payload, std::uint32_t version) {
    PayloadReader in(payload);
    const auto type = static_cast<RecordType>(in.u8());
    const std::uint64_t sequence = in.u64();
    const bool v2 = version >= 2;
    JournalRecord record;
    switch (type) {
    case RecordType::Header: {
        HeaderRecord header;
        header.sequence = sequence;
        header.timeMicros = static_cast<std::int64_t>(in.u64());
        const std::uint8_t kind = in.u8();
        // Checked before the cast below, so that a HeaderRecord never carries a kind the rest of
        // the program does not know.
        if (kind != static_cast<std::uint8_t>(RunKind::Rename) &&
            kind != static_cast<std::uint8_t>(RunKind::Undo)) {
            return std::nullopt;
        }
        header.kind = static_cast<RunKind>(kind);
        header.folder = in.bytes();
        header.options = in.bytes();
        header.undoes = in.bytes();
        if (v2) {
            header.folderDevice = in.u64();
            header.folderInode = in.u64();
            header.fileSystem = in.u64();
            header.moves = in.u64();
        }
        record = std::move(header);
        break;
    }
    case RecordType::Intent: {
        IntentRecord intent;
        intent.sequence = sequence;
        intent.folder = in.bytes();
        intent.oldName = in.bytes();
        intent.newName = in.bytes();
        if (v2) {
            intent.before = getIdentity(in);
        } else {
            // Version 1 stored only these two; size and time keep the values a new FileIdentity
            // has.
            intent.before.device = in.u64();
            intent.before.inode = in.u64();
        }
        record = std::move(intent);
        break;
    }
    case RecordType::Done: {
        DoneRecord done{sequence, in.u64(), std::nullopt};
        // The identity is optional, and only the payload's length tells whether it is there: 17
        // bytes without it, 49 with it. A length between, say 30, starts the identity, runs out of
        // bytes and is refused by the check at the end.
        if (v2 && !in.complete()) { // the identity after is there
            done.after = getIdentity(in);
        }
        record = done;
        break;
    }
    case RecordType::Failed: {
        const std::uint64_t intent = in.u64();
        record = FailedRecord{sequence, intent, static_cast<std::int32_t>(in.u32())};
        break;
    }
    case RecordType::End: {
        EndRecord end{sequence, static_cast<std::int64_t>(in.u64()), true};
        // A version 1 end record has neither flag nor counts: it is taken as complete, and
        // hasCounts tells a caller that its counts say nothing.
        end.hasCounts = false;
        if (v2) {
            const std::uint8_t complete = in.u8();
            if (complete > 1) {
                return std::nullopt;
            }
            end.complete = complete == 1;
            end.hasCounts = true;
            end.intents = in.u64();
            end.done = in.u64();
            end.failed = in.u64();
        }
        record = end;
        break;
    }
    default:
        return std::nullopt;
    }
    // Bytes left over are refused like missing ones; a version 2 header read as version 1, for
    // instance, would leave 32.
    if (!in.complete()) {
        return std::nullopt;
    }
    return record;
}

// An empty or partial head counts as a match, so a head that arrives byte by byte is refused at
// the first byte that fits no known version.
bool isHeadPrefix(std::string_view bytes) {
    for (std::uint32_t version = kJournalOldestVersion; version <= kJournalVersion; ++version) {
        if (journalHead(version).starts_with(bytes)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The inversions at start and end cancel out between calls, so passing one call's result as `crc`
// to the next gives the checksum of both pieces joined; the frame code relies on this.
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc) noexcept {
    const auto& t = kCrcTables;
    std::uint32_t c = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    while (n >= 8) {
        // The state is 32 bits wide, so it is mixed into the first four bytes only. Putting them
        // together by shifts needs neither alignment nor a certain byte order.
        const std::uint32_t low = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                       std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        // The first byte has seven more after it in this step and so uses t[7]; the last has none
        // and uses t[0].
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    }
    return ~c;
}

bool isJournalName(std::string_view name) {
    // The length 2 is given because a plain literal would end at its zero byte, which would then
    // not be searched for. A slash is refused since a name must stay one entry of its folder.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isJournalRelativeFolder(std::string_view folder) {
    return (folder.empty() || folder.front() != '/') && folder.find('\0') == std::string_view::npos;
}

// feed reads the version at byte 4, so the magic has to stay four bytes long.
std::string journalHead(std::uint32_t version) {
    std::string head(kJournalMagic);
    putU32(head, version);
    return head;
}

// The list must be in ascending order for the binary search, and removing an entry keeps it so.
// With 3, 4, 7 pending, settling 4 leaves 3, 7 and a second try returns false: an intent has one
// outcome.
bool PendingIntents::settle(std::uint64_t intent) {
    // Nearly always the last one: a run settles each move before the next.
    if (!m_pending.empty() && m_pending.back() == intent) {
        m_pending.pop_back();
        return true;
    }
    const auto found = std::lower_bound(m_pending.begin(), m_pending.end(), intent);
    if (found == m_pending.end() || *found != intent) {
        return false;
    }
    m_pending.erase(found);
    return true;
}

void appendIntent(std::string& out, std::uint64_t sequence, const IntentView& intent,
                  std::uint32_t version) {
    const std::size_t start = beginRecord(out, RecordType::Intent, sequence);
    putBytes(out, intent.folder);
    putBytes(out, intent.oldName);
    putBytes(out, intent.newName);
    if (version >= 2) {
        putIdentity(out, intent.before);
    } else {
        putU64(out, intent.before.device);
        putU64(out, intent.before.inode);
    }
    finishRecord(out, start);
}

void appendRecord(std::string& out, const JournalRecord& record, std::uint32_t version) {
    // One overload per kind of record: std::visit does not compile when a kind lacks its own.
    // Fields added here need the same place in decodePayload, under the same version.
    struct Encoder {
        std::string& out;
        bool v2;
        void operator()(const HeaderRecord& header) const {
            const std::size_t start = beginRecord(out, RecordType::Header, header.sequence);
            putU64(out, static_cast<std::uint64_t>(header.timeMicros));
            out.push_back(static_cast<char>(header.kind));
            putBytes(out, header.folder);
            putBytes(out, header.options);
            putBytes(out, header.undoes);
            if (v2) {
                putU64(out, header.folderDevice);
                putU64(out, header.folderInode);
                putU64(out, header.fileSystem);
                putU64(out, header.moves);
            }
            finishRecord(out, start);
        }
        void operator()(const IntentRecord& intent) const {
            appendIntent(out, intent.sequence,
                         {intent.folder, intent.oldName, intent.newName, intent.before},
                         v2 ? 2 : 1);
        }
        void operator()(const DoneRecord& done) const {
            const std::size_t start = beginRecord(out, RecordType::Done, done.sequence);
            putU64(out, done.intent);
            if (v2 && done.after) {
                putIdentity(out, *done.after);
            }
            finishRecord(out, start);
        }
        void operator()(const FailedRecord& failed) const {
            const std::size_t start = beginRecord(out, RecordType::Failed, failed.sequence);
            putU64(out, failed.intent);
            putU32(out, static_cast<std::uint32_t>(failed.errorCode));
            finishRecord(out, start);
        }
        void operator()(const EndRecord& end) const {
            const std::size_t start = beginRecord(out, RecordType::End, end.sequence);
            putU64(out, static_cast<std::uint64_t>(end.timeMicros));
            if (v2) {
                out.push_back(end.complete ? '\1' : '\0');
                putU64(out, end.intents);
                putU64(out, end.done);
                putU64(out, end.failed);
            }
            finishRecord(out, start);
        }
    };
    std::visit(Encoder{out, version >= 2}, record);
}

// Pieces may be cut anywhere, even inside the head or a frame; m_partial carries the unfinished
// bytes to the next call. Once reading has stopped, further calls take nothing and return false.
bool JournalParser::feed(std::string_view bytes, const Sink& sink) {
    while (!m_stop && !bytes.empty()) {
        if (m_version == 0) {
            const std::size_t take = std::min(kJournalHeadSize - m_partial.size(), bytes.size());
            m_partial.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (!isHeadPrefix(m_partial)) {
                stop(JournalStop::UnknownFormat);
            } else if (m_partial.size() == kJournalHeadSize) {
                m_version = getU32(m_partial, 4);
                m_validBytes = kJournalHeadSize;
                m_partial.clear();
            }
            continue;
        }
        if (m_partial.empty()) {
            // The usual case: whole records straight from the piece, the rest kept for later.
            bytes.remove_prefix(parseWhole(bytes, sink));
            if (!m_stop) {
                m_partial.assign(bytes);
            }
            break;
        }
        // Complete the record the last piece ended inside, and no more: after it, the
        // piece's own bytes are read where they lie.
        std::size_t wanted = kRecordFrameSize;
        // The length read here has already passed parseWhole's range check, which runs as soon as
        // a frame is whole, so `wanted` stays bounded. If the last piece left 5 bytes, one round
        // takes 3 to fill the 8-byte frame, and the next takes the payload, say 21 more.
        if (m_partial.size() >= kRecordFrameSize) {
            wanted += getU32(m_partial, 0);
        }
        const std::size_t take = std::min(wanted - m_partial.size(), bytes.size());
        m_partial.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (m_partial.size() >= kRecordFrameSize) {
            // Reads the record once it is whole; short of that, the next piece goes on.
            if (parseWhole(m_partial, sink) == m_partial.size()) {
                m_partial.clear();
            }
        }
    }
    return !m_stop;
}

// To be asked after the last piece. Input that ends before the head is whole, even an empty one,
// is torn; input that ends between two records is EndOfFile, with or without an end record.
JournalStop JournalParser::finish() const {
    if (m_stop) {
        return *m_stop;
    }
    return m_version == 0 || !m_partial.empty() ? JournalStop::Torn : JournalStop::EndOfFile;
}

// Returns how many bytes were used up. Stopping short means either an unfinished record or a
// corrupt one, and m_stop tells which.
std::size_t JournalParser::parseWhole(std::string_view bytes, const Sink& sink) {
    std::size_t at = 0;
    while (bytes.size() - at >= kRecordFrameSize) {
        const std::uint32_t length = getU32(bytes, at);
        // Tested before waiting for the payload, since a damaged length could otherwise make feed
        // gather gigabytes for a record that never completes.
        if (length < kMinPayload || length > kMaxPayload) {
            stop(JournalStop::Corrupt);
            break;
        }
        if (bytes.size() - at - kRecordFrameSize < length) {
            break; // torn, unless more bytes come
        }
        const std::string_view payload = bytes.substr(at + kRecordFrameSize, length);
        // The checksum comes first, so damaged bytes are never decoded.
        if (crc32c(payload, crc32c(bytes.substr(at, 4))) != getU32(bytes, at + 4) ||
            !acceptRecord(payload, sink)) {
            stop(JournalStop::Corrupt);
            break;
        }
        at += kRecordFrameSize + length;
        // Moves on only after a record was accepted, so validBytes() is the end of the last good
        // record.
        m_validBytes += kRecordFrameSize + length;
    }
    return at;
}

bool JournalParser::acceptRecord(std::string_view payload, const Sink& sink) {
    std::optional<JournalRecord> record = decodePayload(payload, m_version);
    if (!record || !accept(*record)) {
        return false;
    }
    // accept compares with m_next, so it rises only after that; the sink comes last and sees no
    // refused record.
    ++m_next;
    sink(std::move(*record));
    return true;
}

// The rules between records: order of sequence numbers, the header first and alone, outcomes
// only for pending intents, valid names.
bool JournalParser::accept(const JournalRecord& record) {
    const std::uint64_t sequence = std::visit([](const auto& r) { return r.sequence; }, record);
    // A gap, a repeat or anything after the end record is refused.
    if (sequence != m_next || m_ended) {
        return false;
    }
    if (const auto* header = std::get_if<HeaderRecord>(&record)) {
        // An undo run must name the run it undoes, and a rename run must name none.
        const bool undoNamesRun = (header->kind == RunKind::Undo) == !header->undoes.empty();
        return m_next == 0 && undoNamesRun && !header->folder.empty() &&
               header->folder.front() == '/' && header->folder.find('\0') == std::string::npos;
    }
    if (m_next == 0) {
        return false; // the header comes first
    }
    if (const auto* intent = std::get_if<IntentRecord>(&record)) {
        if (!isJournalRelativeFolder(intent->folder) || !isJournalName(intent->oldName) ||
            !isJournalName(intent->newName)) {
            return false;
        }
        // Sequence numbers only rise, so adding them as they come keeps the pending list in the
        // order settle searches by.
        m_pending.add(intent->sequence);
        return true;
    }
    if (const auto* done = std::get_if<DoneRecord>(&record)) {
        // Takes the intent off the list as well, so an outcome for an unknown or already settled
        // intent makes the record corrupt.
        return m_pending.settle(done->intent);
    }
    if (const auto* failed = std::get_if<FailedRecord>(&record)) {
        return m_pending.settle(failed->intent);
    }
    // Only an end record gets here; intents may still be pending.
    m_ended = true;
    return true;
}

// Reads an end record from a file's last bytes without parsing what lies before, so it vouches for
// nothing else in the file. The size is that of version 2, whose payload has 42 bytes against 17
// in version 1.
std::optional<EndRecord> endRecordOf(std::string_view tail) {
    if (tail.size() != kEndRecordSize) {
        return std::nullopt;
    }
    const std::uint32_t length = getU32(tail, 0);
    const std::string_view payload = tail.substr(kRecordFrameSize);
    if (length != payload.size() || crc32c(payload, crc32c(tail.substr(0, 4))) != getU32(tail, 4)) {
        return std::nullopt;
    }
    std::optional<JournalRecord> record = decodePayload(payload, 2);
    if (!record || !std::holds_alternative<EndRecord>(*record)) {
        return std::nullopt;
    }
    return std::get<EndRecord>(*record);
}

JournalContents parseJournal(std::string_view bytes) {
    JournalContents contents;
    JournalParser parser;
    // The result of feed can be dropped because finish() gives the reason; records read before a
    // torn or corrupt one are kept.
    parser.feed(bytes, [&contents](JournalRecord&& record) {
        contents.records.push_back(std::move(record));
    });
    contents.stop = parser.finish();
    contents.validBytes = parser.validBytes();
    contents.version = parser.version();
    return contents;
}

} // namespace l2h
