/*
 * Turns journal records into bytes and back, and decides how much of a file can be believed.
 * Writing goes through appendRecord() or appendIntent(): beginRecord() leaves room for a frame,
 * the fields follow, and finishRecord() fills in the length and a CRC-32C. parseJournal() walks
 * the other way, checking frame, checksum, fields and the rules between records in that order, and
 * stops at the first record that fails. Encoder and decoder must agree on the order and width of
 * the fields, since nothing in the bytes names them.
 */
#include "core/files/journal_format.h"

#include <algorithm>
#include <array>
#include <optional>

namespace l2h {

namespace {

// Slicing by eight: eight tables of 256 entries, one lookup per byte but eight bytes per step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] holds the CRC step for one byte, and tables[k] the same byte followed by k zero bytes,
// which lets the eight lookups of a step be combined by XOR. For example, 0x80 is shifted seven
// times down to 1 and then becomes the polynomial, so tables[0][0x80] is 0x82F63B78.
constexpr CrcTables makeCrcTables() {
    constexpr std::uint32_t polynomial = 0x82F63B78; // Castagnoli, reflected
    CrcTables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ polynomial : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    for (std::size_t slice = 1; slice < 8; ++slice) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[slice - 1][byte];
            // One more zero byte pushed through the previous table's value. Each slice needs the
            // one before it, so the outer loop must run upwards.
            tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

// Computed at compile time, so the tables need no set-up at start and are ready for any caller.
constexpr CrcTables kCrcTables = makeCrcTables();

// These values are stored in the files. Changing or reusing one would make existing journals
// unreadable or misread.
enum class RecordType : std::uint8_t { Header = 1, Intent = 2, Done = 3, Failed = 4, End = 5 };

// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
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

// A count of four bytes, then the bytes themselves with no terminator, so any byte may occur in
// them. An empty string is four zero bytes.
void putBytes(std::string& out, std::string_view bytes) {
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

std::uint32_t getU32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Goes through unsigned char because a plain char may be signed: 0xFF would widen to
        // 0xFFFFFFFF and set the bits above it. The caller must have made sure that four bytes
        // exist from `at` on.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Starts a record in `out`: a frame to be filled in by finishRecord, then type and sequence.
std::size_t beginRecord(std::string& out, RecordType type, std::uint64_t sequence) {
    // An offset and not a pointer, since appending may move the string's memory. It also allows
    // for bytes already in `out`, such as the journal head or held records.
    const std::size_t start = out.size();
    out.append(kRecordFrameSize, '\0');
    out.push_back(static_cast<char>(type));
    putU64(out, sequence);
    return start;
}

// Must follow the last field, as the length is taken from what was appended since `start`. A done
// record has 1 byte of type, 8 of sequence and 8 of intent, so its length is 17, stored as 11 00
// 00 00 in hex.
void finishRecord(std::string& out, std::size_t start) {
    const auto length = static_cast<std::uint32_t>(out.size() - start - kRecordFrameSize);
    for (std::size_t i = 0; i < 4; ++i) {
        out[start + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    const std::string_view view(out);
    // The checksum runs over the four length bytes and then the payload, skipping its own field.
    // The length must therefore be in place already; covering it means a damaged length is noticed
    // too.
    const std::uint32_t crc =
        crc32c(view.substr(start + kRecordFrameSize), crc32c(view.substr(start, 4)));
    for (std::size_t i = 0; i < 4; ++i) {
        out[start + 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
}

// Reads a payload front to back; any read past its end leaves it failed.
class PayloadReader {
public:
    // Keeps a view only, so the payload must outlive the reader.
    explicit PayloadReader(std::string_view bytes) : m_bytes(bytes) {}

    // take() has already moved past the byte, hence the index one back; the other reads look back
    // the same way. The 0 of a failed read looks like real data, so results count only once
    // complete() is true.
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
        // The low half comes first, matching putU64(). The high half is widened before the shift,
        // as shifting a 32-bit value by 32 is undefined.
        return getU32(m_bytes, m_at - 8) | (std::uint64_t{getU32(m_bytes, m_at - 4)} << 32);
    }
    std::string bytes() {
        const std::uint32_t count = u32();
        // The count comes from the file, so it is checked against what is left before any memory
        // is allocated for it.
        if (!take(count)) {
            return {};
        }
        return std::string(m_bytes.substr(m_at - count, count));
    }
    // True when every read fitted and the payload was used up exactly.
    bool complete() const { return m_ok && m_at == m_bytes.size(); }

private:
    bool take(std::size_t count) {
        // Comparing with the remainder avoids m_at + count, which could wrap for a huge count;
        // m_at never passes the size, so the subtraction cannot. Once failed, even a request for 0
        // bytes fails.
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

// Reads the fields in the order appendRecord() wrote them and leaves the check for missing bytes
// to the end. It judges one payload alone; whether the record fits its place in the file is for
// RecordRules.
std::optional<JournalRecord> decodePayload(std::string_view payload) {
    PayloadReader in(payload);
    // RecordType has a fixed underlying type, so any byte can be cast to it; an unknown one ends
    // in the default case.
    const auto type = static_cast<RecordType>(in.u8());
    const std::uint64_t sequence = in.u64();
    JournalRecord record;
    switch (type) {
    case RecordType::Header: {
        HeaderRecord header;
        header.sequence = sequence;
        header.timeMicros = static_cast<std::int64_t>(in.u64());
        const std::uint8_t kind = in.u8();
        // Checked as a number before the cast, so a RunKind other than these two never reaches a
        // caller.
        if (kind != static_cast<std::uint8_t>(RunKind::Rename) &&
            kind != static_cast<std::uint8_t>(RunKind::Undo)) {
            return std::nullopt;
        }
        header.kind = static_cast<RunKind>(kind);
        header.folder = in.bytes();
        header.options = in.bytes();
        header.undoes = in.bytes();
        record = std::move(header);
        break;
    }
    case RecordType::Intent: {
        IntentRecord intent;
        intent.sequence = sequence;
        intent.folder = in.bytes();
        intent.oldName = in.bytes();
        intent.newName = in.bytes();
        intent.device = in.u64();
        intent.inode = in.u64();
        record = std::move(intent);
        break;
    }
    case RecordType::Done:
        record = DoneRecord{sequence, in.u64()};
        break;
    case RecordType::Failed: {
        const std::uint64_t intent = in.u64();
        // Undoes the cast to unsigned made when writing, so a negative value comes back as it was.
        record = FailedRecord{sequence, intent, static_cast<std::int32_t>(in.u32())};
        break;
    }
    case RecordType::End:
        record = EndRecord{sequence, static_cast<std::int64_t>(in.u64())};
        break;
    default:
        return std::nullopt;
    }
    // Refuses a payload that was too short and one with bytes left over. Adding a field to a
    // record type therefore makes its older records unreadable, unless the format version tells
    // them apart.
    if (!in.complete()) {
        return std::nullopt;
    }
    return record;
}

// The rules between records: order of sequence numbers, the header first and alone, outcomes
// only for pending intents, valid names.
class RecordRules {
public:
    // Takes the records in file order and remembers what it has seen. Numbers must run 0, 1, 2
    // without gap or repeat, and nothing may follow an end record. A refused record does not
    // advance m_next; parseJournal() stops there.
    bool accept(const JournalRecord& record) {
        const std::uint64_t sequence = std::visit([](const auto& r) { return r.sequence; }, record);
        if (sequence != m_next || m_ended) {
            return false;
        }
        const bool ok = std::visit([this](const auto& r) { return check(r); }, record);
        if (ok) {
            ++m_next;
        }
        return ok;
    }

private:
    bool check(const HeaderRecord& header) const {
        // True when both sides agree: an undo run with an id, or another run without one. A rename
        // that names an undone run, or an undo that names none, is refused.
        const bool undoNamesRun = (header.kind == RunKind::Undo) == !header.undoes.empty();
        // Sequence 0 is the only place for a header, so a second one is refused even when its
        // number is the next expected.
        return m_next == 0 && undoNamesRun && !header.folder.empty() &&
               header.folder.front() == '/' && header.folder.find('\0') == std::string::npos;
    }
    bool check(const IntentRecord& intent) {
        if (m_next == 0 || !isJournalRelativeFolder(intent.folder) ||
            !isJournalName(intent.oldName) || !isJournalName(intent.newName)) {
            return false;
        }
        m_intents.push_back(intent.sequence); // ascending, since sequences are
        m_hasOutcome.push_back(false);
        return true;
    }
    // No test for the header is needed here: without an accepted intent settle() finds nothing, so
    // an outcome as the first record is refused.
    bool check(const DoneRecord& done) { return settle(done.intent); }
    bool check(const FailedRecord& failed) { return settle(failed.intent); }
    bool check(const EndRecord&) {
        // An end record as the very first is refused, as there is no header for it to close.
        // Otherwise the flag makes accept() refuse whatever comes after.
        m_ended = m_next != 0;
        return m_ended;
    }

    bool settle(std::uint64_t intent) {
        const auto found = std::lower_bound(m_intents.begin(), m_intents.end(), intent);
        if (found == m_intents.end() || *found != intent) {
            return false;
        }
        const auto index = static_cast<std::size_t>(found - m_intents.begin());
        // One outcome per intent: a second would leave it open whether the rename happened.
        if (m_hasOutcome[index]) {
            return false;
        }
        m_hasOutcome[index] = true;
        return true;
    }

    std::uint64_t m_next = 0;
    bool m_ended = false;
    std::vector<std::uint64_t> m_intents;
    std::vector<bool> m_hasOutcome;
};

} // namespace

// Passing an earlier result as `crc` continues it, so crc32c(b, crc32c(a)) equals the checksum of
// a followed by b: the inversion at the end of one call is undone at the start of the next.
// Framing and parsing both rely on this.
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc) noexcept {
    const auto& t = kCrcTables;
    std::uint32_t c = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    while (n >= 8) {
        // The four bytes are put together by hand, lowest first, so the result is the same on any
        // byte order and the data need not be aligned.
        const std::uint32_t low = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                       std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        // The first byte of the eight has seven more behind it and so uses t[7]; the last has none
        // and uses t[0].
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    // The 0 to 7 bytes left over, one at a time: 20 bytes take two steps of eight and four of
    // these.
    while (n-- > 0) {
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    }
    return ~c;
}

bool isJournalName(std::string_view name) {
    // The length 2 is given because the literal would otherwise end at its NUL, and a NUL in a
    // name would go unnoticed. "a/b", "." and ".." are refused, while "..." and ".a" pass.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isJournalRelativeFolder(std::string_view folder) {
    // Empty is allowed and stands for the run's own folder, so front() may be called only after
    // the empty test.
    return (folder.empty() || folder.front() != '/') && folder.find('\0') == std::string_view::npos;
}

// Both the constructor of the writer and parseJournal() take the head from here, so a new version
// number makes older files stop as UnknownFormat, not be misread.
std::string journalHead() {
    std::string head(kJournalMagic);
    putU32(head, kJournalVersion);
    return head;
}

void appendIntent(std::string& out, std::uint64_t sequence, const IntentView& intent) {
    const std::size_t start = beginRecord(out, RecordType::Intent, sequence);
    putBytes(out, intent.folder);
    putBytes(out, intent.oldName);
    putBytes(out, intent.newName);
    putU64(out, intent.device);
    putU64(out, intent.inode);
    finishRecord(out, start);
}

void appendRecord(std::string& out, const JournalRecord& record) {
    struct Encoder {
        std::string& out;
        void operator()(const HeaderRecord& header) const {
            const std::size_t start = beginRecord(out, RecordType::Header, header.sequence);
            putU64(out, static_cast<std::uint64_t>(header.timeMicros));
            out.push_back(static_cast<char>(header.kind));
            putBytes(out, header.folder);
            putBytes(out, header.options);
            putBytes(out, header.undoes);
            finishRecord(out, start);
        }
        void operator()(const IntentRecord& intent) const {
            // Hands over to appendIntent(), so an intent has one encoding whichever way it is
            // written.
            appendIntent(
                out, intent.sequence,
                {intent.folder, intent.oldName, intent.newName, intent.device, intent.inode});
        }
        void operator()(const DoneRecord& done) const {
            const std::size_t start = beginRecord(out, RecordType::Done, done.sequence);
            putU64(out, done.intent);
            finishRecord(out, start);
        }
        void operator()(const FailedRecord& failed) const {
            const std::size_t start = beginRecord(out, RecordType::Failed, failed.sequence);
            putU64(out, failed.intent);
            // The value's bits are kept as they are: -1 is stored as four FF bytes and decoded to
            // -1 again.
            putU32(out, static_cast<std::uint32_t>(failed.errorCode));
            finishRecord(out, start);
        }
        void operator()(const EndRecord& end) const {
            const std::size_t start = beginRecord(out, RecordType::End, end.sequence);
            putU64(out, static_cast<std::uint64_t>(end.timeMicros));
            finishRecord(out, start);
        }
    };
    std::visit(Encoder{out}, record);
}

JournalContents parseJournal(std::string_view bytes) {
    JournalContents contents;
    const std::string head = journalHead();
    if (bytes.size() < head.size()) {
        // A file shorter than the head is torn if it matches the head as far as it goes, as after
        // a crash during creation; an empty file counts as this too. Any other short file is a
        // foreign format.
        contents.stop = std::string_view(head).starts_with(bytes) ? JournalStop::Torn
                                                                  : JournalStop::UnknownFormat;
        return contents;
    }
    if (!bytes.starts_with(head)) {
        contents.stop = JournalStop::UnknownFormat;
        return contents;
    }
    std::size_t at = head.size();
    // Marks the end of what was accepted. It moves only after a record passes all checks, so on an
    // early stop it still points to the end of the last good one.
    contents.validBytes = at;
    RecordRules rules;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        if (left < kRecordFrameSize) {
            contents.stop = JournalStop::Torn;
            return contents;
        }
        const std::uint32_t length = getU32(bytes, at);
        // Tested before comparing with the bytes left, so an impossible length counts as
        // corruption and not as a record cut short.
        if (length < kMinPayload || length > kMaxPayload) {
            contents.stop = JournalStop::Corrupt;
            return contents;
        }
        // The frame is known to fit, so the subtraction cannot wrap. A believable length that runs
        // past the end of the file is what an unfinished write leaves behind.
        if (left - kRecordFrameSize < length) {
            contents.stop = JournalStop::Torn;
            return contents;
        }
        const std::string_view payload = bytes.substr(at + kRecordFrameSize, length);
        if (crc32c(payload, crc32c(bytes.substr(at, 4))) != getU32(bytes, at + 4)) {
            contents.stop = JournalStop::Corrupt;
            return contents;
        }
        std::optional<JournalRecord> record = decodePayload(payload);
        // A matching checksum shows only that the bytes are as written; a record with unknown
        // fields or out of its place still ends the reading. The order matters, since accept()
        // needs a decoded record.
        if (!record || !rules.accept(*record)) {
            contents.stop = JournalStop::Corrupt;
            return contents;
        }
        contents.records.push_back(std::move(*record));
        at += kRecordFrameSize + length;
        contents.validBytes = at;
    }
    // Reached when the last record ends exactly at the end of the bytes, or when only the head is
    // there; `stop` then keeps the value it began with.
    return contents;
}

} // namespace l2h
