// Greek text for the Greeklish word stage: the msgstr texts of gettext catalogues, their
// format directives stripped, split into lower-cased Greek words; the fixed split of the
// catalogues into a half for the word frequencies and a half for the evaluation set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::corpus {

// The translated texts of one .mo catalogue, in UTF-8 whatever its charset, the header
// entry left out and each plural form a text of its own.
struct Catalogue {
    std::string charset;
    std::vector<std::string> texts;
};

// Reads a .mo file of either byte order. Empty on a damaged file or an unknown charset, with
// the reason in `error`.
std::optional<Catalogue> parseMo(std::string_view bytes, std::string& error);

// The charset named in a catalogue's header entry ("" when it names none).
std::string headerCharset(std::string_view header);

// A message with its printf, Qt and brace placeholders, markup, escapes and character
// entities turned into spaces and its & and _ accelerators dropped, so that only the words
// that a reader sees are left.
// `gap` stands in for each removed directive.
std::string stripDirectives(std::string_view text, char gap = ' ');

// Lower case in Greek's rules: a final sigma where the word ends.
std::string lowerGreek(std::string_view utf8);

// The runs of Greek letters (with their accents and diaeresis, NFC) of a stripped text,
// lower-cased. A word of two letters or more in capitals is left out: Greek capitals drop
// the accents, so it does not show how the word is spelled.
std::vector<std::string> greekWords(std::string_view text);

// The words of a raw message: stripDirectives, then greekWords.
std::vector<std::string> messageWords(std::string_view message);

// The text a reader sees of an HTML page: its tags, scripts, styles and comments turned into
// spaces, its character references decoded. A page of LibreOffice's help gives only its
// "DisplayArea", the page's own text, without the header and index every page repeats.
std::string htmlText(std::string_view html);

// The names ICU's locale data gives in a language (`locale`, as "el"): of the languages,
// countries, scripts and currencies, the months and weekdays in full and short, the time
// zones and their cities. Words a program's messages use that running text seldom does
// (αραβικά, ιούλ). Empty when ICU has no data for the language.
std::vector<std::string> localeNames(const char* locale);

// The family a catalogue belongs to, by its file name: the name's first word ("gtk20" and
// "gtk30-properties" are "gtk", "iso_639-3" and "iso_639_3" are "iso", "pg_dump-15" is "pg"),
// and "gnulib" for the copies of gnulib's messages. One family's catalogues repeat each
// other's texts, so they must not be split.
std::string catalogueFamily(std::string_view fileName);

// The runs of words of a raw message that follow one another in the text a reader sees:
// a directive, a Latin word, a number, a sentence's punctuation or a word in capitals ends a
// run.
std::vector<std::vector<std::string>> messagePhrases(std::string_view message);

// Whether a catalogue (by its file name, without folders) feeds the frequency list; the
// others feed the evaluation set. A fixed hash of its family, so the split never depends on
// which other files are present and a family stays on one side.
bool inFrequencyHalf(std::string_view fileName);

} // namespace l2h::corpus
