// The repair of garbled Greek names: how many garbled names come back exactly, how many sound
// names it changes, and names a second.
//
// The garbled names are Greek names sent through each wrong reading (and the combinations
// that happen) with ICU's converters directly, not through the repair's own tables: words
// of the frequency list drawn by how often they are used, titles of several words with digits
// and punctuation, passages of the prose set, in lower case, capitalised and in capitals. The
// sound names are Latin-script words with accents from the Hunspell dictionaries installed
// (French, German, Portuguese, Spanish, Swedish, Danish, Turkish) and from ICU's locale data,
// well-known names written with accents and symbols, and the Greek names and their Greeklish.
#include "bench/bench_support.h"
#include "core/alphabet/alphabet_table.h"
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/convert/text.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_repair.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/word_rules.h"
#include "core/system/file_error.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#ifndef L2H_GREEK_WORDS
#define L2H_GREEK_WORDS "greek-words.tsv"
#endif
#ifndef L2H_SOURCE_DIR
// The fallback makes the prose path relative to the working directory. If the file is not there,
// readLines gives no lines, prosePassages no passages, and greekNames makes names from the word
// list instead.
#define L2H_SOURCE_DIR "."
#endif

namespace {

using l2h::bench::Clock;

std::u16string fromUtf8(const std::string& text) {
    return l2h::fileNameToText(text);
}

// A file that cannot be opened gives an empty list, not an error, so callers see it as having no
// lines. A '\r' before the line end stays in the line.
std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// ---- The wrong readings, through ICU -------------------------------------------------------

std::optional<std::string> encode(std::u16string_view text, const char* page) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(page, &status);
    // With the stop callback a letter the page lacks is an error. ICU's default would put a
    // substitute byte in its place, and the name would count as garbled when part of it was really
    // lost. If ucnv_open failed, this call and the conversion do nothing, because ICU functions
    // return at once on a failed status.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out(text.size() * 4 + 4, '\0');
    const int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Cuts the buffer, sized generously at four bytes a unit and four over, to the bytes written.
    out.resize(n);
    return out;
}

// The bytes read in a page as Windows reads them: a byte the page leaves undefined in
// 0x80..0x9F comes out as the C1 control of its value; Latin-1 reads every byte so.
std::optional<std::u16string> decode(const std::string& bytes, const char* page) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = page == nullptr ? nullptr : ucnv_open(page, &status);
    if (converter != nullptr) {
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    std::u16string out;
    // Converts byte by byte, so that one undefined byte can be handled alone without stopping the
    // rest of the name.
    for (const char byte : bytes) {
        const unsigned char b = static_cast<unsigned char>(byte);
        // ASCII is passed through without asking the converter, and so is each byte when there is
        // no converter, which is how Latin-1 is read: the byte's value is the code point.
        if (b < 0x80 || converter == nullptr) {
            out += static_cast<char16_t>(b);
            continue;
        }
        UChar unit[4];
        // A failure left over from the previous byte would make ICU skip this one, so the status
        // starts afresh.
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(converter, unit, 4, &byte, 1, &status);
        // A byte counts as defined when it gives exactly one unit that is neither U+FFFD nor the
        // substitute control 0x1A, the two marks a converter can leave for a byte it has no letter
        // for.
        if (U_SUCCESS(status) && n == 1 && unit[0] != 0xFFFD && unit[0] != 0x1A) {
            out += unit[0];
        } else if (b < 0xA0) {
            // The second byte of "ρ" in UTF-8 (CF 81) is such a case: Windows-1252 has no letter
            // at 0x81, so the text becomes "Ï" followed by U+0081 and no information is lost.
            out += static_cast<char16_t>(b);
        } else {
            ucnv_close(converter);
            return std::nullopt; // lost: no repair can know the byte
        }
    }
    if (converter != nullptr) {
        ucnv_close(converter);
    }
    return out;
}

struct Reading {
    const char* name;
    const char* written; // the page the bytes were written in; nullptr: UTF-8
    const char* read;    // the page they were read in; nullptr: Latin-1
};

// paths() picks rows by position (0, 2 and 3) for its combinations, so a new row belongs at the
// end; one put in earlier would change what those paths do while their labels stayed the same.
constexpr Reading kReadings[] = {
    {"Windows-1253 as Windows-1252", "windows-1253", "windows-1252"},
    {"Windows-1253 as Latin-1", "windows-1253", nullptr},
    {"DOS 737 as DOS 437", "ibm-737", "ibm-437"},
    {"UTF-8 as Windows-1252", nullptr, "windows-1252"},
    {"UTF-8 as Latin-1", nullptr, nullptr},
    {"UTF-8 as Windows-1253", nullptr, "windows-1253"},
};

// Writes the text as bytes in one encoding and reads those bytes in another. "α" is E1 in
// Windows-1253, which Windows-1252 reads as "á"; in UTF-8 it is CE B1, which Windows-1252 reads as
// "Î±". Gives nothing when either half loses a letter.
std::optional<std::u16string> misread(std::u16string_view text, const Reading& reading) {
    const std::optional<std::string> bytes = reading.written == nullptr
                                                 ? std::optional(l2h::toUtf8(text))
                                                 : encode(text, reading.written);
    if (!bytes) {
        return std::nullopt;
    }
    return decode(*bytes, reading.read);
}

struct Path {
    std::string name;
    std::vector<int> readings; // indexes into kReadings, in the order they happened
};

// One path for each single reading, then three in which the output of one reading is the input of
// the next. In the last, "α" first becomes "Î±"; those two letters are C3 8E C2 B1 in UTF-8, so
// the second pass gives "ÃŽÂ±".
std::vector<Path> paths() {
    std::vector<Path> out;
    for (int r = 0; r < static_cast<int>(std::size(kReadings)); ++r) {
        out.push_back({kReadings[r].name, {r}});
    }
    out.push_back({"Windows-1253 as Windows-1252, then UTF-8 as Windows-1252", {0, 3}});
    out.push_back({"DOS 737 as DOS 437, then UTF-8 as Windows-1252", {2, 3}});
    out.push_back({"UTF-8 as Windows-1252, twice", {3, 3}});
    return out;
}

// ---- The names -----------------------------------------------------------------------------

struct WeightedWords {
    std::vector<std::u16string> words;
    // Draws an index into `words`, so the two must be filled in step. Drawing changes the
    // distribution's state, which is why greekNames takes the struct by non-const reference.
    std::discrete_distribution<std::size_t> pick;
};

// Reads lines of word, tab, count. A line without a tab is skipped before either vector grows,
// which keeps word i and weight i together.
WeightedWords frequencyWords(const std::string& path) {
    WeightedWords out;
    std::vector<double> weights;
    for (const std::string& line : readLines(path)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        out.words.push_back(fromUtf8(line.substr(0, tab)));
        // The floor of 1 keeps a word with a zero or unreadable count (strtod gives 0) within
        // reach of the draw.
        weights.push_back(std::max(1.0, std::strtod(line.c_str() + tab + 1, nullptr)));
    }
    out.pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    return out;
}

// Makes one passage, a list of words, from each line that is neither empty nor starts with '#'.
std::vector<std::vector<std::u16string>> prosePassages(const std::filesystem::path& path) {
    std::vector<std::vector<std::u16string>> passages;
    for (const std::string& line : readLines(path)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::u16string> words;
        std::u16string text = fromUtf8(line);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t space = text.find(u' ', at);
            const std::size_t end = space == std::u16string::npos ? text.size() : space;
            // Two spaces in a row give an empty piece, which is dropped here so that no passage
            // holds an empty word.
            if (end > at) {
                words.push_back(text.substr(at, end - at));
            }
            at = end + 1;
        }
        // greekNames asks for at least three words in a row, so shorter lines are of no use to it.
        if (words.size() >= 3) {
            passages.push_back(std::move(words));
        }
    }
    return passages;
}

std::u16string capitalised(std::u16string word) {
    // An empty word goes back as it is; eachCapitalised passes one for doubled, leading or
    // trailing spaces.
    if (!word.empty()) {
        l2h::spell::CasePattern pattern = l2h::spell::CasePattern::Capitalized;
        word = l2h::spell::applyCasePattern(word, pattern);
    }
    return word;
}

std::u16string eachCapitalised(std::u16string_view text) {
    std::u16string out;
    std::size_t at = 0;
    // The bound includes text.size() so that a text ending in a space gets one last, empty piece.
    // The spaces come out exactly as they went in, unlike in prosePassages, which drops them.
    while (at <= text.size()) {
        const std::size_t space = text.find(u' ', at);
        const std::size_t end = space == std::u16string_view::npos ? text.size() : space;
        out += capitalised(std::u16string(text.substr(at, end - at)));
        if (space == std::u16string_view::npos) {
            break;
        }
        out += u' ';
        at = end + 1;
    }
    return out;
}

// Greek names as collections hold them.
std::vector<std::u16string> greekNames(std::size_t count, WeightedWords& words,
                                       const std::vector<std::vector<std::u16string>>& passages,
                                       std::mt19937_64& random) {
    // Repeated entries act as weights: three of the seven joins are a plain space, and three of
    // the eleven endings below are empty, so plain names come up more often than decorated ones.
    static const std::u16string kJoins[] = {u" ", u" ", u" ", u" - ", u", ", u" & ", u" – "};
    static const std::u16string kAfter[] = {
        u"", u"", u"", u"!", u"...", u" (live)", u" 2", u" (remix)", u".mp3", u".jpg", u" [2004]"};
    std::vector<std::u16string> names;
    std::uniform_int_distribution<int> percent(0, 99);
    while (names.size() < count) {
        std::u16string text;
        // About 30 in 100 names are a single word, 40 are two to five words drawn separately, and
        // 30 are a run of words from the prose. Without passages the last share falls to the
        // second shape.
        const int shape = percent(random);
        if (shape < 30) {
            text = words.words[words.pick(random)];
        } else if (shape < 70 || passages.empty()) {
            const int n = 2 + percent(random) % 4;
            for (int i = 0; i < n; ++i) {
                if (i > 0) {
                    text += kJoins[percent(random) % std::size(kJoins)];
                }
                text += words.words[words.pick(random)];
            }
        } else {
            const auto& passage = passages[random() % passages.size()];
            const std::size_t n = std::min<std::size_t>(passage.size(), 3 + percent(random) % 5);
            // The run must fit in the passage: with 10 words and n = 4 the start is 0 to 6, and 6
            // takes the words 6 to 9. Since n is capped at the passage's size, the divisor is at
            // least 1.
            const std::size_t from = random() % (passage.size() - n + 1);
            for (std::size_t i = 0; i < n; ++i) {
                text += (i > 0 ? u" " : u"") + passage[from + i];
            }
        }
        const int digits = percent(random);
        // One name in five gets a track number from 1 to 20 in front, padded to two digits: 7
        // becomes "07 - ".
        if (digits < 20) {
            const int track = 1 + percent(random) % 20;
            std::string number = std::to_string(track);
            number.insert(0, number.size() < 2 ? "0" : "");
            text.insert(0, fromUtf8(number + " - "));
        }
        text += kAfter[percent(random) % std::size(kAfter)];
        // Casing comes last and so runs over the number and the ending too: about 15 in 100 go to
        // capitals, 25 have each word capitalised, 30 are capitalised as one text and 30 stay as
        // drawn.
        const int casing = percent(random);
        if (casing < 15) {
            text = l2h::spell::toGreekCapitals(text);
        } else if (casing < 40) {
            text = eachCapitalised(text);
        } else if (casing < 70) {
            text = capitalised(text);
        }
        names.push_back(std::move(text));
    }
    return names;
}

// The stems of a Hunspell dictionary that hold a letter beyond ASCII, decoded by its SET.
std::vector<std::u16string> accentedStems(const std::string& language) {
    const std::filesystem::path dic = "/usr/share/hunspell/" + language + ".dic";
    const std::filesystem::path aff = "/usr/share/hunspell/" + language + ".aff";
    std::vector<std::u16string> stems;
    // A dictionary that is not installed is no error: it adds no stems, and soundLatinNames lists
    // the language with 0.
    if (!std::filesystem::exists(dic)) {
        return stems;
    }
    std::string set = "UTF-8";
    for (const std::string& line : readLines(aff)) {
        if (line.rfind("SET ", 0) == 0) {
            set = line.substr(4);
            // The name goes to ICU as a converter name, so a '\r' from a file with Windows line
            // ends, or trailing spaces, must not be part of it.
            while (!set.empty() && (set.back() == '\r' || set.back() == ' ')) {
                set.pop_back();
            }
        }
    }
    bool first = true;
    for (std::string line : readLines(dic)) {
        if (first) {
            first = false; // the count
            continue;
        }
        // Cuts off the affix flags and any fields after the word: "café/S" becomes "café". With no
        // such character the whole line is kept.
        line = line.substr(0, line.find_first_of("/\t "));
        // Tested on the raw bytes, before decoding, to spare the conversion for plain words. An
        // empty line passes the test as well and is skipped with them.
        if (std::all_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            continue;
        }
        const icu::UnicodeString text(line.data(), static_cast<int32_t>(line.size()), set.c_str());
        stems.emplace_back(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
    }
    return stems;
}

// Copies the text out by length, as ICU's buffer need not end in NUL. The copy also lets callers
// pass temporaries and strings owned by an object about to go away.
std::u16string fromIcu(const icu::UnicodeString& text) {
    return {reinterpret_cast<const char16_t*>(text.getBuffer()),
            static_cast<std::size_t>(text.length())};
}

// Month, day, country and language names of European locales, as ICU's data has them.
std::vector<std::u16string> localeNames() {
    std::vector<std::u16string> out;
    for (const char* id : {"fr", "de", "pt", "es", "sv", "da", "nb", "fi", "is", "tr", "pl",
                           "cs", "hu", "ro", "it", "nl", "ca", "hr", "sk", "sl", "lt", "lv"}) {
        const icu::Locale locale(id);
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(locale, status);
        if (U_SUCCESS(status)) {
            int32_t n = 0;
            // The array belongs to `symbols` and lasts no longer than it does, so its strings are
            // copied into `out` within this block.
            const icu::UnicodeString* months = symbols.getMonths(n);
            for (int32_t i = 0; i < n; ++i) {
                out.push_back(fromIcu(months[i]));
            }
            // ICU numbers weekdays from 1 and leaves entry 0 empty; that blank goes into `out` too
            // and is removed by the filter at the end.
            const icu::UnicodeString* days = symbols.getWeekdays(n);
            for (int32_t i = 0; i < n; ++i) {
                out.push_back(fromIcu(days[i]));
            }
        }
        // The country and language lists both end in a null pointer, which stops these loops.
        for (const char* const* country = icu::Locale::getISOCountries(); *country; ++country) {
            icu::UnicodeString name;
            icu::Locale(nullptr, *country).getDisplayCountry(locale, name);
            out.push_back(fromIcu(name));
        }
        for (const char* const* language = icu::Locale::getISOLanguages(); *language; ++language) {
            icu::UnicodeString name;
            icu::Locale(*language).getDisplayLanguage(locale, name);
            out.push_back(fromIcu(name));
        }
    }
    // Drops names without a letter beyond ASCII, which have nothing that could look garbled, and
    // empty ones, for which all_of is true. Duplicates stay, so a name that two locales share is
    // in the list twice.
    std::erase_if(out, [](const std::u16string& name) {
        return std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
    });
    return out;
}

// Names of music and places that collections hold, written with accents and symbols.
const std::vector<std::u16string>& wellKnownNames() {
    static const std::vector<std::u16string> names = {
        u"Motörhead",
        u"Sigur Rós",
        u"Café del Mar",
        u"Françoise Hardy",
        u"Björk",
        u"Mötley Crüe",
        u"Beyoncé",
        u"Blue Öyster Cult",
        u"Queensrÿche",
        u"Hüsker Dü",
        u"Édith Piaf",
        u"Léo Ferré",
        u"Sébastien Tellier",
        u"Jóhann Jóhannsson",
        u"Ólafur Arnalds",
        u"Mýa",
        u"Zoë Keating",
        u"Renée Fleming",
        u"Plácido Domingo",
        u"Joaquín Sabina",
        u"João Gilberto",
        u"Şımarık",
        u"Sezen Aksu – Gülümse",
        u"Barış Manço",
        u"Déjà Vu",
        u"Für Elise",
        u"Niña Pastori",
        u"Mañana",
        u"Ça plane pour moi",
        u"Corazón Espinado",
        u"Canción de cuna",
        u"Ærø",
        u"Smørrebrød",
        u"Åsa Jinder",
        u"Göteborg",
        u"Malmö",
        u"København",
        u"Düsseldorf",
        u"Tiësto",
        u"Röyksopp",
        u"Émilie Simon",
        u"Coração Vagabundo",
        u"Ação",
        u"Mylène Farmer — Désenchantée",
        u"Sigur Rós – Hoppípolla",
        u"Ke$ha",
        u"P!nk",
        u"½ Price",
        u"© 2001",
        u"Live® Tour",
        u"Les Misérables",
        u"Amélie",
        u"Crème Brûlée",
        u"Señorita",
        u"Añoranza",
        u"Über",
        u"Øresund",
        u"Ålesund",
        u"Tromsø",
        u"Jyväskylä",
        u"Hämeenlinna",
        u"Eyjafjallajökull",
        u"Þórsmörk",
        u"Reykjavík",
        u"İstanbul",
        u"Ankara'da Yağmur",
        u"Üsküdar'a Gider İken",
        u"Čajkovskij",
        u"Dvořák",
        u"Smetana – Vltava (Moldau)",
        u"Łódź",
        u"Kraków",
        u"Chopin – Étude Op. 10",
        u"Saint-Saëns",
        u"Fauré – Requiem",
        u"Satie – Gymnopédie No.1",
        u"Mägo de Oz",
        u"Héroes del Silencio",
        u"Maná",
        u"Café Tacvba",
        u"Los Pájaros",
        u"Trío Los Panchos",
        u"Astor Piazzolla – Libertango (versión)",
        u"Gotan Project – Época",
        u"Ibrahim Ferrer – Dos Gardenias",
        u"Compay Segundo – Chan Chan (En Vivo)",
        u"Stromae – Alors on danse",
        u"Zaz – Je veux",
        u"Indila – Dernière danse",
        u"Christophe Maé",
        u"Benjamin Biolay – Négatif",
        u"Noir Désir",
        u"Téléphone",
        u"Rammstein – Sonne",
        u"Die Ärzte",
        u"Tocotronic – Über Sex kann man nur auf Englisch",
        u"Herbert Grönemeyer – Männer",
        u"Nena – 99 Luftballons",
        u"Kraftwerk – Tour de France Étapes",
    };
    return names;
}

// Draws up to most / 10 stems from each of seven languages and up to most / 4 locale names, and
// puts the well-known names in front whatever `most` is. With 12000 that is at most 8400 + 3000
// drawn names. `sources` gets the size of each source before the cut.
std::vector<std::u16string> soundLatinNames(std::size_t most, std::mt19937_64& random,
                                            std::vector<std::string>& sources) {
    std::vector<std::u16string> words;
    for (const char* language : {"fr_FR", "de_DE", "pt_PT", "es_ES", "sv_SE", "da_DK", "tr_TR"}) {
        std::vector<std::u16string> stems = accentedStems(language);
        sources.push_back(std::string(language) + ": " + std::to_string(stems.size()));
        // Shuffling and then cutting takes a random sample in which no entry is drawn twice.
        std::shuffle(stems.begin(), stems.end(), random);
        stems.resize(std::min<std::size_t>(stems.size(), most / 10));
        words.insert(words.end(), stems.begin(), stems.end());
    }
    std::vector<std::u16string> locale = localeNames();
    sources.push_back("ICU locale names: " + std::to_string(locale.size()));
    std::shuffle(locale.begin(), locale.end(), random);
    locale.resize(std::min<std::size_t>(locale.size(), most / 4));
    words.insert(words.end(), locale.begin(), locale.end());

    std::vector<std::u16string> names = wellKnownNames();
    std::uniform_int_distribution<int> percent(0, 99);
    for (const std::u16string& word : words) {
        std::u16string name = word;
        // About half the words stay alone; the others are joined to a second word, which may come
        // from another language, or get a number such as "7. " in front.
        const int shape = percent(random);
        if (shape < 30) {
            name = word + u" " + words[random() % words.size()];
        } else if (shape < 40) {
            name = capitalised(word) + u" - " + capitalised(words[random() % words.size()]);
        } else if (shape < 50) {
            name = fromUtf8(std::to_string(1 + percent(random) % 15)) + u". " + capitalised(word);
        }
        const int casing = percent(random);
        if (casing < 10) {
            // This string only borrows the characters of `name`. The upper case is made in a copy,
            // and fromIcu builds a new string from it before `name` is assigned. The root locale
            // gives the same capitals on each machine, with "i" becoming "I" even in Turkish
            // words.
            icu::UnicodeString upper(false, reinterpret_cast<const UChar*>(name.data()),
                                     static_cast<int32_t>(name.size()));
            name = fromIcu(icu::UnicodeString(upper).toUpper(icu::Locale::getRoot()));
        } else if (casing < 40) {
            name = capitalised(name);
        }
        names.push_back(std::move(name));
    }
    return names;
}

struct Options {
    std::size_t greek = 20000;
    std::size_t latin = 12000;
    std::uint64_t seed = 1;
    // The limit holds for each path separately and once more for the changed sound names, as main
    // sets its counter back to 0 each time.
    std::size_t show = 0; // wrong results to print
    std::string wordsPath = L2H_GREEK_WORDS;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given last, without its value, matches no branch below and ends in the usage
        // message with status 2.
        const bool hasValue = i + 1 < argc;
        if (argument == "--greek" && hasValue) {
            options.greek = std::strtoul(argv[++i], nullptr, 10);
        } else if (argument == "--latin" && hasValue) {
            options.latin = std::strtoul(argv[++i], nullptr, 10);
        } else if (argument == "--seed" && hasValue) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--show" && hasValue) {
            options.show = std::strtoul(argv[++i], nullptr, 10);
        } else if (argument == "--words" && hasValue) {
            options.wordsPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_greek_repair [--greek N] [--latin N] [--seed N] "
                                 "[--show N] [--words greek-words.tsv]\n");
            return 2;
        }
    }
    std::printf("bench_greek_repair (build type \"%s\")\n", L2H_BUILD_TYPE);
    l2h::bench::warnUnlessRelease();

    l2h::spell::GreekDictionaryFiles files;
    if (auto found = l2h::spell::findGreekDictionary()) {
        files = *found;
    } else {
        // When no dictionary is found these fixed paths are tried, so that a missing one is
        // reported with its path by the handler below.
        files.aff = "/usr/share/hunspell/el_GR.aff";
        files.dic = "/usr/share/hunspell/el_GR.dic";
    }
    // Emptied so that nothing findGreekDictionary put here for the current user can change the
    // figures.
    files.personal = {};
    // The index is given the same list the names are drawn from below.
    files.frequencies = options.wordsPath;
    // Declared outside the try block because `index` refers into it for the rest of the run.
    l2h::spell::LoadedGreekIndex loaded;
    try {
        loaded = l2h::spell::loadGreekIndex(files, {});
    } catch (const l2h::FileError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path().c_str(), error.description().c_str());
        return 1;
    }
    const l2h::spell::GreeklishIndex& index = *loaded.index;
    std::printf("index: %zu words (%s)\n", index.size(), files.aff.c_str());

    // One generator serves the Greek names and then the Latin ones, so an added or removed draw,
    // or another --greek, also changes the names drawn later under the same seed. The standard
    // leaves the distributions' algorithms open, so another standard library may draw other names.
    std::mt19937_64 random(options.seed);
    WeightedWords words = frequencyWords(options.wordsPath);
    const auto passages = prosePassages(std::filesystem::path(L2H_SOURCE_DIR) / "bench" / "spell" /
                                        "data" / "greek-prose.txt");
    const std::vector<std::u16string> greek = greekNames(options.greek, words, passages, random);

    // Every garbled name, with the name it was.
    std::vector<std::pair<std::u16string, std::size_t>> garbled;
    std::printf("\n== garbled Greek names (%zu names through each path)\n", greek.size());
    std::size_t shown = 0;
    std::size_t repairedAll = 0;
    std::size_t garbledAll = 0;
    double garbledSeconds = 0;
    for (const Path& path : paths()) {
        std::size_t lost = 0;
        std::size_t exact = 0;
        std::size_t tried = 0;
        shown = 0;
        // `garbled` grows over all paths; this path's entries start here, and results[k - first]
        // belongs to garbled[k].
        const std::size_t first = garbled.size();
        for (std::size_t g = 0; g < greek.size(); ++g) {
            std::optional<std::u16string> text = greek[g];
            for (const int reading : path.readings) {
                text = misread(*text, kReadings[reading]);
                // The next reading needs a text to work on, so a name lost at one step leaves the
                // path at once. It is counted as lost and kept out of `tried`, so it does not
                // lower the share.
                if (!text) {
                    break;
                }
            }
            if (!text) {
                ++lost; // a letter the page has no byte for, or a byte it has no letter for
                continue;
            }
            garbled.emplace_back(std::move(*text), g);
        }
        // The clock covers the repairs and the storing of their results. Garbling is done before
        // it starts, comparing and printing after it stops, so neither weighs on the names a
        // second.
        const auto start = Clock::now();
        std::vector<std::optional<l2h::spell::RepairedName>> results;
        results.reserve(garbled.size() - first);
        for (std::size_t k = first; k < garbled.size(); ++k) {
            results.push_back(l2h::spell::repairGarbledGreek(index, garbled[k].first));
        }
        garbledSeconds += l2h::bench::millisecondsSince(start) / 1000.0;
        for (std::size_t k = first; k < garbled.size(); ++k) {
            const auto& result = results[k - first];
            const std::u16string& original = greek[garbled[k].second];
            ++tried;
            // Only an exact match counts: a name left alone and one repaired to something slightly
            // different are both misses.
            if (result && result->name == original) {
                ++exact;
            } else if (shown < options.show) {
                ++shown;
                std::printf("  %s: %s -> %s (was %s)\n", path.name.c_str(),
                            l2h::toUtf8(garbled[k].first).c_str(),
                            result ? l2h::toUtf8(result->name).c_str() : "(left)",
                            l2h::toUtf8(original).c_str());
            }
        }
        repairedAll += exact;
        garbledAll += tried;
        std::printf("  %-58s %6zu names  %6.2f %% exact  (%zu not garbled this way: the page "
                    "lacks a letter)\n",
                    path.name.c_str(), tried, 100.0 * exact / std::max<std::size_t>(1, tried),
                    lost);
    }

    std::vector<std::string> sources;
    std::vector<std::u16string> sound = soundLatinNames(options.latin, random, sources);
    // Taken before Greek names are added: from here on an index below latinCount is a Latin-script
    // name, and the others are Greek or Greeklish.
    const std::size_t latinCount = sound.size();
    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);
    // Every second Greek name goes in twice, as it is and in Latin letters, so this adds about as
    // many names as `greek` holds: 20000 give 10000 of each.
    for (std::size_t g = 0; g < greek.size(); g += 2) {
        sound.push_back(greek[g]);
        // The name is converted as a full line, and the line end is then cut from the result; this
        // counts on convertNames leaving it at the end.
        std::u16string line = greek[g] + std::u16string(l2h::kLineEnd);
        std::u16string latin =
            l2h::convertNames(line, table, l2h::Direction::Reverse, l2h::CaseMode::Lower);
        latin.resize(latin.size() - l2h::kLineEnd.size());
        sound.push_back(std::move(latin));
    }
    std::printf("\n== sound names: %zu in Latin scripts (", latinCount);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::printf("%s%s", i ? ", " : "", sources[i].c_str());
    }
    std::printf("), %zu Greek and Greeklish\n", sound.size() - latinCount);
    std::size_t changedLatin = 0;
    std::size_t changedOther = 0;
    const auto start = Clock::now();
    std::vector<bool> changed(sound.size());
    for (std::size_t i = 0; i < sound.size(); ++i) {
        // Only whether a repair was offered is kept. Any offer is a fault here, since these names
        // are sound, and the text is needed just for the few that are printed.
        changed[i] = l2h::spell::repairGarbledGreek(index, sound[i]).has_value();
    }
    const double soundSeconds = l2h::bench::millisecondsSince(start) / 1000.0;
    shown = 0;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        if (!changed[i]) {
            continue;
        }
        // The condition chooses which counter is incremented.
        ++(i < latinCount ? changedLatin : changedOther);
        if (shown < options.show) {
            ++shown;
            // Repairs the name a second time, outside the timed part, and relies on the same index
            // and name giving a result again.
            std::printf("  changed: %s -> %s\n", l2h::toUtf8(sound[i]).c_str(),
                        l2h::toUtf8(l2h::spell::repairGarbledGreek(index, sound[i])->name).c_str());
        }
    }
    std::printf("  Latin scripts: %zu changed; Greek and Greeklish: %zu changed\n", changedLatin,
                changedOther);

    // The goal of 99.5 % leaves room for 900 misses in 180000 garbled names. The divisor of at
    // least 1 gives 0 % rather than a division by zero when no name was garbled, as with --greek
    // 0.
    const double repairedShare = 100.0 * repairedAll / std::max<std::size_t>(1, garbledAll);
    // Both groups of sound names count together: at 30000 names, 30 changed ones are exactly the
    // 0.1 % allowed.
    const double changedShare =
        100.0 * (changedLatin + changedOther) / std::max<std::size_t>(1, sound.size());
    // Total names over total time, not the mean of two rates: 180000 garbled names in 1.6 s and
    // 30000 sound ones in 0.4 s make 210000 / 2.0 = 105000 a second.
    const double perSecond = (garbledAll + sound.size()) / (garbledSeconds + soundSeconds);
    std::printf("\n== figures (seed %llu)\n", static_cast<unsigned long long>(options.seed));
    std::printf("%-52s %8.2f %%   goal >= 99.5 %%   %s\n", "garbled names repaired exactly",
                repairedShare, l2h::bench::verdict(repairedShare >= 99.5));
    std::printf("%-52s %8.3f %%   goal <= 0.1 %%    %s\n", "sound names changed", changedShare,
                l2h::bench::verdict(changedShare <= 0.1));
    std::printf("%-52s %8.0f      goal >= 100000  %s\n", "names a second (one core)", perSecond,
                l2h::bench::verdict(perSecond >= 100000));
    // A missed goal shows in the printed verdict and not in the exit status, which is 1 when the
    // index cannot be loaded and 2 for wrong arguments.
    return 0;
}
