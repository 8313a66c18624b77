// The repair of garbled Greek names: each wrong reading (and the combinations that happen)
// undone, from the forms users see and from names garbled here through ICU's converters;
// every name that is not garbled Greek left exactly as it is; the lines of a list.
#include "core/alphabet/codepage.h"
#include "core/spell/greek_repair.h"
#include "core/spell/greeklish_index.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <optional>
#include <string>
#include <vector>

namespace l2h::spell {
namespace {

// A few words of a Greek dictionary, with how often they are used.
const GreeklishIndex& smallIndex() {
    static const GreeklishIndex index = [] {
        GreeklishIndex built;
        for (const auto& [word, count] : {
                 std::pair{u"θάλασσα", 50U},
                 {u"μου", 900U},
                 {u"καλημέρα", 40U},
                 {u"η", 2000U},
                 {u"ο", 2000U},
                 {u"και", 3000U},
                 {u"αγάπη", 80U},
                 {u"Σάκης", 5U},
                 {u"είχε", 300U},
                 {u"της", 1500U},
                 {u"νύχτας", 30U},
                 {u"τραγούδι", 60U},
                 {u"Αθήνα", 70U},
                 {u"ζωή", 200U},
                 {u"όχι", 400U},
             }) {
            built.add(word);
            built.setFrequency(word, count);
        }
        built.learnEndings();
        return built;
    }();
    return index;
}

std::u16string text(const char* utf8) {
    return fileNameToText(utf8);
}

std::string utf8(std::u16string_view text) {
    return toUtf8(text);
}

// `name` written in one page and read in another, as ICU converts; nullptr: UTF-8. Windows
// reads a byte its page leaves undefined in 0x80..0x9F as that C1 control.
std::u16string misread(std::u16string_view name, const char* written, const char* read) {
    UErrorCode status = U_ZERO_ERROR;
    std::string bytes;
    if (written == nullptr) {
        bytes = toUtf8(name);
    } else {
        UConverter* from = ucnv_open(written, &status);
        bytes.resize(name.size() * 4 + 4);
        bytes.resize(ucnv_fromUChars(from, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     name.data(), static_cast<int32_t>(name.size()), &status));
        ucnv_close(from);
    }
    std::u16string out;
    UConverter* to = read == nullptr ? nullptr : ucnv_open(read, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    if (to != nullptr) {
        ucnv_setToUCallBack(to, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        UChar unit[4];
        status = U_ZERO_ERROR;
        if (b >= 0x80 && to != nullptr && ucnv_toUChars(to, unit, 4, &byte, 1, &status) == 1 &&
            U_SUCCESS(status)) {
            out += unit[0];
        } else {
            out += static_cast<char16_t>(b);
        }
    }
    if (to != nullptr) {
        ucnv_close(to);
    }
    return out;
}

TEST(GreekRepair, TheFormsUsersSeeComeBack) {
    struct Case {
        const char* garbled;
        const char* how;
    };
    for (const Case& c : {
             Case{"èÜëáóóá", "Windows-1253 read as Windows-1252"},
             Case{"ƒßóÿ⌐⌐ÿ", "DOS 737 read as DOS 437"},
             Case{"Î¸Î¬Î»Î±ÏƒÏƒÎ±", "UTF-8 read as Windows-1252"},
             Case{"ΞΈΞ¬Ξ»Ξ±ΟƒΟƒΞ±", "UTF-8 read as Windows-1253"},
         }) {
        const std::optional<RepairedName> repaired =
            repairGarbledGreek(smallIndex(), text(c.garbled));
        ASSERT_TRUE(repaired) << c.garbled;
        EXPECT_EQ(utf8(repaired->name), "θάλασσα") << c.garbled;
        EXPECT_EQ(repaired->how, c.how) << c.garbled;
    }
}

TEST(GreekRepair, EveryReadingAndItsCombinationsComeBack) {
    struct Reading {
        const char* written;
        const char* read;
    };
    struct Path {
        std::vector<Reading> readings;
        const char* how;
    };
    const std::vector<Path> paths = {
        {{{"windows-1253", "windows-1252"}}, "Windows-1253 read as Windows-1252"},
        {{{"windows-1253", nullptr}}, "Windows-1253 read as Latin-1"},
        {{{"ibm-737", "ibm-437"}}, "DOS 737 read as DOS 437"},
        {{{nullptr, "windows-1252"}}, "UTF-8 read as Windows-1252"},
        {{{nullptr, nullptr}}, "UTF-8 read as Latin-1"},
        {{{nullptr, "windows-1253"}}, "UTF-8 read as Windows-1253"},
        {{{"windows-1253", "windows-1252"}, {nullptr, "windows-1252"}},
         "Windows-1253 read as Windows-1252, then UTF-8 read as Windows-1252"},
        {{{nullptr, "windows-1252"}, {nullptr, "windows-1252"}},
         "UTF-8 read as Windows-1252, twice"},
        {{{"ibm-737", "ibm-437"}, {nullptr, "windows-1252"}},
         "DOS 737 read as DOS 437, then UTF-8 read as Windows-1252"},
    };
    // Lower case, capitals without accents, a title with digits and punctuation, a name.
    for (const char* name : {"καλημέρα", "ΘΑΛΑΣΣΑ ΜΟΥ", "01 - Η αγάπη της νύχτας (live).mp3",
                             "Σάκης - Τραγούδι", "ζωή; όχι!"}) {
        for (const Path& path : paths) {
            std::u16string garbled = text(name);
            for (const Reading& reading : path.readings) {
                garbled = misread(garbled, reading.written, reading.read);
            }
            const std::optional<RepairedName> repaired = repairGarbledGreek(smallIndex(), garbled);
            ASSERT_TRUE(repaired) << name << " as " << path.how << ": " << utf8(garbled);
            EXPECT_EQ(utf8(repaired->name), name) << path.how << ": " << utf8(garbled);
            // Latin-1 and Windows-1252 read letters alike: only a punctuation byte tells them
            // apart, and these names have none.
            if (std::string(path.how).find("Latin-1") == std::string::npos) {
                EXPECT_EQ(repaired->how, path.how) << name;
            }
        }
    }
}

TEST(GreekRepair, NamesThatAreNotGarbledGreekStayAsTheyAre) {
    for (const char* name : {
             // Latin scripts with accents and symbols
             "Motörhead",
             "Sigur Rós",
             "Café del Mar",
             "Françoise Hardy",
             "Björk – Jóga",
             "Mötley Crüe",
             "Tiësto",
             "Barış Manço",
             "Ærø",
             "Ça plane pour moi",
             "½ Price",
             "© 2001 Live®",
             "Déjà vu",
             "Ölümüne",
             "à la carte",
             "São Paulo",
             // UTF-8 read twice, of Latin letters: not ours to repair
             "CafÃ© del Mar",
             // sound Greek, Greeklish, ASCII, nothing
             "θάλασσα",
             "Η αγάπη της νύχτας",
             "ΘΑΛΑΣΣΑ",
             "π",
             "thalassa mou",
             "",
             "01.mp3",
             // garbled, but of words the dictionary lacks: no proof either way
             "Óõóôç",
         }) {
        EXPECT_FALSE(repairGarbledGreek(smallIndex(), text(name))) << name;
    }
}

TEST(GreekRepair, ListLinesKeepTheirOthersAndSayWhatTheyWere) {
    const std::u16string names = u"èÜëáóóá\r\nMotörhead\r\nÎ¶Ï‰Î®";
    RepairedList list = repairGarbledLines(smallIndex(), names, u"th\r\nMotorhead\r\nzwh\r\n");
    EXPECT_EQ(utf8(list.text), "θάλασσα\r\nMotorhead\r\nζωή\r\n");
    ASSERT_EQ(list.repaired.size(), 2U);
    EXPECT_EQ(list.repaired[0].line, 0U);
    EXPECT_EQ(utf8(list.repaired[0].was), "èÜëáóóá");
    EXPECT_EQ(list.repaired[1].line, 2U);
    EXPECT_EQ(list.repaired[1].how, "UTF-8 read as Windows-1252");

    // Without others of as many lines, a line that is not repaired is the name itself.
    list = repairGarbledLines(smallIndex(), names, u"only one line\r\n");
    EXPECT_EQ(utf8(list.text), "θάλασσα\r\nMotörhead\r\nζωή\r\n");
    list = repairGarbledLines(smallIndex(), names);
    EXPECT_EQ(utf8(list.text), "θάλασσα\r\nMotörhead\r\nζωή\r\n");
    EXPECT_TRUE(repairGarbledLines(smallIndex(), u"").text.empty());
}

TEST(GreekRepair, TheIndexFindsWordsByTheirLettersAlone) {
    const GreeklishIndex& index = smallIndex();
    EXPECT_EQ(index.usageOfLetters(u"ΘΑΛΑΣΣΑ"), 50U);
    EXPECT_EQ(index.usageOfLetters(u"θαλασσα"), 50U);
    EXPECT_EQ(index.usageOfLetters(u"ΝΥΧΤΑΣ"), 30U);
    EXPECT_EQ(index.usageOfLetters(u"νυχτασ"), 30U); // the final sigma aside
    EXPECT_FALSE(index.usageOfLetters(u"θαλασα"));
    EXPECT_FALSE(index.usageOfLetters(u"thalassa"));
    EXPECT_FALSE(index.usageOfLetters(u""));
}

} // namespace
} // namespace l2h::spell
