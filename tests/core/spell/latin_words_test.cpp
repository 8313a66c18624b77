// The English words the Greek spelling leaves in Latin letters: built from a small Hunspell
// fixture and from lists of words, asked in any case, written to cache bytes and read back,
// damaged bytes refused; then the installed en_US.
#include "core/spell/latin_words.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace l2h::spell {
namespace {

Lexicon lexiconOf(std::initializer_list<std::u16string_view> words) {
    Lexicon lexicon;
    for (const std::u16string_view word : words) {
        lexicon.units.append(word);
        lexicon.ends.push_back(static_cast<std::uint32_t>(lexicon.units.size()));
    }
    return lexicon;
}

// A suffix rule, so that the words hold forms the .dic does not list; names with and without
// a lower-case twin; forms that are not ASCII letters alone.
LatinWords fixtureWords() {
    const test::TempDir dir;
    const auto aff = dir.write("en_US.aff", "SET UTF-8\nSFX S Y 2\nSFX S 0 es x\nSFX S 0 s [^x]\n"
                                            "SFX P Y 1\nSFX P 0 's .\n");
    const auto dic = dir.write("en_US.dic", "11\nremix/S\nlive\nRoberto/P\nBill\nbill/S\nNASA\n"
                                            "London/P\ncafé\n1st\ndon't\niPod\n");
    return LatinWords(readHunspellLexicon(aff, dic));
}

TEST(LatinWords, AWordInAnyCaseAndWhetherItIsAName) {
    const LatinWords words = fixtureWords();
    EXPECT_EQ(words.size(), 9U); // remix remixes live roberto bill bills nasa london ipod
    const struct {
        const char16_t* word;
        bool contained;
        bool name;
    } cases[] = {
        {u"remix", true, false},    {u"Remix", true, false},   {u"REMIX", true, false},
        {u"rEmIxEs", true, false},  {u"live", true, false},    {u"roberto", true, true},
        {u"Roberto", true, true},   {u"ROBERTO", true, true},  {u"London", true, true},
        {u"NASA", true, true},      {u"nasa", true, true},     {u"iPod", true, true},
        {u"Bill", true, false},     {u"bill", true, false},    {u"Bills", true, false},
        {u"remi", false, false},    {u"remixe", false, false}, {u"lives", false, false},
        {u"Londons", false, false}, // London's, with its apostrophe, is left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word)));
        EXPECT_EQ(words.contains(c.word), c.contained);
        EXPECT_EQ(words.isName(c.word), c.name);
    }
}

TEST(LatinWords, AnythingButAsciiLettersIsNeverAWord) {
    const LatinWords words =
        LatinWords(lexiconOf({u"cafe", u"remix", u"live", u"a", u"z", u"A", u"Z"}));
    // Accents, other scripts' look-alikes (Cyrillic х, a full-width r, Greek λ), marks among
    // the letters; and the code units next to the letters, which bit 5 set takes to no letter.
    const char16_t* const notWords[] = {
        u"",       u"café",   u"cafe\u0301", u"remi\u0445", u"\uFF52emix", u"\u03BBive",
        u"re-mix", u"re mix", u"remix ",     u"remix's",    u"remix1",     u"@",
        u"[",      u"`",      u"{",          u"\u0141",     u"\u0161",     u"\u0101"};
    int at = 0;
    for (const char16_t* word : notWords) {
        SCOPED_TRACE(at++);
        EXPECT_FALSE(words.contains(word));
        EXPECT_FALSE(words.isName(word));
    }
    // And the dictionary's own forms of that kind are not kept.
    const LatinWords fixture = fixtureWords();
    for (const char16_t* word : {u"café", u"cafe", u"1st", u"don't", u"dont", u"Roberto's"}) {
        EXPECT_FALSE(fixture.contains(word));
    }
    for (const char16_t* word : {u"a", u"A", u"z", u"Z"}) {
        EXPECT_TRUE(words.contains(word));
    }
}

TEST(LatinWords, WordsLongerThanTheLongestKeptAreNeither) {
    const std::u16string longest(LatinWords::kLongestWord, u'a');
    const std::u16string longer(LatinWords::kLongestWord + 1, u'b');
    const LatinWords words(lexiconOf({longest, longer}));
    EXPECT_EQ(words.size(), 1U);
    EXPECT_TRUE(words.contains(longest));
    EXPECT_FALSE(words.contains(longer));
    EXPECT_FALSE(words.contains(longest + u'a'));
}

TEST(LatinWords, EmptyAnswersNoAndReadsBack) {
    for (const LatinWords& words : {LatinWords(), LatinWords(lexiconOf({u"1st", u"été"}))}) {
        EXPECT_TRUE(words.empty());
        EXPECT_FALSE(words.contains(u"a"));
        std::string bytes;
        words.appendTo(bytes);
        const auto read = LatinWords::read(bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->empty());
        EXPECT_FALSE(read->contains(u"a"));
    }
}

// The two arrays appendTo writes: the letters, then the slots, each after its count.
struct Arrays {
    std::string text;
    std::vector<std::uint32_t> slots;
};

// The layout: the letters' count and letters, zeros to eight bytes, then the slots' count
// and slots.
std::size_t padded(std::size_t size) {
    return (size + 7) / 8 * 8;
}

Arrays unpack(const std::string& bytes) {
    Arrays arrays;
    std::uint64_t n = 0;
    std::memcpy(&n, bytes.data(), sizeof n);
    arrays.text = bytes.substr(8, n);
    std::uint64_t m = 0;
    std::memcpy(&m, bytes.data() + 8 + padded(n), sizeof m);
    arrays.slots.resize(m);
    std::memcpy(arrays.slots.data(), bytes.data() + 16 + padded(n), m * 4);
    return arrays;
}

std::string pack(const Arrays& arrays, std::uint64_t textCount, std::uint64_t slotCount) {
    std::string bytes(reinterpret_cast<const char*>(&textCount), 8);
    bytes += arrays.text;
    bytes.resize(padded(bytes.size()), '\0');
    bytes.append(reinterpret_cast<const char*>(&slotCount), 8);
    bytes.append(reinterpret_cast<const char*>(arrays.slots.data()), arrays.slots.size() * 4);
    bytes.resize(padded(bytes.size()), '\0');
    return bytes;
}

std::string pack(const Arrays& arrays) {
    return pack(arrays, arrays.text.size(), arrays.slots.size());
}

TEST(LatinWords, ReadBackFromItsBytesAnswersTheSame) {
    const LatinWords words = fixtureWords();
    std::string bytes;
    words.appendTo(bytes);
    const auto read = LatinWords::read(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), words.size());
    for (const char16_t* word : {u"Remix", u"remixes", u"LIVE", u"roberto", u"London", u"bill",
                                 u"iPod", u"NASA", u"remi", u"café", u"Roberto's"}) {
        EXPECT_EQ(read->contains(word), words.contains(word));
        EXPECT_EQ(read->isName(word), words.isName(word));
    }
    std::string again;
    read->appendTo(again);
    EXPECT_EQ(again, bytes);
    // Read from the middle of a larger buffer, as from a cache file.
    const std::string inside = "xyz" + bytes + "tail";
    EXPECT_TRUE(LatinWords::read(std::string_view(inside).substr(3, bytes.size())).has_value());
}

TEST(LatinWords, DamagedBytesGiveNothing) {
    const LatinWords words = fixtureWords();
    std::string bytes;
    words.appendTo(bytes);
    const Arrays good = unpack(bytes);
    ASSERT_EQ(pack(good), bytes);
    ASSERT_EQ(good.slots.size(), 32U); // nine words, at most half full
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(LatinWords::read(std::string_view(bytes).substr(0, size))) << size;
    }
    EXPECT_FALSE(LatinWords::read(bytes + '\0'));

    std::size_t used = 0;
    std::size_t free = 0;
    while (good.slots[used] == 0) {
        ++used;
    }
    while (good.slots[free] != 0) {
        ++free;
    }
    const struct {
        const char* name;
        std::function<std::string(Arrays&)> damage;
    } cases[] = {
        {"a capital among the letters",
         [](Arrays& a) {
             a.text[0] = 'R';
             return pack(a);
         }},
        {"an apostrophe among the letters",
         [](Arrays& a) {
             a.text.back() = '\'';
             return pack(a);
         }},
        {"a word past the letters' end",
         [&](Arrays& a) {
             a.slots[used] = static_cast<std::uint32_t>(a.text.size() << 7) | 1U;
             return pack(a);
         }},
        {"a word of no letters that is not a free slot",
         [&](Arrays& a) {
             a.slots[used] = 1U << 7;
             return pack(a);
         }},
        {"a word moved from where its hash puts it",
         [&](Arrays& a) {
             std::swap(a.slots[used], a.slots[free]);
             return pack(a);
         }},
        {"slots not a power of two",
         [](Arrays& a) {
             a.slots.push_back(0);
             return pack(a);
         }},
        {"slots without letters",
         [](Arrays& a) {
             a.text.clear();
             return pack(a);
         }},
        {"the letters' count beyond the bytes",
         [](Arrays& a) { return pack(a, std::uint64_t{1} << 62, a.slots.size()); }},
        {"the slots' count beyond the bytes",
         [](Arrays& a) { return pack(a, a.text.size(), a.slots.size() + 1); }},
        {"the letters' count one short",
         [](Arrays& a) { return pack(a, a.text.size() - 1, a.slots.size()); }},
        {"a byte of the zeros after the letters not zero",
         [](Arrays& a) {
             std::string bytes = pack(a);
             bytes[8 + a.text.size()] = 'a';
             return bytes;
         }},
    };
    ASSERT_NE(good.text.size() % 8, 0U) << "the letters are followed by zeros";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arrays arrays = good;
        EXPECT_FALSE(LatinWords::read(c.damage(arrays)).has_value());
    }

    // Two words in two slots, each where a probe finds it: a look-up of a third would probe
    // for ever.
    std::string one;
    LatinWords(lexiconOf({u"a"})).appendTo(one);
    Arrays full = unpack(one);
    ASSERT_EQ(full.slots.size(), 2U);
    ASSERT_TRUE(LatinWords::read(pack(full)).has_value());
    full.text += 'b';
    full.slots[full.slots[0] == 0 ? 0 : 1] = (1U << 7) | 1U;
    EXPECT_FALSE(LatinWords::read(pack(full)).has_value());
}

// Fails where the package must be installed (as root, which CI is, or whenever CI is set),
// and otherwise says loudly that it was not checked.
void failOrSkipMissing(const std::string& what) {
    const char* ci = std::getenv("CI");
    if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
        FAIL() << what << " is not installed, and this machine must have it (root or CI)";
    }
    std::fprintf(stderr, "\n*** NOT CHECKED: %s is not installed (debian-packages.txt)\n\n",
                 what.c_str());
    GTEST_SKIP() << "NOT RUN: " << what << " is not installed";
}

TEST(InstalledLatinWordsTest, TheEnglishDictionarysWordsAndNames) {
    const std::filesystem::path aff = "/usr/share/hunspell/en_US.aff";
    const std::filesystem::path dic = "/usr/share/hunspell/en_US.dic";
    if (!std::filesystem::is_regular_file(aff) || !std::filesystem::is_regular_file(dic)) {
        failOrSkipMissing("hunspell-en-us");
        return;
    }
    const LatinWords words(readHunspellLexicon(aff, dic));
    EXPECT_GT(words.size(), 100000U);
    EXPECT_LT(words.memoryBytes(), 4U << 20);
    for (const char16_t* word : {u"remix", u"Remixed", u"live", u"LIVE", u"feat", u"super", u"love",
                                 u"loved", u"rock", u"metal", u"London", u"Roberto"}) {
        EXPECT_TRUE(words.contains(word)) << words.size();
    }
    for (const char16_t* word : {u"kalimera", u"thalassa", u"giorgos", u"xronia", u"mp3"}) {
        EXPECT_FALSE(words.contains(word));
    }
    for (const char16_t* word : {u"London", u"Roberto", u"paris", u"NASA", u"McDonald"}) {
        EXPECT_TRUE(words.isName(word));
    }
    for (const char16_t* word : {u"love", u"Love", u"bill", u"Rock", u"remix"}) {
        EXPECT_FALSE(words.isName(word));
    }
    std::string bytes;
    words.appendTo(bytes);
    const auto read = LatinWords::read(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), words.size());
    EXPECT_TRUE(read->contains(u"Remix"));
}

} // namespace
} // namespace l2h::spell
