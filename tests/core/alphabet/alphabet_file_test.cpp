// The byte layout of lng.dat: encoding and bounds-checked decoding.
#include "core/alphabet/alphabet_file.h"

#include <gtest/gtest.h>

#include <string>

namespace l2h {
namespace {

// Encodes a length as two bytes, low byte first: 300 is 0x012C and gives 0x2C 0x01. Bits above the
// sixteenth are masked off, so only lengths up to 0xFFFF come through unchanged.
std::string field(std::size_t length) {
    return {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF)};
}

// The prefix counts bytes, not characters, so Greek has to be passed in already encoded as
// Windows-1253.
std::string text(std::string_view bytes) {
    return field(bytes.size()) + std::string(bytes);
}

// Counts strings, not entries. A zero length is two zero bytes, and since an entry holds two
// strings, an empty entry takes four.
std::string emptyStrings(int count) {
    return std::string(2 * static_cast<std::size_t>(count), '\0');
}

// The name lives in entry 42's found side; everything else stays at its default.
AlphabetRecord recordNamed(std::u16string name) {
    AlphabetRecord record;
    record.entry(42).found = std::move(name);
    return record;
}

TEST(AlphabetRecordTest, ChToXNamedRuIsThe173ByteExample) {
    AlphabetRecord record = recordNamed(u"RU");
    record.entry(1) = {u"ch", u"x"};

    // The explicit size is needed because the bytes contain zeros, which would otherwise end the
    // literal at its second byte.
    std::string expected("\x02\x00\x63\x68\x01\x00\x78", 7);
    // Entries 2 to 41 are empty, four bytes each, so the total is 7 + 40 * 4 + 6 = 173.
    for (int i = 0; i < 40; ++i) {
        expected += std::string(4, '\0');
    }
    expected += std::string("\x02\x00\x52\x55\x00\x00", 6);
    ASSERT_EQ(expected.size(), 173u);

    EXPECT_EQ(serializeAlphabetRecord(record), expected);
    EXPECT_EQ(parseAlphabetRecord(expected), record);
}

TEST(AlphabetRecordTest, EmptyPairsAndOneLetterNameTake169Bytes) {
    const std::string bytes = serializeAlphabetRecord(recordNamed(u"A"));
    EXPECT_EQ(bytes.size(), 169u);
    // 82 empty strings cover entries 1 to 41 in 164 bytes; the name adds 3 and its empty replace
    // side 2, making 169.
    EXPECT_EQ(bytes, emptyStrings(82) + text("A") + field(0));
}

TEST(AlphabetRecordTest, GreekIsStoredAsWindows1253AndReadBack) {
    AlphabetRecord record = recordNamed(u"GR");
    record.entry(1) = {u"s", u"ς"};
    record.entry(41) = {u"w", u"ώ"};
    record.entry(42).replace = u"reserved σ";

    const std::string bytes = serializeAlphabetRecord(record);
    EXPECT_EQ(bytes.substr(0, 6), text("s") + text("\xF2"));
    // Entry 1 takes 6 bytes and the 39 empty entries 2 to 40 take 4 each, so entry 41 starts at
    // byte 162.
    EXPECT_EQ(bytes.substr(6 + 4 * 39, 6), text("w") + text("\xFE"));
    // The last 16 bytes are 4 for the name and 12 for the replace side, which shows that entry
    // 42's second string is stored too.
    EXPECT_EQ(bytes.substr(bytes.size() - 16), text("GR") + text("reserved \xF3"));
    EXPECT_EQ(parseAlphabetRecord(bytes), record);
}

TEST(AlphabetRecordTest, UnrepresentableCharactersAreWrittenAsQuestionMarks) {
    AlphabetRecord record = recordNamed(u"中文");
    record.entry(3) = {u"Ж", u"aЖ"};
    const AlphabetRecord back = parseAlphabetRecord(serializeAlphabetRecord(record));
    EXPECT_EQ(back.entry(3), (AlphabetEntry{u"?", u"a?"}));
    EXPECT_EQ(back.entry(42).found, u"??");
}

TEST(AlphabetRecordTest, StringTooLongForItsLengthFieldIsCutAndTheFileStaysReadable) {
    AlphabetRecord record = recordNamed(u"LONG");
    // 70000 does not fit a sixteen-bit length. The short strings after it come back right only if
    // the written length matches the bytes really written.
    record.entry(1) = {std::u16string(70000, u'a'), u"β"};
    record.entry(2) = {u"c", u"d"};

    const AlphabetRecord back = parseAlphabetRecord(serializeAlphabetRecord(record));
    EXPECT_EQ(back.entry(1).found, std::u16string(kMaxAlphabetStringBytes, u'a'));
    EXPECT_EQ(back.entry(1).replace, u"β");
    EXPECT_EQ(back.entry(2), record.entry(2));
    EXPECT_EQ(back.entry(42).found, u"LONG");
}

// Damaged files: never a crash or a read past the end; a cut string keeps what is there and
// every later string is empty.
TEST(AlphabetRecordTest, DamagedBytesReadAsFarAsTheyGo) {
    struct Case {
        const char* what;
        std::string bytes;
        AlphabetEntry first;  // entry 1
        AlphabetEntry second; // entry 2
    };
    // Strings are laid out as found, then replace, entry by entry. Where a length promises more
    // than is left, the remaining bytes are still decoded: field(300) followed by two bytes yields
    // "αβ".
    const Case cases[] = {
        {"empty file", "", {}, {}},
        {"one byte", "\x05", {}, {}},
        {"length field cut after one string", text("a") + "\x01", {u"a", u""}, {}},
        {"length beyond the end", field(5) + "ab", {u"ab", u""}, {}},
        {"huge length", field(0xFFFF) + "abc", {u"abc", u""}, {}},
        {"huge length with nothing after it", field(0xFFFF), {}, {}},
        {"replace cut", text("a") + field(300) + "\xE1\xE2", {u"a", u"αβ"}, {}},
        {"second entry cut",
         text("a") + text("b") + text("c") + field(9) + "d",
         {u"a", u"b"},
         {u"c", u"d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AlphabetRecord record = parseAlphabetRecord(c.bytes);
        EXPECT_EQ(record.entry(1), c.first);
        EXPECT_EQ(record.entry(2), c.second);
        for (int k = 3; k <= 42; ++k) {
            EXPECT_EQ(record.entry(k), AlphabetEntry{}) << "entry " << k;
        }
    }
}

TEST(AlphabetRecordTest, CutInsideTheNameKeepsThePairsAndPartOfTheName) {
    // Two empty strings make up entry 1, so "xy" is entry 2's found side. With the 79 after it, 82
    // strings precede the name, whose length says 3 though only 2 bytes follow.
    const std::string bytes = emptyStrings(2) + text("xy") + emptyStrings(79) + field(3) + "RU";
    const AlphabetRecord record = parseAlphabetRecord(bytes);
    EXPECT_EQ(record.entry(2).found, u"xy");
    EXPECT_EQ(record.entry(42).found, u"RU");
    EXPECT_EQ(record.entry(42).replace, u"");
}

TEST(AlphabetRecordTest, BytesAfterTheLastEntryAreIgnored) {
    const std::string bytes = serializeAlphabetRecord(recordNamed(u"RU"));
    EXPECT_EQ(parseAlphabetRecord(bytes + "\x03\x00junk and more"), recordNamed(u"RU"));
}

TEST(AlphabetRecordTest, LongestStringALengthFieldCanHoldIsReadWhole) {
    // 0xFFFF is the largest value two bytes can hold. The "z" behind it shows that reading resumes
    // exactly after the long string.
    const std::string bytes = field(0xFFFF) + std::string(0xFFFF, 'q') + text("z");
    const AlphabetRecord record = parseAlphabetRecord(bytes);
    EXPECT_EQ(record.entry(1).found, std::u16string(0xFFFF, u'q'));
    EXPECT_EQ(record.entry(1).replace, u"z");
}

} // namespace
} // namespace l2h
