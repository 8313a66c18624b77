/*
 * Supplies a fixed table of language texts with Windows locale identifiers, a separate mapping
 * from a 16-bit identifier to a language name, and a case-insensitive search through a list of
 * texts. The mapping never consults the table, so one identifier can have two names: 3084 (0x0C0C)
 * is "FrenchCanadian" in the table but "French" from the mapping. The search takes whatever texts
 * the caller passes, and the position it returns refers to that list. Nothing here keeps mutable
 * state, so the calls may come in any order.
 */
#include "core/spell/language_list.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

namespace l2h::spell {

namespace {

// Entries are in alphabetical order with letter case ignored, which is why "Malayalam" comes
// before "MalayBruneiDarussalam". The array size is written out: a surplus entry fails to compile,
// but a missing one leaves an empty text with value 0 at the end, so change the count together
// with the rows. In each value the low ten bits are the language and the bits above them the
// regional variant: 3079 is 0x0C07, language 7 with variant 3. The largest value, 20490, still
// fits a signed 16-bit identifier.
constexpr std::array<DictionaryLanguage, 205> kLanguages{{
    {u"Afrikaans", 1078},
    {u"Albanian", 1052},
    {u"Amharic", 1118},
    {u"Arabic", 1025},
    {u"ArabicAlgeria", 5121},
    {u"ArabicBahrain", 15361},
    {u"ArabicEgypt", 3073},
    {u"ArabicIraq", 2049},
    {u"ArabicJordan", 11265},
    {u"ArabicKuwait", 13313},
    {u"ArabicLebanon", 12289},
    {u"ArabicLibya", 4097},
    {u"ArabicMorocco", 6145},
    {u"ArabicOman", 8193},
    {u"ArabicQatar", 16385},
    {u"ArabicSyria", 10241},
    {u"ArabicTunisia", 7169},
    {u"ArabicUAE", 14337},
    {u"ArabicYemen", 9217},
    {u"Armenian", 1067},
    {u"Assamese", 1101},
    {u"AzeriCyrillic", 2092},
    {u"AzeriLatin", 1068},
    {u"Basque", 1069},
    {u"BelgianDutch", 2067},
    {u"BelgianFrench", 2060},
    {u"Bengali", 1093},
    {u"BrazilianPortuguese", 1046},
    {u"Bulgarian", 1026},
    {u"Burmese", 1109},
    {u"Byelorussian", 1059},
    {u"Catalan", 1027},
    {u"Cherokee", 1116},
    {u"ChineseHongKongSAR", 3076},
    {u"ChineseMacaoSAR", 5124},
    {u"ChineseSingapore", 4100},
    {u"Croatian", 1050},
    {u"Czech", 1029},
    {u"Danish", 1030},
    {u"Divehi", 1125},
    {u"Dutch", 1043},
    {u"DzongkhaBhutan", 2129},
    {u"Edo", 1126},
    {u"EnglishAUS", 3081},
    {u"EnglishBelize", 10249},
    {u"EnglishCanadian", 4105},
    {u"EnglishCaribbean", 9225},
    {u"EnglishIndonesia", 14345},
    {u"EnglishIreland", 6153},
    {u"EnglishJamaica", 8201},
    {u"EnglishNewZealand", 5129},
    {u"EnglishPhilippines", 13321},
    {u"EnglishSouthAfrica", 7177},
    {u"EnglishTrinidadTobago", 11273},
    {u"EnglishUK", 2057},
    {u"EnglishUS", 1033},
    {u"EnglishZimbabwe", 12297},
    {u"Estonian", 1061},
    {u"Faeroese", 1080},
    {u"Farsi", 1065},
    {u"Filipino", 1124},
    {u"Finnish", 1035},
    {u"French", 1036},
    {u"FrenchCameroon", 11276},
    {u"FrenchCanadian", 3084},
    {u"FrenchCotedIvoire", 12300},
    {u"FrenchHaiti", 15372},
    {u"FrenchLuxembourg", 5132},
    {u"FrenchMali", 13324},
    {u"FrenchMonaco", 6156},
    {u"FrenchMorocco", 14348},
    {u"FrenchReunion", 8204},
    {u"FrenchSenegal", 10252},
    {u"FrenchWestIndies", 7180},
    {u"FrenchZaire", 9228},
    {u"FrisianNetherlands", 1122},
    {u"Fulfulde", 1127},
    {u"GaelicIreland", 2108},
    {u"GaelicScotland", 1084},
    {u"Galician", 1110},
    {u"Georgian", 1079},
    {u"German", 1031},
    {u"GermanAustria", 3079},
    {u"GermanLiechtenstein", 5127},
    {u"GermanLuxembourg", 4103},
    {u"Greek", 1032},
    {u"Guarani", 1140},
    {u"Gujarati", 1095},
    {u"Hausa", 1128},
    {u"Hawaiian", 1141},
    {u"Hebrew", 1037},
    {u"Hindi", 1081},
    {u"Hungarian", 1038},
    {u"Ibibio", 1129},
    {u"Icelandic", 1039},
    {u"Igbo", 1136},
    {u"Indonesian", 1057},
    {u"Inuktitut", 1117},
    {u"Italian", 1040},
    {u"Japanese", 1041},
    {u"Kannada", 1099},
    {u"Kanuri", 1137},
    {u"Kashmiri", 1120},
    {u"Kazakh", 1087},
    {u"Khmer", 1107},
    {u"Kirghiz", 1088},
    {u"Konkani", 1111},
    {u"Korean", 1042},
    {u"Kyrgyz", 1088},
    {u"LanguageNone", 0},
    {u"Lao", 1108},
    {u"Latin", 1142},
    {u"Latvian", 1062},
    {u"Lithuanian", 1063},
    {u"Macedonian", 1071},
    {u"Malayalam", 1100},
    {u"MalayBruneiDarussalam", 2110},
    {u"Malaysian", 1086},
    {u"Maltese", 1082},
    {u"Manipuri", 1112},
    {u"Marathi", 1102},
    {u"MexicanSpanish", 2058},
    {u"Mongolian", 1104},
    {u"Nepali", 1121},
    {u"NoProofing", 1024},
    {u"NorwegianBokmol", 1044},
    {u"NorwegianNynorsk", 2068},
    {u"Oriya", 1096},
    {u"Oromo", 1138},
    {u"Pashto", 1123},
    {u"Polish", 1045},
    {u"Portuguese", 2070},
    {u"Punjabi", 1094},
    {u"RhaetoRomanic", 1047},
    {u"Romanian", 1048},
    {u"RomanianMoldova", 2072},
    {u"Russian", 1049},
    {u"RussianMoldova", 2073},
    {u"SamiLappish", 1083},
    {u"Sanskrit", 1103},
    {u"SerbianCyrillic", 3098},
    {u"SerbianLatin", 2074},
    {u"Sesotho", 1072},
    {u"SimplifiedChinese", 2052},
    {u"Sindhi", 1113},
    {u"SindhiPakistan", 2137},
    {u"Sinhalese", 1115},
    {u"Slovak", 1051},
    {u"Slovenian", 1060},
    {u"Somali", 1143},
    {u"Sorbian", 1070},
    {u"Spanish", 1034},
    {u"SpanishArgentina", 11274},
    {u"SpanishBolivia", 16394},
    {u"SpanishChile", 13322},
    {u"SpanishColombia", 9226},
    {u"SpanishCostaRica", 5130},
    {u"SpanishDominicanRepublic", 7178},
    {u"SpanishEcuador", 12298},
    {u"SpanishElSalvador", 17418},
    {u"SpanishGuatemala", 4106},
    {u"SpanishHonduras", 18442},
    {u"SpanishModernSort", 3082},
    {u"SpanishNicaragua", 19466},
    {u"SpanishPanama", 6154},
    {u"SpanishParaguay", 15370},
    {u"SpanishPeru", 10250},
    {u"SpanishPuertoRico", 20490},
    {u"SpanishUruguay", 14346},
    {u"SpanishVenezuela", 8202},
    {u"Sutu", 1072},
    {u"Swahili", 1089},
    {u"Swedish", 1053},
    {u"SwedishFinland", 2077},
    {u"SwissFrench", 4108},
    {u"SwissGerman", 2055},
    {u"SwissItalian", 2064},
    {u"Syriac", 1114},
    {u"Tajik", 1064},
    {u"Tamazight", 1119},
    {u"TamazightLatin", 2143},
    {u"Tamil", 1097},
    {u"Tatar", 1092},
    {u"Telugu", 1098},
    {u"Thai", 1054},
    {u"Tibetan", 1105},
    {u"TigrignaEritrea", 2163},
    {u"TigrignaEthiopic", 1139},
    {u"TraditionalChinese", 1028},
    {u"Tsonga", 1073},
    {u"Tswana", 1074},
    {u"Turkish", 1055},
    {u"Turkmen", 1090},
    {u"Ukrainian", 1058},
    {u"Urdu", 1056},
    {u"UzbekCyrillic", 2115},
    {u"UzbekLatin", 1091},
    {u"Venda", 1075},
    {u"Vietnamese", 1066},
    {u"Welsh", 1106},
    {u"Xhosa", 1076},
    {u"Yi", 1144},
    {u"Yiddish", 1085},
    {u"Yoruba", 1130},
    {u"Zulu", 1077},
}};

// Compares by ICU's full case folding, which can change the length of a text: "ß" equals "ss", and
// a final sigma equals a medial one. That is why sizes are not compared first. Accents still
// count, since folding does not remove them. The lengths are passed explicitly because a view need
// not end in a null character.
bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order =
        u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    // The order means nothing once ICU has reported an error, so a failed comparison counts as
    // different; testing the order alone could turn a returned 0 into a match.
    return U_SUCCESS(status) && order == 0;
}

} // namespace

// The span points straight into the constant table, so it stays valid for the whole run and
// nothing is copied.
std::span<const DictionaryLanguage> dictionaryLanguages() {
    return kLanguages;
}

// Matches complete identifiers instead of masking out the language bits, so a regional variant is
// recognised only when it has its own case. 0x0408 gives "Greek", while 0x0808, the same language
// with another variant, gives an empty string. An identifier with its top bit set arrives here as
// a negative number and leaves at once with the same empty result as an unknown one.
std::u16string getLanguage(std::int16_t languageId) {
    if (languageId < 0) {
        return {};
    }
    switch (languageId) {
    // The names for 0x0000 and 0x0400 are not texts of the table, which calls these values
    // "LanguageNone" and "NoProofing"; a whole-text search for them among the table's texts finds
    // nothing.
    case 0x0000:
        return u"Language_Neutral";
    case 0x0400:
        return u"Default Language";
    // Neighbouring cases differ by 0x0400, which is one step of the variant number above the ten
    // language bits. The last, 0x4001, is variant 16 of language 1: 16 * 1024 + 1 = 16385.
    case 0x0401:
    case 0x0801:
    case 0x0C01:
    case 0x1001:
    case 0x1401:
    case 0x1801:
    case 0x1C01:
    case 0x2001:
    case 0x2401:
    case 0x2801:
    case 0x2C01:
    case 0x3001:
    case 0x3401:
    case 0x3801:
    case 0x3C01:
    case 0x4001:
        return u"Araabic";
    case 0x0402:
        return u"Bulgarian";
    case 0x0403:
        return u"Catalan";
    case 0x0404:
    case 0x0804:
    case 0x0C04:
    case 0x1004:
        return u"Chinese";
    case 0x0405:
        return u"Czech";
    case 0x0406:
        return u"Danish";
    case 0x0407:
    case 0x0807:
    case 0x0C07:
    case 0x1007:
    case 0x1407:
        return u"German";
    case 0x0408:
        return u"Greek";
    case 0x0409:
    case 0x0809:
    case 0x0C09:
    case 0x1009:
    case 0x1409:
    case 0x1809:
    case 0x1C09:
    case 0x2009:
    case 0x2409:
    case 0x2809:
    case 0x2C09:
        return u"English";
    case 0x040A:
    case 0x080A:
    case 0x0C0A:
    case 0x100A:
    case 0x140A:
    case 0x180A:
    case 0x1C0A:
    case 0x200A:
    case 0x240A:
    case 0x280A:
    case 0x2C0A:
    case 0x300A:
    case 0x340A:
    case 0x380A:
    case 0x3C0A:
    case 0x400A:
    case 0x440A:
    case 0x480A:
    case 0x4C0A:
        return u"Spanish";
    case 0x040B:
        return u"Finnish";
    case 0x040C:
    case 0x080C:
    case 0x0C0C:
    case 0x100C:
    case 0x140C:
        return u"French";
    case 0x040D:
        return u"Hebrew";
    case 0x040E:
        return u"Hungarian";
    case 0x040F:
        return u"Icelandic";
    case 0x0410:
    case 0x0810:
        return u"Italian";
    case 0x0411:
        return u"Japanese";
    case 0x0412:
    case 0x0812:
        return u"Korean";
    case 0x0413:
    case 0x0813:
        return u"Dutch";
    // Both written forms of Norwegian share one name here, although the table lists them
    // separately as 1044 (0x0414) and 2068 (0x0814).
    case 0x0414:
    case 0x0814:
        return u"Norwegian";
    case 0x0415:
        return u"Polish";
    case 0x0416:
    // 0x0416 is 1046, "BrazilianPortuguese" in the table, and 0x0816 is 2070, plain "Portuguese".
    // Both give "Portuguese" here, so the variant cannot be recovered from the returned name.
    case 0x0816:
        return u"Portuguese";
    case 0x0418:
        return u"Romanian";
    case 0x0419:
        return u"Russian";
    case 0x041A:
        return u"Croatian";
    case 0x041B:
        return u"Slovak";
    case 0x041C:
        return u"Albanian";
    case 0x041D:
    case 0x081D:
        return u"Swedish";
    case 0x041E:
        return u"Thai";
    case 0x041F:
        return u"Turkish";
    case 0x0421:
        return u"Indonesian";
    case 0x0422:
        return u"Ukrainian";
    case 0x0423:
        return u"Belarusian";
    case 0x0424:
        return u"Slovenian";
    case 0x0425:
        return u"Estonian";
    case 0x0426:
        return u"Latvian";
    case 0x0427:
        return u"Lithuanian";
    case 0x0429:
        return u"Farsi";
    case 0x042A:
        return u"Vietnamese";
    case 0x042D:
        return u"Basque";
    case 0x0436:
        return u"Afrikaans";
    case 0x0438:
        return u"Faeroese";
    // These share language number 0x1A with Croatian (0x041A) and differ only in the variant bits,
    // so the low bits alone could not choose the name.
    case 0x081A:
    case 0x0C1A:
        return u"Serbian";
    default:
        return {};
    }
}

// Visits every index once, starting at 1 and wrapping round to 0. With three texts the steps 1, 2,
// 3 give the indexes 1, 2, 0. If the same text stands at 0 and 2, the answer is therefore 2;
// starting the loop at 0 would change which duplicate wins.
int findTextInList(std::span<const std::u16string> texts, std::u16string_view search) {
    const int count = static_cast<int>(texts.size());
    for (int step = 1; step <= count; ++step) {
        // The remainder is never taken by zero, because an empty list does not enter the loop and
        // falls through to -1. With a single text, 1 % 1 gives index 0.
        const int index = step % count;
        if (equalIgnoringCase(texts[static_cast<std::size_t>(index)], search)) {
            return index;
        }
    }
    return -1;
}

} // namespace l2h::spell
