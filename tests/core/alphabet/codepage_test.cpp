#include "core/alphabet/codepage.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace l2h
