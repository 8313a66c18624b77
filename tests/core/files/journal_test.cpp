/*
 * Tests the journal's byte format, and the writing, reading, listing and pruning of runs. A
 * JournalWriter logs an intent before a rename and its outcome after it; the parser turns the
 * bytes back into records, from which renamesToUndo makes undo steps and listRuns makes summaries.
 * The damage tests cut, flip or extend a real journal, or build bytes with journalHead and
 * appendRecord, and expect the whole records before the damage to survive. Two tests fork a child,
 * one to be killed while writing and one to run into a file size limit.
 */
#include "core/files/journal.h"

#include "core/files/journal_format.h"
#include "core/system/file_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Binary, so that CR, LF and NUL bytes arrive as they are on the disk. A file that cannot be
// opened gives an empty string, not an error.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes a file as a run would have it: the user's, mode 0600.
void writeBytes(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary and is closed at the end of this statement, so the bytes are in
    // the file before its mode changes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // Replaces the whole mode: the reader refuses journals open to others, and the umask alone
    // would usually leave the file readable by them.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Lists whatever lies in the folder, journal or not, so a stray file shows up in a comparison.
std::vector<std::string> journalFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().native());
    }
    // A directory iterator gives no fixed order; sorted names can be compared with a sorted list
    // of expected ones.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky, so an
    // unexpected special bit also fails a comparison.
    return info.st_mode & 07777;
}

// In the unit of the journal's own times, so a test can take one value before and one after a run
// and check that the header's time lies between them.
std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive this object; the callers pass
    // literals.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied at once, because setenv may make the pointer that getenv gave invalid.
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was not set is removed again, which is not the same as leaving it set to
        // an empty value.
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would put the old value back a second time, possibly in the middle of a later test.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Every byte a name may hold, CR and LF among them; "/" and NUL are the two it may not.
std::string everyNameByte() {
    std::string bytes;
    // Gives 254 bytes, the values 1 to 255 without the slash, and so still fits the usual limit of
    // 255 bytes for a name.
    for (int c = 1; c < 256; ++c) {
        if (c != '/') {
            bytes.push_back(static_cast<char>(c));
        }
    }
    return bytes;
}

// Holds a byte that is not valid UTF-8 and a line break, so the tests that use it also show that
// the run folder is kept as bytes and not as text.
constexpr std::string_view kRunFolder = "/srv/music/\xff\r\nGreek";

RunStart renameRun() {
    // The last field names the run being undone and stays empty for a rename run; the writer
    // refuses a rename that fills it.
    return {RunKind::Rename, kRunFolder, "forward; sub-folders", {}};
}

// Gives each test a temporary folder of its own, so the runs of one test never show in the listing
// of another.
class Journal : public testing::Test {
protected:
    // Only a path: nothing is made here, so a test can check what the writer creates by itself.
    fs::path folder() const { return dir.path() / "journal"; }

    // A closed journal of three renames: one done, one failed, one that never got its outcome.
    std::string threeRenames() {
        // Yields seven records: the header 0, intent 1 with done 2, intent 3 with failed 4, intent
        // 5 alone, and the end 6. Several tests rely on these numbers and on the end being last.
        JournalWriter writer(folder(), renameRun());
        const auto a = writer.intent("", "Kalimera.mp3", "Καλημέρα.mp3", 1, 10);
        EXPECT_TRUE(writer.done(a.sequence));
        const auto b = writer.intent("sub", "Nero.txt", "Νερό.txt", 1, 11);
        EXPECT_TRUE(writer.failed(b.sequence, EACCES));
        EXPECT_TRUE(writer.intent("sub/deeper", "Fos.ogg", "Φως.ogg", 1, 12));
        EXPECT_EQ(writer.close(), 0);
        // Read from the path after close, so the bytes are what really reached the file.
        return contentOf(writer.path());
    }

    TempDir dir;
};

// Fixed reference values tie the checksum to CRC-32C itself. A change to the algorithm would
// otherwise go unseen, since writer and reader would change together while journals written
// earlier could no longer be read.
TEST(JournalChecksum, MatchesCrc32cReferenceValues) {
    EXPECT_EQ(crc32c(""), 0u);
    EXPECT_EQ(crc32c("123456789"), 0xE3069283u);
    // The length is given, because a literal of NUL bytes would end at its first byte.
    EXPECT_EQ(crc32c(std::string(32, '\0')), 0x8A9136AAu);
    EXPECT_EQ(crc32c(std::string(32, '\xff')), 0x62A8AB43u);
}

// The second argument carries on from an earlier checksum. Framing relies on this, since it sums
// the length and then the payload without joining them.
TEST(JournalChecksum, SameInOnePieceAndInPiecesOfEveryLength) {
    const std::string bytes = everyNameByte();
    const std::uint32_t whole = crc32c(bytes);
    // The cut runs from 0 to 40, so the first piece is empty once and the second piece begins at
    // each offset modulo 8.
    for (std::size_t cut = 0; cut <= 40; ++cut) {
        const std::string_view view(bytes);
        EXPECT_EQ(crc32c(view.substr(cut), crc32c(view.substr(0, cut))), whole) << cut;
    }
}

// Sends awkward names through the writer, the file and the reader, and compares what comes back
// with what went in. Names are bytes to the file system, so nothing may be escaped, trimmed or
// normalised on the way.
TEST_F(Journal, RecordsComeBackByteForByteWithHostileNames) {
    struct Case {
        std::string folder;
        std::string oldName;
        std::string newName;
    };
    // The rows cover line breaks inside names, bytes that are not UTF-8, names of the full 255
    // bytes, and names such as "..." that only look like the forbidden "." and "..".
    const std::vector<Case> cases = {
        {"", "plain.mp3", "Πλαίν.mp3"},
        {"", "cr\rin", "lf\nin"},
        {"sub\r\n/\xff\xfe", "\xff", "\xce\xb1\r\n"},
        {"", std::string(255, 'n'), std::string(255, '\xce')},
        {"a/b/c", everyNameByte(), " leading and trailing "},
        {"..x/.y", "...", ".hidden"},
    };
    const std::int64_t before = nowMicros();
    JournalWriter writer(folder(), renameRun());
    std::vector<std::uint64_t> sequences;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The device counts down from the largest 64-bit value, and the inode sets bit 0, 9, 18,
        // 27, 36 or 45, each in a different byte. A field cut to 32 bits or written in the wrong
        // byte order would not come back the same.
        const auto appended = writer.intent(c.folder, c.oldName, c.newName, ~std::uint64_t{0} - i,
                                            std::uint64_t{1} << (i * 9));
        ASSERT_TRUE(appended) << i;
        sequences.push_back(appended.sequence);
        // Even cases succeed and odd ones fail with their own index, 1, 3 or 5, as the error code,
        // so an outcome tied to the wrong intent is noticed.
        ASSERT_TRUE(i % 2 == 0 ? writer.done(appended.sequence)
                               : writer.failed(appended.sequence, static_cast<int>(i)));
    }
    ASSERT_EQ(writer.close(), 0);
    const std::int64_t after = nowMicros();

    const JournalContents contents = readJournalFile(writer.path());
    EXPECT_EQ(contents.stop, JournalStop::EndOfFile);
    EXPECT_TRUE(contents.endedCleanly());
    // One header, one end, and an intent with its outcome for each case: 2 + 2 * 6 = 14.
    ASSERT_EQ(contents.records.size(), 2 + 2 * cases.size());

    const auto& header = std::get<HeaderRecord>(contents.records.front());
    EXPECT_EQ(header.sequence, 0u);
    EXPECT_EQ(header.kind, RunKind::Rename);
    EXPECT_EQ(header.folder, kRunFolder);
    EXPECT_EQ(header.options, "forward; sub-folders");
    EXPECT_EQ(header.undoes, "");
    // The bounds were taken before the writer was made and after it closed, so the check holds
    // however slow the machine is.
    EXPECT_GE(header.timeMicros, before);
    EXPECT_LE(header.timeMicros, after);

    // The steps come in the order of the intents, so index i here matches case i above.
    const std::vector<UndoStep> steps = renamesToUndo(contents);
    ASSERT_EQ(steps.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const IntentRecord& intent = steps[i].intent;
        EXPECT_EQ(intent.sequence, sequences[i]);
        EXPECT_EQ(intent.folder, cases[i].folder) << i;
        EXPECT_EQ(intent.oldName, cases[i].oldName) << i;
        EXPECT_EQ(intent.newName, cases[i].newName) << i;
        EXPECT_EQ(intent.before.device, ~std::uint64_t{0} - i);
        EXPECT_EQ(intent.before.inode, std::uint64_t{1} << (i * 9));
        EXPECT_EQ(steps[i].outcome, i % 2 == 0 ? RenameOutcome::Done : RenameOutcome::Failed);
        EXPECT_EQ(steps[i].errorCode, i % 2 == 0 ? 0 : static_cast<int>(i));
    }
    // Sequence numbers run 0, 1, 2, ... through every record.
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        // Each record type has a sequence field, so one generic visitor reads it whatever the
        // variant holds.
        EXPECT_EQ(std::visit([](const auto& r) { return r.sequence; }, contents.records[i]), i);
    }
}

// Goes through listRuns and readRun as a caller would, not through the bytes. The third intent has
// no outcome record and must be Unknown: after a crash nobody can tell from the journal whether
// that rename took place.
TEST_F(Journal, UndoStepsSayWhatBecameOfEachIntent) {
    threeRenames();
    const auto runs = listRuns(folder());
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<UndoStep> steps = renamesToUndo(readRun(folder(), runs[0].id));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].intent.oldName, "Kalimera.mp3");
    EXPECT_EQ(steps[0].outcome, RenameOutcome::Done);
    EXPECT_EQ(steps[1].intent.folder, "sub");
    EXPECT_EQ(steps[1].outcome, RenameOutcome::Failed);
    EXPECT_EQ(steps[1].errorCode, EACCES);
    EXPECT_EQ(steps[2].intent.newName, "Φως.ogg");
    EXPECT_EQ(steps[2].outcome, RenameOutcome::Unknown);
}

// The writer has to turn down what the parser would call corrupt, or a single bad name would make
// the rest of the journal unreadable. A refusal must write nothing, use no sequence number and
// leave the writer working.
TEST_F(Journal, RefusesWhatTheReaderWouldTakeForCorruptionAndGoesOn) {
    JournalWriter writer(folder(), renameRun());
    const auto good = writer.intent("", "a", "b", 1, 2);
    ASSERT_TRUE(good);
    struct Case {
        const char* what;
        std::string folder;
        std::string oldName;
        std::string newName;
    };
    // The strings with a NUL are given their length, since they would otherwise end before it and
    // test only "a" or "s".
    const std::vector<Case> refused = {
        {"empty old name", "", "", "b"},
        {"empty new name", "", "a", ""},
        {"dot", "", ".", "b"},
        {"dot dot", "", "a", ".."},
        {"slash in a name", "", "a/b", "c"},
        {"NUL in a name", "", std::string("a\0b", 3), "c"},
        {"absolute folder", "/etc", "a", "b"},
        {"NUL in the folder", std::string("s\0t", 3), "a", "b"},
    };
    for (const auto& c : refused) {
        // Refused with EINVAL in the returned value; nothing is thrown.
        EXPECT_EQ(writer.intent(c.folder, c.oldName, c.newName, 1, 2).error, EINVAL) << c.what;
    }
    EXPECT_EQ(writer.done(good.sequence + 100).error, EINVAL) << "no such intent";
    EXPECT_EQ(writer.done(0).error, EINVAL) << "the header is no intent";
    ASSERT_TRUE(writer.done(good.sequence));
    // An intent takes one outcome only, and the first one stands.
    EXPECT_EQ(writer.failed(good.sequence, EIO).error, EINVAL) << "a second outcome";
    // error() is for failed writes. The refusals above are the caller's mistake and must not show
    // here, or the run could not go on.
    EXPECT_EQ(writer.error(), 0);
    ASSERT_TRUE(writer.intent("", "c", "d", 1, 3));
    ASSERT_EQ(writer.close(), 0);

    const JournalContents contents = readJournalFile(writer.path());
    EXPECT_EQ(contents.stop, JournalStop::EndOfFile);
    // Had a refused call left anything behind, there would be more than five records or a gap in
    // the numbers.
    EXPECT_EQ(contents.records.size(), 5u); // header, intent, done, intent, end
    EXPECT_EQ(writer.intent("", "e", "f", 1, 4).error, EBADF) << "after close";
}

// Simulates a write that stopped at any byte of the last record. The reader must give back the
// records before it and report Torn, which is the normal trace of a crash and not damage.
TEST_F(Journal, TornLastRecordIsIgnoredAtEveryCut) {
    const std::string bytes = threeRenames();
    const JournalContents whole = parseJournal(bytes);
    ASSERT_EQ(whole.records.size(), 7u);
    // Where the end record starts: the length of the file without it.
    std::string withoutLast = journalHead();
    // Stops one short of the end, so the end record is left out.
    for (std::size_t i = 0; i + 1 < whole.records.size(); ++i) {
        appendRecord(withoutLast, whole.records[i]);
    }
    // Encoding the parsed records again must give the same bytes; otherwise the size used as the
    // border below would be wrong.
    ASSERT_TRUE(bytes.starts_with(withoutLast));
    const std::vector<JournalRecord> kept(whole.records.begin(), whole.records.end() - 1);

    // Starts one byte into the end record. A cut exactly at the border leaves only whole records
    // and would be EndOfFile, not Torn.
    for (std::size_t cut = withoutLast.size() + 1; cut < bytes.size(); ++cut) {
        const JournalContents torn = parseJournal(std::string_view(bytes).substr(0, cut));
        EXPECT_EQ(torn.stop, JournalStop::Torn) << cut;
        EXPECT_EQ(torn.records, kept) << cut;
        // Says where the whole records end, which is the length to which a torn file could be cut
        // back.
        EXPECT_EQ(torn.validBytes, withoutLast.size()) << cut;
        EXPECT_FALSE(torn.endedCleanly());
    }
    // Cut inside the head: nothing, but not an error either.
    for (std::size_t cut = 0; cut < kJournalHeadSize; ++cut) {
        const JournalContents torn = parseJournal(std::string_view(bytes).substr(0, cut));
        EXPECT_EQ(torn.stop, JournalStop::Torn) << cut;
        EXPECT_TRUE(torn.records.empty());
    }
}

// A file may end in blocks of zeros or leftovers after a power loss. Whatever follows the last
// whole record, the records before it must come back and validBytes must still point at their end.
TEST_F(Journal, GarbageAfterTheLastWholeRecordIsIgnored) {
    const std::string bytes = threeRenames();
    const JournalContents whole = parseJournal(bytes);
    const std::vector<std::string> tails = {
        std::string(1, '\0'), std::string(7, '\0'), std::string(4096, '\0'),
        std::string(64, '\xff'), "garbage that is long enough to hold a frame and a payload"};
    for (const auto& tail : tails) {
        const JournalContents read = parseJournal(bytes + tail);
        EXPECT_EQ(read.records, whole.records) << tail.size();
        // Which stop is reported depends on how the tail reads as a frame, so only the claim of a
        // clean end is ruled out.
        EXPECT_NE(read.stop, JournalStop::EndOfFile) << tail.size();
        EXPECT_EQ(read.validBytes, bytes.size());
    }
}

// Damages each byte of one record in the middle of the file. Reading must end just before it and
// not skip ahead, although whole records follow.
TEST_F(Journal, FlippedByteStopsReadingAtItsRecord) {
    const std::string bytes = threeRenames();
    const JournalContents whole = parseJournal(bytes);
    // Record 3 (the second intent) lies between these offsets.
    std::string prefix = journalHead();
    // Records 0, 1 and 2 are the header, the first intent and its done, so the prefix ends where
    // the second intent starts.
    for (std::size_t i = 0; i < 3; ++i) {
        appendRecord(prefix, whole.records[i]);
    }
    std::string record;
    appendRecord(record, whole.records[3]);
    // Makes sure the offsets really frame that record before any damage is done at them.
    ASSERT_EQ(bytes.substr(prefix.size(), record.size()), record);

    for (std::size_t at = prefix.size(); at < prefix.size() + record.size(); ++at) {
        // Flips the lowest bit, the highest bit and the whole byte at each place, the frame's
        // length and checksum included.
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            const JournalContents read = parseJournal(damaged);
            ASSERT_EQ(read.records.size(), 3u) << at;
            // A damaged length may make the record seem longer than the file, so the kind of stop
            // is left open.
            EXPECT_NE(read.stop, JournalStop::EndOfFile) << at;
            EXPECT_EQ(read.validBytes, prefix.size());
        }
    }
}

// The head is the four bytes L2HJ followed by the version, lowest byte first, so index 3 is the
// last letter and index 4 the version. Version 2 is the current one, which makes 3 a newer and 0
// an impossible version.
TEST_F(Journal, AnotherFormatIsNotRead) {
    const std::string bytes = threeRenames();
    std::string otherMagic = bytes;
    otherMagic[3] = 'X';
    std::string newerVersion = bytes;
    newerVersion[4] = 3;
    std::string versionZero = bytes;
    versionZero[4] = 0;
    // The two short inputs differ on purpose: "XYZ" is already wrong and can never become a
    // journal, while "L2" may be the start of a head that was cut.
    const std::vector<std::pair<std::string, JournalStop>> cases = {
        {otherMagic, JournalStop::UnknownFormat},
        {newerVersion, JournalStop::UnknownFormat},
        {versionZero, JournalStop::UnknownFormat},
        {"XYZ", JournalStop::UnknownFormat},
        {"L2", JournalStop::Torn},
    };
    for (const auto& [damaged, stop] : cases) {
        const JournalContents read = parseJournal(damaged);
        EXPECT_EQ(read.stop, stop) << damaged.size();
        EXPECT_TRUE(read.records.empty());
        // Nothing of a foreign file counts as valid, not even its head.
        EXPECT_EQ(read.validBytes, 0u);
    }
}

// Covers what version 2 added: the identity of the run's folder, the size and time of a file, the
// identity after a move, and whether the run looked at everything.
TEST_F(Journal, VersionTwoFieldsComeBack) {
    RunStart start = renameRun();
    start.folderDevice = 0xFD01;
    // Uses all 64 bits, so a field passed through a signed or narrower type would come back
    // changed.
    start.folderInode = ~std::uint64_t{0};
    start.fileSystem = 0xEF53;
    JournalWriter writer(folder(), start);
    // The time is signed: -5 lies before the epoch and must come back negative.
    const FileIdentity before{1, 2, 300, -5};
    // Differs from the identity before in device and inode, so the two cannot be mixed up
    // unnoticed.
    const FileIdentity after{9, 8, 300, 1'700'000'000'123'456'789};
    const auto moved = writer.intent("", "a", "b", before);
    ASSERT_TRUE(writer.done(moved.sequence, after));
    const auto unseen = writer.intent("sub", "c", "d", FileIdentity{3, 4, 0, 0});
    ASSERT_TRUE(writer.done(unseen.sequence)); // moved, but not looked at after
    const auto refused = writer.intent("", "e", "f", FileIdentity{5, 6, 7, 8});
    ASSERT_TRUE(writer.failed(refused.sequence, EEXIST));
    // False means that the run came to its end in order but did not get through everything; the
    // end record is written all the same.
    ASSERT_EQ(writer.close(false), 0);

    const JournalContents contents = readJournalFile(writer.path());
    EXPECT_EQ(contents.version, 2u);
    EXPECT_EQ(contents.stop, JournalStop::EndOfFile);
    const auto& header = std::get<HeaderRecord>(contents.records.front());
    EXPECT_EQ(header.folderDevice, 0xFD01u);
    EXPECT_EQ(header.folderInode, ~std::uint64_t{0});
    EXPECT_EQ(header.fileSystem, 0xEF53u);
    const auto& end = std::get<EndRecord>(contents.records.back());
    EXPECT_FALSE(end.complete);

    const std::vector<UndoStep> steps = renamesToUndo(contents);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].intent.before, before);
    EXPECT_EQ(steps[0].after, after);
    EXPECT_EQ(steps[1].outcome, RenameOutcome::Done);
    // Empty rather than an identity of zeros, so an undo can tell "not looked at" from a real
    // value.
    EXPECT_FALSE(steps[1].after);
    EXPECT_EQ(steps[2].intent.before, (FileIdentity{5, 6, 7, 8}));
    EXPECT_FALSE(steps[2].after);

    const auto runs = listRuns(folder());
    ASSERT_EQ(runs.size(), 1u);
    // The two flags are independent: there is an end record, yet it says the run was not complete.
    EXPECT_TRUE(runs[0].endedCleanly);
    EXPECT_FALSE(runs[0].complete);
    EXPECT_EQ(runs[0].endTimeMicros, end.timeMicros);
    EXPECT_GE(runs[0].endTimeMicros, runs[0].timeMicros);
    EXPECT_EQ(runs[0].folderDevice, 0xFD01u);
    EXPECT_EQ(runs[0].folderInode, ~std::uint64_t{0});
    EXPECT_EQ(runs[0].fileSystem, 0xEF53u);
    EXPECT_FALSE(runs[0].live);
}

// Only an undo that ended cleanly having looked at every move counts.
TEST_F(Journal, UndoneOnlyByACleanCompleteUndo) {
    // Adds one undo run after another for the same rename run, each coming closer to a proper end,
    // and asks after each whether the rename run counts as undone.
    threeRenames();
    const std::string renameId = listRuns(folder()).at(0).id;
    const RunStart undo{RunKind::Undo, kRunFolder, "undo", renameId};
    // Reads the folder anew on each call, since the answer depends on the other runs in the list
    // and not only on the run itself.
    auto undone = [&] {
        const auto runs = listRuns(folder());
        const auto run = std::find_if(runs.begin(), runs.end(),
                                      [&](const RunSummary& r) { return r.id == renameId; });
        return isUndone(*run, runs);
    };
    EXPECT_FALSE(undone());
    {
        JournalWriter crashed(folder(), undo); // never closed
        // The undo run is in the folder already but has no end yet; naming the run it undoes is
        // not enough.
        EXPECT_FALSE(undone()) << "still going";
    }
    EXPECT_FALSE(undone()) << "stopped without an end";
    JournalWriter cancelled(folder(), undo);
    // Has an end record, but one that says the undo did not look at everything.
    ASSERT_EQ(cancelled.close(false), 0);
    EXPECT_FALSE(undone()) << "cancelled";
    JournalWriter finished(folder(), undo);
    ASSERT_EQ(finished.close(), 0);
    // The earlier failed tries stay in the folder, and one complete undo is enough beside them.
    EXPECT_TRUE(undone());
}

// A version 1 file, byte by byte as that version's writer made it, not through this encoder.
class V1Bytes {
public:
    // The length is passed because the version holds three NUL bytes, at the first of which the
    // literal would otherwise end.
    V1Bytes() : m_file("L2HJ\x01\x00\x00\x00", 8) {}
    V1Bytes& u8(std::uint8_t v) { return put(v, 1); }
    V1Bytes& u32(std::uint32_t v) { return put(v, 4); }
    V1Bytes& u64(std::uint64_t v) { return put(v, 8); }
    // A string is stored as its length in four bytes followed by its bytes, with no terminator.
    V1Bytes& bytes(std::string_view b) {
        u32(static_cast<std::uint32_t>(b.size()));
        m_payload += b;
        return *this;
    }
    // Frames the payload built so far as a record.
    V1Bytes& record() {
        std::string length;
        for (int i = 0; i < 4; ++i) {
            length.push_back(static_cast<char>((m_payload.size() >> (8 * i)) & 0xFF));
        }
        // The checksum covers the length and then the payload, though in the file it stands
        // between the two. A damaged length is therefore caught as well.
        const std::uint32_t crc = crc32c(m_payload, crc32c(length));
        m_file += length;
        for (int i = 0; i < 4; ++i) {
            m_file.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
        }
        m_file += m_payload;
        // Emptied so that the next chain of calls starts a new record.
        m_payload.clear();
        return *this;
    }
    const std::string& file() const { return m_file; }

private:
    // Lowest byte first, whatever the machine: 0x0102 in four bytes becomes 02 01 00 00.
    V1Bytes& put(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            m_payload.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    std::string m_file;
    std::string m_payload;
};

// Keeps old journals readable. The bytes are laid out by hand, because with the current encoder a
// mistake shared by writer and reader would cancel out.
TEST_F(Journal, VersionOneFilesStillRead) {
    constexpr std::int64_t kStart = 1'700'000'000'000'000;
    V1Bytes v1;
    // Each line is one record: a byte for its type, from 1 for the header to 5 for the end, then
    // its sequence number, then its own fields.
    v1.u8(1).u64(0).u64(kStart).u8(1).bytes("/srv/v1").bytes("forward").bytes("").record();
    v1.u8(2).u64(1).bytes("").bytes("a.mp3").bytes("α.mp3").u64(5).u64(6).record();
    v1.u8(3).u64(2).u64(1).record();
    v1.u8(2).u64(3).bytes("sub").bytes("b").bytes("β").u64(5).u64(7).record();
    // A failed record names the intent by its number, here 3, and carries the errno in four bytes.
    v1.u8(4).u64(4).u64(3).u32(EACCES).record();
    v1.u8(5).u64(5).u64(kStart + 500).record();

    const JournalContents contents = parseJournal(v1.file());
    EXPECT_EQ(contents.version, 1u);
    EXPECT_EQ(contents.stop, JournalStop::EndOfFile);
    EXPECT_EQ(contents.validBytes, v1.file().size());
    // Version 1 intents hold only device and inode, so size and time read as 0, and a done record
    // has no identity after the move.
    const std::vector<JournalRecord> expected = {
        HeaderRecord{0, kStart, RunKind::Rename, "/srv/v1", "forward", ""},
        IntentRecord{1, "", "a.mp3", "α.mp3", FileIdentity{5, 6, 0, 0}},
        DoneRecord{2, 1, std::nullopt},
        IntentRecord{3, "sub", "b", "β", FileIdentity{5, 7, 0, 0}},
        FailedRecord{4, 3, EACCES},
        EndRecord{5, kStart + 500, true, false}, // no counts in version 1
    };
    EXPECT_EQ(contents.records, expected);
    // Written as version 1 again, the same bytes.
    std::string again = journalHead(1);
    // The encoder is given the version here, so it must leave out the fields that version 1 did
    // not have.
    for (const auto& record : contents.records) {
        appendRecord(again, record, 1);
    }
    EXPECT_EQ(again, v1.file());

    fs::create_directories(folder());
    // The id's time is kStart written out in UTC, as a run's own name would give it.
    const std::string id = "20231114T221320.000000Z-1-0";
    writeBytes(folder() / (id + ".l2hj"), v1.file());
    const auto runs = listRuns(folder());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].endedCleanly);
    EXPECT_TRUE(runs[0].complete) << "a version 1 end says nothing else";
    EXPECT_EQ(runs[0].endTimeMicros, kStart + 500);
    // Zero where version 1 stored nothing; a caller must take it for "not known" and not for a
    // real device.
    EXPECT_EQ(runs[0].folderDevice, 0u);
    const auto steps = renamesToUndo(readRun(folder(), id));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].outcome, RenameOutcome::Done);
    EXPECT_FALSE(steps[0].after);

    // A done record with an identity after is not version 1's.
    V1Bytes longDone;
    // The frames and checksums are right, but the done record carries 32 bytes more than version 1
    // allows. It must be refused and not read by the rules of version 2.
    longDone.u8(1).u64(0).u64(kStart).u8(1).bytes("/f").bytes("").bytes("").record();
    longDone.u8(2).u64(1).bytes("").bytes("a").bytes("b").u64(5).u64(6).record();
    longDone.u8(3).u64(2).u64(1).u64(5).u64(6).u64(0).u64(0).record();
    const JournalContents refused = parseJournal(longDone.file());
    EXPECT_EQ(refused.stop, JournalStop::Corrupt);
    EXPECT_EQ(refused.records.size(), 2u);
}

// Records come whole however the bytes are cut into pieces, and a bad record stops the
// reading: the parser wants no byte after it.
TEST_F(Journal, ParsesPieceByPiece) {
    const std::string bytes = threeRenames();
    const JournalContents whole = parseJournal(bytes);
    // The sizes below, at and above eight bytes make the cuts fall inside and between the parts of
    // a frame; 100000 is more than the whole file and feeds it at once.
    for (const std::size_t piece : {1u, 2u, 7u, 8u, 9u, 13u, 64u, 100000u}) {
        // The second length ends inside the end record, so the torn case is compared as well.
        for (const std::size_t length : {bytes.size(), bytes.size() - 5}) {
            JournalParser parser;
            std::vector<JournalRecord> records;
            const auto keep = [&](JournalRecord&& r) { records.push_back(std::move(r)); };
            for (std::size_t at = 0; at < length; at += piece) {
                // The last piece is cut to what is left, so nothing beyond the chosen length gets
                // in. True from feed means it is ready for more, even in the middle of a record.
                ASSERT_TRUE(parser.feed(
                    std::string_view(bytes).substr(at, std::min(piece, length - at)), keep));
            }
            // Reading the same bytes in one go is the reference: records, stop and valid length
            // must not depend on the pieces.
            const JournalContents cut = parseJournal(std::string_view(bytes).substr(0, length));
            EXPECT_EQ(records, cut.records) << piece;
            EXPECT_EQ(parser.finish(), cut.stop) << piece;
            EXPECT_EQ(parser.validBytes(), cut.validBytes) << piece;
            EXPECT_EQ(parser.version(), 2u);
        }
    }
    std::string damaged = bytes;
    damaged[kJournalHeadSize + 20] ^= 0x10; // inside the header record
    JournalParser parser;
    std::size_t seen = 0;
    EXPECT_FALSE(parser.feed(damaged, [&](JournalRecord&&) { ++seen; }));
    // Good bytes after a bad record must not revive the parser, or records could be given out with
    // a gap before them.
    EXPECT_FALSE(parser.feed(bytes, [&](JournalRecord&&) { ++seen; })) << "stopped for good";
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(parser.finish(), JournalStop::Corrupt);
    EXPECT_EQ(whole.stop, JournalStop::EndOfFile);
}

// Well-framed records with good checksums that still break the rules between records: the
// reader keeps what came before and stops.
TEST(JournalRules, RecordBreakingARuleEndsTheReading) {
    // Both are good records; the cases below put them in the wrong place or follow them with
    // something that does not fit.
    const HeaderRecord header{0, 1, RunKind::Rename, "/f", "", ""};
    const IntentRecord intent{1, "", "a", "b", 1, 2};
    struct Case {
        const char* what;
        // The records before the bad one; the reader must accept and return exactly these.
        std::vector<JournalRecord> good;
        JournalRecord bad;
    };
    const std::vector<Case> cases = {
        {"intent before any header", {}, intent},
        {"header not numbered 0", {}, HeaderRecord{1, 1, RunKind::Rename, "/f", "", ""}},
        {"relative run folder", {}, HeaderRecord{0, 1, RunKind::Rename, "f", "", ""}},
        {"undo run naming no run", {}, HeaderRecord{0, 1, RunKind::Undo, "/f", "", ""}},
        {"rename run naming a run", {}, HeaderRecord{0, 1, RunKind::Rename, "/f", "", "x"}},
        {"second header", {header}, HeaderRecord{1, 1, RunKind::Rename, "/f", "", ""}},
        {"sequence skips one", {header}, IntentRecord{2, "", "a", "b", 1, 2}},
        {"sequence repeats", {header, intent}, IntentRecord{1, "", "c", "d", 1, 2}},
        {"slash in a name", {header}, IntentRecord{1, "", "a/b", "c", 1, 2}},
        {"dot dot as a name", {header}, IntentRecord{1, "", "..", "c", 1, 2}},
        {"absolute folder", {header}, IntentRecord{1, "/x", "a", "c", 1, 2}},
        {"done for no intent", {header, intent}, DoneRecord{2, 7}},
        {"done for the header", {header, intent}, DoneRecord{2, 0}},
        {"second outcome", {header, intent, DoneRecord{2, 1}}, FailedRecord{3, 1, 5}},
        {"anything after the end", {header, EndRecord{1, 2}}, intent},
    };
    for (const auto& c : cases) {
        std::string bytes = journalHead();
        for (const auto& record : c.good) {
            appendRecord(bytes, record);
        }
        const std::size_t goodSize = bytes.size();
        // appendRecord frames the record without checking these rules, which is why the test can
        // build what the writer would refuse.
        appendRecord(bytes, c.bad);
        const JournalContents read = parseJournal(bytes);
        EXPECT_EQ(read.stop, JournalStop::Corrupt) << c.what;
        EXPECT_EQ(read.records, c.good) << c.what;
        // The bad record does not count as valid, although its checksum is right.
        EXPECT_EQ(read.validBytes, goodSize) << c.what;
    }
}

// Pruning goes by name first: a file that is not named like a run is neither removed nor counted,
// even if it ends in .l2hj as old.l2hj does.
TEST_F(Journal, KeepsTheLastRunsAndOnlyJournalFiles) {
    fs::create_directories(folder());
    writeBytes(folder() / "notes.txt", "mine");
    writeBytes(folder() / "old.l2hj", "not a journal's name");
    std::vector<std::string> ids;
    // Seven more than are kept, so the first seven runs must be gone at the end.
    for (std::size_t i = 0; i < kJournalRunsKept + 7; ++i) {
        JournalWriter writer(folder(), renameRun());
        ids.push_back(writer.runId());
        ASSERT_EQ(writer.close(), 0);
    }
    std::vector<std::string> expected = {"notes.txt", "old.l2hj"};
    // Starts at index 7, the oldest run that is kept.
    for (std::size_t i = ids.size() - kJournalRunsKept; i < ids.size(); ++i) {
        expected.push_back(ids[i] + ".l2hj");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(journalFiles(folder()), expected);
    // Names are unique and sort in the order the runs were made.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Equal ids would stand side by side, since the list was just found to be sorted; this matters
    // because runs made in quick succession could otherwise share a name.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(Journal, NeverDeletesTheRunBeingWritten) {
    // Runs that say they ended far in the future are newer than the new one once it ends,
    // which is then the oldest.
    fs::create_directories(folder());
    std::vector<std::string> endedLater;
    for (std::size_t i = 0; i < kJournalRunsKept + 10; ++i) {
        char id[64];
        // The index fills the six digits of the microseconds, so the names differ and sort in the
        // order of i.
        std::snprintf(id, sizeof id, "20000101T000000.%06zuZ-1-0", i);
        std::string bytes = journalHead();
        appendRecord(bytes, HeaderRecord{0, 1, RunKind::Rename, "/f", "", ""});
        // The end times rise with i too, so name and end time agree on which planted run is the
        // oldest.
        appendRecord(bytes, EndRecord{1, 32503680000000000 + static_cast<std::int64_t>(i), true});
        endedLater.push_back(std::string(id) + ".l2hj");
        writeBytes(folder() / endedLater.back(), bytes);
    }
    JournalWriter writer(folder(), renameRun());
    EXPECT_TRUE(fs::exists(writer.path()));
    // Appends after the pruning at the start, so a file removed under the writer would show in the
    // list at the end.
    ASSERT_TRUE(writer.intent("", "a", "b", 1, 2));
    ASSERT_EQ(writer.close(), 0);
    // While it went on it was the newest and one of those kept; once it ended it is the
    // oldest, and stays beside the newest others.
    std::vector<std::string> expected(endedLater.end() - (kJournalRunsKept - 1), endedLater.end());
    // Of the N + 10 planted runs the last N - 1 stay, from index 11 on; with the writer's own run
    // that makes N again.
    expected.push_back(writer.path().filename().native());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(journalFiles(folder()), expected);
}

// The folder that the user's environment names does not exist yet, so the writer has to make three
// levels, and none of them may be open to others.
TEST_F(Journal, HonoursXdgStateHomeWithPrivatePermissions) {
    const fs::path state = dir.path() / "state";
    const ScopedEnv env("XDG_STATE_HOME", state.native());
    // With this mask a folder made with the usual mode would end up 0755, so 0700 shows that the
    // writer asks for it itself. The mask belongs to the whole process and is put back as soon as
    // the writer exists.
    const mode_t oldMask = ::umask(022);
    EXPECT_EQ(defaultJournalFolder(), state / "latin2hellas" / "journal");
    // An optional, so that the writer can be made between the two umask calls and still live on
    // for the checks below.
    std::optional<JournalWriter> writer;
    writer.emplace(RunStart{RunKind::Rename, "/x", "", {}});
    ::umask(oldMask);

    EXPECT_EQ(writer->path().parent_path(), state / "latin2hellas" / "journal");
    EXPECT_TRUE(isJournalFileName(writer->path().filename().native()));
    EXPECT_EQ(writer->path().filename().native(), writer->runId() + ".l2hj");
    for (const fs::path& made : {state, state / "latin2hellas", state / "latin2hellas/journal"}) {
        EXPECT_EQ(modeOf(made), 0700u) << made;
    }
    EXPECT_EQ(modeOf(writer->path()), 0600u);
    ASSERT_EQ(writer->close(), 0);

    // Called without a folder, it must find the run through the same variable, which is still set
    // here.
    const auto runs = listRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, writer->runId());
}

TEST_F(Journal, ListsRunsNewestFirstWithTheirCounts) {
    // A missing folder is the normal state before the first run, so it gives an empty list and no
    // exception.
    EXPECT_TRUE(listRuns(folder()).empty()) << "no folder yet";
    threeRenames();
    std::string renameId = listRuns(folder()).at(0).id;
    std::string undoId;
    {
        // An undo run writes intents like any other, only with the names the other way round.
        JournalWriter undo(folder(), {RunKind::Undo, kRunFolder, "undo", renameId});
        undoId = undo.runId();
        const auto back = undo.intent("", "Καλημέρα.mp3", "Kalimera.mp3", 1, 10);
        ASSERT_TRUE(undo.done(back.sequence));
        ASSERT_TRUE(undo.intent("", "x", "y", 1, 13));
        // Not closed: a crash.
    }
    // Files that hold no run: empty (cut before its header) and another format.
    writeBytes(folder() / "20000101T000000.000000Z-1-0.l2hj", "");
    writeBytes(folder() / "20000101T000000.000000Z-1-1.l2hj", "something else");

    const auto runs = listRuns(folder());
    // The two files without a readable header are passed over without spoiling the list.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, undoId);
    EXPECT_EQ(runs[0].kind, RunKind::Undo);
    EXPECT_EQ(runs[0].undoes, renameId);
    EXPECT_EQ(runs[0].intents, 2u);
    // One of the two intents got an outcome; the difference is what a crash leaves unclear.
    EXPECT_EQ(runs[0].done, 1u);
    EXPECT_EQ(runs[0].failed, 0u);
    EXPECT_FALSE(runs[0].endedCleanly);
    // Stop and end are separate questions: each record is whole, so reading reached the end of the
    // file, yet the run never wrote its end record.
    EXPECT_EQ(runs[0].stop, JournalStop::EndOfFile);

    EXPECT_EQ(runs[1].id, renameId);
    EXPECT_EQ(runs[1].kind, RunKind::Rename);
    EXPECT_EQ(runs[1].folder, kRunFolder);
    EXPECT_EQ(runs[1].options, "forward; sub-folders");
    EXPECT_EQ(runs[1].intents, 3u);
    EXPECT_EQ(runs[1].done, 1u);
    EXPECT_EQ(runs[1].failed, 1u);
    EXPECT_TRUE(runs[1].endedCleanly);

    // A power loss that cut the undo run's last record.
    const fs::path undoFile = folder() / (undoId + ".l2hj");
    // Three bytes less make the last record, the second intent, incomplete, so the count falls
    // from 2 to 1.
    fs::resize_file(undoFile, fs::file_size(undoFile) - 3);
    const auto afterCut = listRuns(folder());
    EXPECT_EQ(afterCut[0].intents, 1u);
    EXPECT_EQ(afterCut[0].stop, JournalStop::Torn);
}

// The id becomes part of a path, so what is not shaped like an id must be refused with EINVAL,
// above all anything with a slash or dots that could lead out of the folder.
TEST_F(Journal, ReadRunRefusesWhatIsNoRun) {
    threeRenames();
    for (const std::string id : {"", "../journal/x", "20260101T000000.000000Z-1-0.l2hj",
                                 "20260101T000000.000000Z-1-0/.."}) {
        try {
            readRun(folder(), id);
            ADD_FAILURE() << id;
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EINVAL) << id;
        }
    }
    try {
        // Well formed but not there, which must be a different error from a bad id.
        readRun(folder(), "20000101T000000.000000Z-1-0");
        ADD_FAILURE();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST_F(Journal, FailureToCreateIsReportedWithErrno) {
    // A regular file where a folder is needed: making anything below it fails with ENOTDIR even
    // for root, unlike a test that relies on permissions.
    const fs::path file = dir.write("a-file");
    try {
        JournalWriter writer(file / "latin2hellas" / "journal", renameRun());
        ADD_FAILURE() << "made a journal under a regular file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
        EXPECT_EQ(error.description(), errnoDescription(ENOTDIR));
    }
    // Through the user's state folder the same way.
    const ScopedEnv env("XDG_STATE_HOME", file.native());
    try {
        JournalWriter writer(renameRun());
        ADD_FAILURE() << "made a journal under a regular file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    // Neither failed try may leave a folder or file of its own behind.
    EXPECT_EQ(journalFiles(dir.path()), std::vector<std::string>{"a-file"});
}

// The constructor checks its input first. A journal with a bad header could never be read back, so
// it must not come into being.
TEST_F(Journal, HeaderBreakingItsRulesIsRefusedBeforeAnythingIsMade) {
    const std::vector<RunStart> starts = {
        {RunKind::Rename, "relative/folder", "", {}},
        {RunKind::Rename, "", "", {}},
        {RunKind::Rename, "/f", "", "20260101T000000.000000Z-1-0"},
        {RunKind::Undo, "/f", "", {}},
        {RunKind::Undo, "/f", "", "not-a-run"},
    };
    for (const auto& start : starts) {
        try {
            JournalWriter writer(folder(), start);
            ADD_FAILURE() << start.folder;
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EINVAL) << start.folder;
        }
    }
    // Not even the folder was made, although five writers were tried.
    EXPECT_FALSE(fs::exists(folder()));
}

std::string childName(std::uint64_t i) {
    // Depends on i alone, so the parent can work out the same names without being told them. The
    // length changes from one record to the next, and the longest here, about 214 bytes, is still
    // a valid name.
    return "name " + std::to_string(i) + "\r\n\xff" + std::string(i % 200, 'x');
}

// A child appends as fast as it can and tells through a pipe each record that its append
// returned; killed at some point, every record it told of must be in the journal, whole.
TEST_F(Journal, SurvivesSigkillOfTheWriter) {
    // Kills early, after some records and after many, so the end of the file falls at different
    // places.
    for (const std::size_t killAfter : {1u, 150u, 3000u}) {
        const fs::path runFolder = folder() / std::to_string(killAfter);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave by _exit on each path, and its different codes say which step went
        // wrong.
        if (child == 0) {
            ::close(pipeFds[0]);
            try {
                JournalWriter writer(runFolder, renameRun());
                for (std::uint64_t i = 0; i < 10'000'000; ++i) {
                    // The loop index is stored as the inode, which gives the parent a second value
                    // to check beside the name.
                    const auto appended = writer.intent("sub", childName(i), "new", 1, i);
                    if (!appended) {
                        ::_exit(2);
                    }
                    const auto done = writer.done(appended.sequence);
                    if (!done) {
                        ::_exit(3);
                    }
                    // Tells only after done has returned, so the parent never waits for a record
                    // that was not accepted. A write this small goes into a pipe whole.
                    if (::write(pipeFds[1], &done.sequence, sizeof done.sequence) !=
                        sizeof done.sequence) {
                        ::_exit(4);
                    }
                }
            } catch (...) {
                ::_exit(5);
            }
            ::_exit(6);
        }
        ::close(pipeFds[1]);
        std::uint64_t lastTold = 0;
        std::size_t told = 0;
        auto readOne = [&] {
            std::uint64_t sequence = 0;
            // Anything but a full number means the end: once the child is dead no write end is
            // open, as the parent has closed its own.
            if (::read(pipeFds[0], &sequence, sizeof sequence) != sizeof sequence) {
                return false;
            }
            // The header is 0 and rename k has intent 2k + 1 and done 2k + 2, counted from k = 0,
            // so after n reports this is 2n.
            lastTold = sequence;
            ++told;
            return true;
        };
        while (told < killAfter && readOne()) {
        }
        // Also catches a child that failed by itself, which would otherwise pass for one that was
        // killed.
        ASSERT_EQ(told, killAfter) << "the child stopped early";
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // An exit code here would mean that the child ended before the signal and that no kill was
        // tested.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // What the child wrote to the pipe outlives it, so these reports count as well and must be
        // read before told is final.
        while (readOne()) { // told before it died
        }
        ::close(pipeFds[0]);

        const auto runs = listRuns(runFolder);
        ASSERT_EQ(runs.size(), 1u);
        const JournalContents contents = readRun(runFolder, runs[0].id);
        // Torn is allowed, as the kill may fall within a write; corruption is not.
        EXPECT_NE(contents.stop, JournalStop::Corrupt);
        EXPECT_NE(contents.stop, JournalStop::UnknownFormat);
        EXPECT_FALSE(contents.endedCleanly());
        // Every intent told is on the file; so is every outcome but the last one told, which
        // may still have been held for the next write when the kill came.
        ASSERT_GE(contents.records.size(), lastTold) << killAfter;
        const std::vector<UndoStep> steps = renamesToUndo(contents);
        // There may be more steps than reports, because the child can append an intent and die
        // before it tells.
        ASSERT_GE(steps.size(), told);
        for (std::size_t i = 0; i < told; ++i) {
            EXPECT_EQ(steps[i].intent.oldName, childName(i));
            EXPECT_EQ(steps[i].intent.before.inode, i);
            if (i + 1 < told) {
                EXPECT_EQ(steps[i].outcome, RenameOutcome::Done) << i;
            } else {
                // Done or Unknown are both right for the last one, but a failure that was never
                // logged must not appear.
                EXPECT_NE(steps[i].outcome, RenameOutcome::Failed) << i;
            }
        }
        // Even the intents nobody was told of must be whole and in order, since the reader
        // accepted them.
        for (std::size_t i = told; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].intent.oldName, childName(i)); // written, not yet told
        }
    }
}

// A file that may not grow past a limit (EFBIG once it is reached, as ENOSPC would be):
// the append that does not fit reports it, every later call too, and the file keeps the
// whole records before it with no torn part. In a child, since the limit is per process.
TEST_F(Journal, WriteFailureMidRunIsReportedAndLeavesWholeRecords) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is passed; ignored, the write
        // fails with EFBIG instead, which is what the writer has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        try {
            JournalWriter writer(folder(), renameRun());
            // Set only after the writer exists, so its header is on the disk and the limit is met
            // by an intent.
            const rlimit limit{4000, 4000};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(100);
            }
            int written = 0;
            for (;; ++written) {
                // Each intent takes more than 250 bytes, so fewer than 16 fit into 4000. The count
                // can therefore travel as an exit code and stay clear of the failure codes from
                // 100 on.
                const auto appended = writer.intent("", std::string(250, 'a'), "b", 1, 2);
                if (!appended) {
                    if (appended.error != EFBIG || writer.error() != EFBIG) {
                        ::_exit(101);
                    }
                    break;
                }
            }
            // Intent 1 is there and has no outcome yet, so without the earlier failure this done
            // would be valid; the error has to stick and reach close as well.
            if (writer.done(1).error != EFBIG || writer.intent("", "c", "d", 1, 2).error != EFBIG ||
                writer.close() != EFBIG) {
                ::_exit(102);
            }
            ::_exit(written);
        } catch (...) {
            ::_exit(103);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int written = WEXITSTATUS(status);
    // Codes from 100 on name the check that failed in the child; below that it is the number of
    // intents written.
    ASSERT_LT(written, 100) << "child failed with " << written;
    ASSERT_GT(written, 0);

    const auto runs = listRuns(folder());
    ASSERT_EQ(runs.size(), 1u);
    // The parent reads the file afresh: the intents the child counted are all there, and the one
    // that was refused is not.
    EXPECT_EQ(runs[0].intents, static_cast<std::size_t>(written));
    EXPECT_EQ(runs[0].stop, JournalStop::EndOfFile) << "the part that did not fit was cut off";
    // close could not write an end record, so the run must look unfinished and not complete.
    EXPECT_FALSE(runs[0].endedCleanly);
    EXPECT_LE(fs::file_size(runs[0].path), 4000u);
}

} // namespace
} // namespace l2h
