// The converted names are written out as UTF-8 by toUtf8, which encodes ASCII eight units
// at a time; check it against a plain encoder on converted lists and on unit soup.
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"

#include <gtest/gtest.h>

#include <unicode/utf16.h>

#include <random>
#include <string>
#include <vector>

namespace l2h {
namespace {

// One code point at a time; a lone surrogate becomes U+FFFD.
std::string referenceUtf8(std::u16string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        UChar32 c;
        U16_NEXT(s.data(), i, s.size(), c);
        if (U_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(Utf8Output, ConvertedListsEncodeAsThePlainEncoderDoes) {
    AlphabetTable table;
    loadDefaultAlphabet(table);
    const std::u16string list =
        u"01 kalimera mou - agapi\r\n02 \u039D\u03C4\u03B1\u03BB\u03AC\u03C1\u03B1\u03C2 "
        u"live\r\nplain ascii name longer than sixteen units\r\n\U0001F600 emoji\r\n";
    for (const Direction direction : {Direction::Forward, Direction::Reverse}) {
        for (const CaseMode mode : {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper}) {
            const std::u16string converted = convertNames(list, table, direction, mode);
            EXPECT_EQ(toUtf8(converted), referenceUtf8(converted));
        }
    }
}

TEST(Utf8Output, UnitSoupAtEveryLengthAndOffset) {
    // Runs of ASCII of every length around the eight-unit blocks, broken by two- and
    // three-byte characters, pairs, and lone halves (also at a block's edge and at the end).
    const std::vector<std::u16string> pieces = {
        u"a",          u"abcdefg", u"abcdefgh", u"abcdefghijklmnopq",
        u"\u007F",     u"\u0080",  u"\u03B1",   u"\u07FF",
        u"\u0800",     u"\u20AC",  u"\uFFFF",   u"\U0001F600",
        u"\U0010FFFF", u"\xD83D",  u"\xDE00",   std::u16string(1, u'\0')};
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 12);
    for (int round = 0; round < 5000; ++round) {
        std::u16string text;
        for (int n = count(rng); n > 0; --n) {
            text += pieces[pick(rng)];
        }
        ASSERT_EQ(toUtf8(text), referenceUtf8(text)) << "round " << round;
    }
    // A long text, which may give back its spare room.
    std::u16string longText;
    for (int i = 0; i < 3000; ++i) {
        longText += pieces[static_cast<std::size_t>(i) % pieces.size()];
    }
    EXPECT_EQ(toUtf8(longText), referenceUtf8(longText));
}

} // namespace
} // namespace l2h
