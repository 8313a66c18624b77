#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"

#include "tests/support/reference_utf8.h"

#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace l2h {
namespace {

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        out += ' ';
    }
    return out;
}

TEST(CodepageTest, GreekLettersHaveTheirWindows1253Bytes) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    };
    const Case cases[] = {
        {u"α", "\xE1"},          {u"ω", "\xF9"}, {u"ς", "\xF2"},
        {u"σ", "\xF3"},          {u"Α", "\xC1"}, {u"Ω", "\xD9"},
        {u"ά", "\xDC"},          {u"ώ", "\xFE"}, {u"Ά", "\xA2"},
        {u"ΐ", "\xC0"},          {u"€", "\x80"}, {u"καλημέρα", "\xEA\xE1\xEB\xE7\xEC\xDD\xF1\xE1"},
        {u"abc 123", "abc 123"}, {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(toWindows1253(c.text)), hex(c.bytes));
        EXPECT_EQ(fromWindows1253(c.bytes), c.text) << hex(c.bytes);
    }
}

TEST(CodepageTest, GreekBlockDecodesInOrder) {
    // 0xC0..0xFE follow U+0390.. one to one, except 0xD2, which the page leaves unassigned
    // (where U+03A2 would be).
    for (int b = 0xC0; b <= 0xFE; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string text = fromWindows1253(byte);
        ASSERT_EQ(text.size(), 1u) << b;
        if (b == 0xD2) {
            EXPECT_NE(text[0], u'\u03A2');
            continue;
        }
        EXPECT_EQ(text[0], static_cast<char16_t>(0x0390 + (b - 0xC0))) << b;
        EXPECT_EQ(toWindows1253(text), byte) << b;
    }
}

TEST(CodepageTest, EveryByteDecodesToOneCharacterThatWritesBackOrAsQuestionMark) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string text = fromWindows1253(byte);
        ASSERT_EQ(text.size(), 1u) << b;
        const std::string back = toWindows1253(text);
        if (text[0] == u'\uFFFD') {
            EXPECT_EQ(back, "?") << b;
        } else {
            EXPECT_EQ(back, byte) << b;
        }
    }
}

TEST(CodepageTest, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    };
    const Case cases[] = {
        {u"中", "?"},
        {u"a中b", "a?b"},
        {u"Ж", "?"},
        {u"\U0001F600", "?"}, // a surrogate pair is one character
        {std::u16string_view(u"\xD800x", 2), "?x"},
        {u"?", "?"},
        {u"σ中ς", "\xF3?\xF2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(toWindows1253(c.text)), hex(c.bytes));
    }
}

TEST(CodepageTest, Windows1253CodeOfOneUnit) {
    struct Case {
        char16_t unit;
        int code;
    };
    const Case cases[] = {{u'a', 97},      {u'\0', 0},   {u'\x7F', 127},  {u'α', 0xE1},
                          {u'ς', 0xF2},    {u'Ω', 0xD9}, {u'ό', 0xFC},    {u'€', 0x80},
                          {u'中', 63},     {u'Ж', 63},   {u'\xD83D', 63}, {u'\xDE00', 63},
                          {u'\uFFFD', 63}, {u'?', 63}};
    for (const Case& c : cases) {
        EXPECT_EQ(windows1253Code(c.unit), c.code) << static_cast<int>(c.unit);
    }
}

// What the alphabet editor's boxes let in: only what lng.dat gives back as it was.
TEST(CodepageTest, FitsWindows1253OnlyWhatComesBackAsItself) {
    struct Case {
        std::u16string_view text;
        bool fits;
    };
    const Case cases[] = {
        {u"", true},
        {u"ch", true},
        {u"?", true},
        {u"αά", true},
        {u"ΐΰ", true},
        {u"€£«»", true},
        {u"\r\n", true},
        {u"é", false}, // Latin-1, but not in this page
        {u"ж", false},
        {u"aж", false}, // one is enough
        {u"ß", false},
        {u"ǽ", false},
        {u"\U0001F600", false},
        {std::u16string_view(u"\xD800", 1), false},
        {u"\uFFFD", false}, // what an unassigned byte reads as
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitsWindows1253(c.text), c.fits) << hex(toUtf8(c.text));
    }
    // Every character the page has fits; the three unassigned bytes read as U+FFFD, which not.
    for (int b = 0; b < 256; ++b) {
        const std::u16string text = fromWindows1253(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(fitsWindows1253(text), text != u"\uFFFD") << b;
    }
}

TEST(CodepageTest, Utf8Validity) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"", true},
        {"plain ascii name.mp3", true},
        {"\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7", true}, // καλη
        {"\xE2\x82\xAC", true},                     // €
        {"\xF0\x9F\x98\x80", true},                 // U+1F600
        {"\xF4\x8F\xBF\xBF", true},                 // U+10FFFF
        {"nul\0inside"sv, true},
        {"\xC0\xAF", false},         // overlong "/"
        {"\xC1\xBF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xF0\x80\x80\xAF", false}, // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false}, // no such lead byte
        {"\x80", false},             // stray continuation
        {"\xE2\x82", false},         // cut at the end
        {"\xE2\x82x", false},        // cut in the middle
        {"\xFF", false},
        {"\xEA\xE1\xEB\xE7", false},     // Windows-1253 Greek
        {"abcdefgh\xE1jklmnop", false},  // after a run of ASCII
        {"abcdefghijklmnop\xCE", false}, // last byte of a long run
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << hex(c.bytes);
    }
}

TEST(CodepageTest, ToUtf8) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    };
    const Case cases[] = {
        {u"", ""},
        {u"song.mp3", "song.mp3"},
        {u"καλημέρα", "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"},
        {u"ς€", "\xCF\x82\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string_view(u"a\xD800", 2), "a\xEF\xBF\xBD"}, // lone high half
        {std::u16string_view(u"\xDC00z", 2), "\xEF\xBF\xBDz"}, // lone low half
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(toUtf8(c.text)), hex(c.bytes));
    }
}

TEST(CodepageTest, FileNamesDecodeAsUtf8OrElseAsWindows1253) {
    struct Case {
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"song.mp3", u"song.mp3"},
        {"\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1.mp3", u"καλημέρα.mp3"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        // Not UTF-8: the whole name is legacy Greek, not just the bad bytes.
        {"\xEA\xE1\xEB\xE7\xEC\xDD\xF1\xE1.mp3", u"καλημέρα.mp3"},
        {"\xCE\xBA\xE1", u"\u039E\u038A\u03B1"}, // κ, then a cut sequence
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameToText(c.bytes), c.text) << hex(c.bytes);
    }
}

TEST(CodepageTest, PathsDecodeNameByName) {
    struct Case {
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"/music/\xCE\xB1.mp3", u"/music/α.mp3"},
        // A legacy folder above a UTF-8 file: each keeps its own reading.
        {"/music/\xEA\xE1\xEB\xE7/\xCE\xB1.mp3", u"/music/καλη/α.mp3"},
        {"/music/\xCE\xB1/\xE1.mp3", u"/music/α/α.mp3"},
        {"relative/\xE1/", u"relative/α/"},
        {"//\xE1", u"//α"},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathToText(std::filesystem::path(std::string(c.bytes))), c.text) << hex(c.bytes);
    }
}

TEST(CodepageTest, ConvertersAreSafeToUseFromSeveralThreads) {
    // Each thread has its own converter; a shared one would garble results under load.
    const std::string legacy = "\xEA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 \xF3\xE1\xF2";
    const std::u16string greek = u"καλημέρα σας";
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (fromWindows1253(legacy) != greek || toWindows1253(greek) != legacy ||
                    windows1253Code(u'ς') != 0xF2) {
                    ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int count : failures) {
        EXPECT_EQ(count, 0);
    }
}

// ---- the UTF-8 decoder and encoder against plain per-code-point ones ----

using l2h::test::referenceDecode;

// Byte soup: ASCII runs of every length around the sixteen-byte blocks, line ends, Greek
// runs, three- and four-byte characters and every kind of ill-formed sequence.
std::string randomBytes(std::mt19937& rng, int maxPieces) {
    static const std::vector<std::string> pieces = {
        "a",
        "abcdefg",
        "abcdefghijklmno",
        "abcdefghijklmnopq",
        "\n",
        "\r",
        "\r\n",
        " ",
        "\xCE\xB1",
        "\xCE\xB1\xCF\x82\xCE\x86\xCE\xB8\xCE\xB5\xCE\xBF\xCF\x83",
        "\xC2\x80",
        "\xDF\xBF",
        "\xE2\x82\xAC",
        "\xEF\xBF\xBF",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        std::string(1, '\0'),
        "\x7F",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF5",
        "\x80",
        "\xBF",
        "\xCE",
        "\xE2\x82",
        "\xFF",
        "\xE1"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::string bytes;
    for (int n = count(rng); n > 0; --n) {
        bytes += pieces[pick(rng)];
    }
    return bytes;
}

// Each test of the decoder and encoder runs with SSSE3 packing (where the processor has it)
// and without, so that both the packed and the SSE2 paths are checked.
class Utf8Test : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { m_before = detail::setUtf8Packing(GetParam()); }
    void TearDown() override { detail::setUtf8Packing(m_before); }

private:
    bool m_before = false;
};

INSTANTIATE_TEST_SUITE_P(Paths, Utf8Test, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Packed" : "Sse2";
                         });

TEST_P(Utf8Test, DecoderAgreesWithAPlainOneOnByteSoup) {
    std::mt19937 rng(1253);
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        // Mostly valid texts, so that the fast paths run far before an error stops them.
        std::string bytes = randomBytes(rng, 12);
        if (round % 3 != 0) {
            const auto decoded = referenceDecode(bytes);
            if (!decoded) {
                bytes = toUtf8(fileNameToText(bytes));
            }
        }
        const auto expected = referenceDecode(bytes);
        std::u16string out(utf16Room(bytes.size()), u'\0');
        const std::size_t written = decodeUtf8(bytes, out.data());
        ASSERT_EQ(isValidUtf8(bytes), expected.has_value()) << hex(bytes);
        if (!expected) {
            ASSERT_EQ(written, kNotUtf8) << hex(bytes);
            continue;
        }
        ++valid;
        ASSERT_EQ(std::u16string_view(out).substr(0, written), *expected) << hex(bytes);
        ASSERT_EQ(fileNameToText(bytes), *expected) << hex(bytes);
        // and back again
        ASSERT_EQ(hex(toUtf8(*expected)), hex(bytes));
    }
    EXPECT_GT(valid, 10000);
}

TEST_P(Utf8Test, ALeadWithoutItsTrailIsRefusedAtEveryOffset) {
    // A lead followed by another lead, then a trail, at every place in a sixteen-byte block.
    for (std::size_t before = 0; before < 40; ++before) {
        for (const std::string_view bad :
             {"\xD8\xDE\x84", "\xCE\n\xB1", "\xCE\x41\xB1", "\xB1\xCE\xB1"}) {
            const std::string bytes =
                std::string(before, 'a') + std::string(bad) + std::string(20, 'b');
            std::u16string out(utf16LinesRoom(bytes.size()), u'\0');
            EXPECT_EQ(decodeUtf8(bytes, out.data()), kNotUtf8) << before << " " << hex(bytes);
            EXPECT_EQ(decodeUtf8Lines(bytes, out.data()), kNotUtf8) << before << " " << hex(bytes);
            EXPECT_FALSE(isValidUtf8(bytes)) << before;
        }
    }
}

TEST_P(Utf8Test, LineEndsAndCutCharactersAtEveryPlaceInABlock) {
    // Each piece at every byte offset of a sixteen-byte block behind Greek letters, so that
    // a letter's two bytes straddle the block's end at every even or odd place, and one or
    // two line ends fall in either half of a block.
    const std::string_view pieces[] = {"\n",       "\r\n",       "\n\n",         "\r",
                                       "\r\r\n",   "\xCE\xB1",   "\xCE\xB1\n",   "\n\xCE\xB1\n",
                                       " \n\n\n ", "\xDF\xBF\n", "\n\r\n\n\r\n", "\xE2\x82\xAC\n"};
    const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8";
    for (std::size_t before = 0; before < 40; ++before) {
        std::string prefix = before % 2 != 0 ? "a" : "";
        for (std::size_t k = 0; k < before / 2; ++k) {
            prefix += "\xCF\x89";
        }
        for (const std::string_view piece : pieces) {
            const std::string bytes = prefix + std::string(piece) + greek + greek + "\n";
            const std::optional<std::u16string> plain = referenceDecode(bytes);
            ASSERT_TRUE(plain.has_value());
            std::u16string lines;
            for (std::size_t i = 0; i < plain->size(); ++i) {
                if ((*plain)[i] == u'\n' && (i == 0 || (*plain)[i - 1] != u'\r')) {
                    lines += u'\r';
                }
                lines += (*plain)[i];
            }
            std::u16string out(utf16LinesRoom(bytes.size()), u'\0');
            const std::size_t written = decodeUtf8Lines(bytes, out.data());
            ASSERT_NE(written, kNotUtf8) << before << " " << hex(bytes);
            EXPECT_EQ(std::u16string_view(out).substr(0, written), lines)
                << before << " " << hex(bytes);
            out.assign(utf16Room(bytes.size()), u'\0');
            const std::size_t units = decodeUtf8(bytes, out.data());
            ASSERT_NE(units, kNotUtf8) << before << " " << hex(bytes);
            EXPECT_EQ(std::u16string_view(out).substr(0, units), *plain)
                << before << " " << hex(bytes);
            // and back, with the line ends as LF
            std::string encoded(utf8Room(lines.size()), '\0');
            encoded.resize(encodeUtf8Lines(lines, '\n', encoded.data()));
            std::string expected = toUtf8(lines);
            for (std::size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos; ++at) {
                expected.replace(at, 2, "\n");
            }
            EXPECT_EQ(hex(encoded), hex(expected)) << before;
        }
    }
}

TEST_P(Utf8Test, AsciiLinesEncodeWithLineEndsAtEveryPlaceInABlock) {
    // Text that starts with ASCII is encoded sixteen units at a time: each piece at every
    // place of such a block, a line end's LF in the next block included, and a Greek letter
    // that sends a block back to eight units.
    const std::u16string_view pieces[] = {u"\r\n",     u"\r",       u"\n",     u"\r\r\n",
                                          u"\r\n\r\n", u"\n\r\n\r", u"\u03B1", u"\u03B1\r\n"};
    for (std::size_t before = 0; before < 40; ++before) {
        for (const std::u16string_view piece : pieces) {
            const std::u16string text = std::u16string(64 + before, u'x') + std::u16string(piece) +
                                        std::u16string(40, u'b') + u"\r\n";
            std::string expected = toUtf8(text);
            std::string out(utf8Room(text.size()), '\0');
            out.resize(encodeUtf8(text, out.data()));
            EXPECT_EQ(out, expected) << before;
            for (std::size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos; ++at) {
                expected.replace(at, 2, "\n");
            }
            out.assign(utf8Room(text.size()), '\0');
            out.resize(encodeUtf8Lines(text, '\n', out.data()));
            EXPECT_EQ(hex(out), hex(expected)) << before;
        }
    }
}

TEST_P(Utf8Test, LinesEncodeWithTheirLineEnd) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    };
    const Case cases[] = {
        {u"a\r\nb\r\n", "a\nb\n"},
        {u"\r\n\r\n", "\n\n"},
        {u"a\rb\nc\r", "a\rb\nc\r"}, // a CR or LF on its own stays
        {u"\r\r\n", "\r\n"},
        {u"αβγδεζηθ\r\nικλμνξοπ\r\n", "αβγδεζηθ\nικλμνξοπ\n"},
        {u"abcdefg\r\nhijklmn\r\n", "abcdefg\nhijklmn\n"}, // CR LF across eight units
        {u"abcdefgh\r\n", "abcdefgh\n"},
    };
    for (const Case& c : cases) {
        std::string out(utf8Room(c.text.size()), '\0');
        out.resize(encodeUtf8Lines(c.text, '\n', out.data()));
        EXPECT_EQ(hex(out), hex(c.bytes)) << toUtf8(c.text);
    }
    // Against the plain encoder followed by the replacement, on unit soup.
    std::mt19937 rng(99);
    const std::vector<std::u16string> pieces = {
        u"a",      u"abcdefg", u"\r",         u"\n",     u"\r\n",   u"α", u"αβγδεζη",
        u"\u07FF", u"\u0800",  u"\U0001F600", u"\xD83D", u"\xDE00", u" "};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 5000; ++round) {
        std::u16string text;
        for (int n = round % 20; n > 0; --n) {
            text += pieces[pick(rng)];
        }
        std::string expected = toUtf8(text);
        for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) {
            expected.replace(at, 2, std::string(1, '\0'));
        }
        std::string out(utf8Room(text.size()), '\0');
        out.resize(encodeUtf8Lines(text, '\0', out.data()));
        ASSERT_EQ(hex(out), hex(expected));
    }
}

// ---- lines of bytes as the program's lines ----

TEST(CodepageTest, LinesOfBytesBecomeTextLines) {
    struct Case {
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"", u""},
        {"\n", u"\r\n"},
        {"a\nb\n", u"a\r\nb\r\n"},
        {"a\r\nb\r\n", u"a\r\nb\r\n"},
        {"a\nb", u"a\r\nb\r\n"},   // a last line without its end counts
        {"a\nb\r", u"a\r\nb\r\n"}, // its CR is its line end
        {"a\rb\n", u"a\rb\r\n"},   // a CR inside a line stays
        {"a\r\r\n", u"a\r\r\n"},
        {"\n\n", u"\r\n\r\n"},
        {"\xCE\xB1\xCE\xB2\n", u"αβ\r\n"},
        // A line that is not UTF-8 is Windows-1253, and only that line.
        {"\xCE\xB1\n\xE1\xE2\r\n\xCE\xB2", u"α\r\nαβ\r\nβ\r\n"},
        {"abcdefghijklmnop\nqrstuvwxyz012345\r\n\xE1",
         u"abcdefghijklmnop\r\nqrstuvwxyz012345\r\nα\r\n"},
    };
    for (const Case& c : cases) {
        std::u16string text = u"kept\r\n";
        appendLinesAsText(c.bytes, text);
        EXPECT_EQ(text, u"kept\r\n" + std::u16string(c.text)) << hex(c.bytes);
    }
}

TEST_P(Utf8Test, LinesOfBytesDecodeAsEachLineOnItsOwn) {
    // Whatever the mix, the result is each line (its CR before the LF dropped) decoded as a
    // file name, then CR LF; decoding all at once when it is all UTF-8 must not change that.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = randomBytes(rng, 16);
        std::u16string expected;
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const std::size_t lf = rest.find('\n');
            std::string_view line = rest.substr(0, lf);
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            expected += fileNameToText(line) + u"\r\n";
        }
        std::u16string text;
        appendLinesAsText(bytes, text);
        ASSERT_EQ(text, expected) << hex(bytes);
    }
}

} // namespace
} // namespace l2h
