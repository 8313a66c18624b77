/*
 * Turns message catalogues, HTML pages and ICU's locale data into text, and text into lower-cased
 * Greek words. For a catalogue, parseMo gives UTF-8 texts, stripDirectives cuts placeholders, tags
 * and accelerator marks out of each, and greekRuns splits the rest into runs of neighbouring
 * words, which greekWords flattens and messagePhrases keeps apart. Stripping has to come before
 * splitting, because an accelerator mark left inside a word would cut it in two. Apart from the
 * texts, catalogueFamily and inFrequencyHalf choose a catalogue's half from its file name alone.
 */
#include "tools/greek_corpus/corpus.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace l2h::corpus {
namespace {

constexpr std::uint32_t kMoMagic = 0x950412de;

// Assembles the word from single bytes, so neither the alignment of the offset nor the host's byte
// order matters. It checks no bounds: the caller must know that four bytes follow.
std::uint32_t readWord(std::string_view bytes, std::size_t at, bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (bigEndian) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Changes bytes in place and keeps the length, so an offset found in the result also holds in the
// input. The cast is needed because std::tolower is undefined for the negative values that UTF-8
// bytes have where char is signed.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The length of a printf conversion at text[at] == '%' ("%s", "%1$d", "%-5.2lf", "%(name)s"),
// or 0 when none starts there.
std::size_t printfLength(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '(') { // Python's %(name)s
        const auto close = text.find(')', i);
        if (close == std::string_view::npos || close - i > 40) {
            return 0;
        }
        i = close + 1;
    } else {
        // Digits are an argument position only when a "$" follows, as in "%1$d"; in "%5d" they are
        // left for the width loop below.
        std::size_t digits = i;
        while (digits < text.size() && isAsciiDigit(text[digits])) {
            ++digits;
        }
        if (digits > i && digits < text.size() && text[digits] == '$') {
            i = digits + 1;
        }
    }
    // strchr also matches the NUL that ends its set, so a NUL in the text has to be ruled out
    // separately, here and in the tests below.
    while (i < text.size() && std::strchr("-+ #0'", text[i]) != nullptr && text[i] != '\0') {
        ++i;
    }
    while (i < text.size() && (isAsciiDigit(text[i]) || text[i] == '*')) {
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && (isAsciiDigit(text[i]) || text[i] == '*')) {
            ++i;
        }
    }
    while (i < text.size() && std::strchr("hlLqjzt", text[i]) != nullptr && text[i] != '\0') {
        ++i;
    }
    // In "%-5.2lf" the steps above take "-", "5", ".2" and "l", which leaves i at 6 on the "f",
    // and the length is 7.
    if (i < text.size() && std::strchr("diouxXeEfFgGaAcspnm", text[i]) != nullptr &&
        text[i] != '\0') {
        return i + 1 - at;
    }
    // Qt's %1 .. %99 and %L1.
    i = at + 1;
    // Starts again after the "%", since the steps above may have taken Qt's digits for a width:
    // "%1 " finds no conversion letter there, but gives 2 here.
    if (i < text.size() && text[i] == 'L') {
        ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && isAsciiDigit(text[i])) {
        ++i;
    }
    // Without a digit this is no directive, so the sign in "100%" gives 0 and stays in the text.
    return i > start ? i - at : 0;
}

// A {0}, {name} or {} placeholder: no spaces inside, short.
std::size_t braceLength(std::string_view text, std::size_t at) {
    const auto close = text.find('}', at);
    if (close == std::string_view::npos || close - at > 40) {
        return 0;
    }
    // Empty for "{}", which then passes the loop and gives 2. A space or a Greek letter inside
    // makes the brace ordinary text.
    const auto inside = text.substr(at + 1, close - at - 1);
    for (const char c : inside) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == ':' || c == '.' ||
              c == '-')) {
            return 0;
        }
    }
    return close + 1 - at;
}

// A tag: <b>, </b>, <a href="...">, <br/>.
std::size_t tagLength(std::string_view text, std::size_t at) {
    // A letter or "/" must follow at once, so the sign in "a < b" is no tag.
    const std::size_t next = at + 1;
    if (next >= text.size() || !(isAsciiLetter(text[next]) || text[next] == '/')) {
        return 0;
    }
    const auto close = text.find('>', next);
    // A line break before the ">" means that the "<" opened no tag.
    const auto newline = text.find('\n', next);
    if (close == std::string_view::npos || (newline != std::string_view::npos && newline < close)) {
        return 0;
    }
    return close + 1 - at;
}

// A character entity: &amp; &#160; &#x2014;
std::size_t entityLength(std::string_view text, std::size_t at) {
    // For "&amp;" this gives 5. In "&Αρχείο" no ASCII letter follows, so it gives 0 and the caller
    // takes the "&" for an accelerator.
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && i - start < 10 && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]))) {
        ++i;
    }
    return i > start && i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

// Combining marks are no letters to u_isalpha and fail here; greekRuns lets two of them through on
// its own.
bool isGreekLetter(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return u_isalpha(c) && uscript_getScript(c, &status) == USCRIPT_GREEK && U_SUCCESS(status);
}

} // namespace

// Searches a lower-cased copy but cuts from the original, so the charset keeps its case. With no
// "charset=" the result is empty, which parseMo replaces by UTF-8.
std::string headerCharset(std::string_view header) {
    const std::string lower = lowerAscii(header);
    const auto at = lower.find("charset=");
    if (at == std::string::npos) {
        return {};
    }
    std::size_t end = at + 8;
    while (end < header.size() && header[end] != ';' && header[end] != '\n' && header[end] != ' ' &&
           header[end] != '\r') {
        ++end;
    }
    return std::string(header.substr(at + 8, end - at - 8));
}

// Works in two passes, because the header entry that names the charset must be known before a text
// is decoded, wherever it stands in the table. Each failure sets error and gives no catalogue, not
// even the texts read so far.
std::optional<Catalogue> parseMo(std::string_view bytes, std::string& error) {
    // The header is seven words of four bytes, of which the first five are read below.
    if (bytes.size() < 28) {
        error = "shorter than a .mo header";
        return std::nullopt;
    }
    bool bigEndian = false;
    if (readWord(bytes, 0, false) == kMoMagic) {
        bigEndian = false;
    } else if (readWord(bytes, 0, true) == kMoMagic) {
        bigEndian = true;
    } else {
        error = "not a .mo file (bad magic number)";
        return std::nullopt;
    }
    const std::uint32_t revision = readWord(bytes, 4, bigEndian);
    // The major revision is in the upper 16 bits, and 0 and 1 are accepted; the minor one below it
    // is ignored.
    if (revision >> 16 > 1) {
        error = "unknown .mo revision " + std::to_string(revision >> 16);
        return std::nullopt;
    }
    // Held in 64 bits so that the products below cannot wrap: a count of 0x20000000 times 8 would
    // be 0 in 32 bits and pass the check.
    const std::uint64_t count = readWord(bytes, 8, bigEndian);
    const std::uint64_t originals = readWord(bytes, 12, bigEndian);
    const std::uint64_t translations = readWord(bytes, 16, bigEndian);
    // Once this holds, both words of each table entry lie in the file, so entry checks only the
    // string they point to. It also limits count to an eighth of the file size before memory is
    // reserved for it.
    if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size()) {
        error = "string tables outside the file";
        return std::nullopt;
    }
    auto entry = [&](std::uint64_t table, std::uint64_t i) -> std::optional<std::string_view> {
        const std::uint64_t length = readWord(bytes, table + i * 8, bigEndian);
        const std::uint64_t offset = readWord(bytes, table + i * 8 + 4, bigEndian);
        if (offset + length > bytes.size()) {
            return std::nullopt;
        }
        // A view into bytes, not a copy; the texts are copied in the second pass.
        return bytes.substr(offset, length);
    };

    Catalogue catalogue;
    std::vector<std::string_view> raw;
    raw.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto original = entry(originals, i);
        const auto translation = entry(translations, i);
        if (!original || !translation) {
            error = "string " + std::to_string(i) + " outside the file";
            return std::nullopt;
        }
        // An empty msgid marks the header entry. Its msgstr gives the charset and is kept out of
        // the texts.
        if (original->empty()) {
            catalogue.charset = headerCharset(*translation);
            continue;
        }
        raw.push_back(*translation);
    }
    if (catalogue.charset.empty()) {
        catalogue.charset = "UTF-8";
    }
    const bool utf8 = lowerAscii(catalogue.charset) == "utf-8" ||
                      lowerAscii(catalogue.charset) == "utf8" ||
                      lowerAscii(catalogue.charset) == "charset"; // an unfilled template
    for (const auto text : raw) {
        // Plural forms follow one another, each ended by a NUL.
        std::size_t start = 0;
        // The step to end + 1 passes the NUL, and after the last form it goes beyond the size and
        // ends the loop. For "a", NUL, "b" the starts are 0, 2 and 4, and 4 is past the size of 3.
        while (start <= text.size()) {
            auto end = text.find('\0', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            const auto form = text.substr(start, end - start);
            if (!form.empty()) {
                if (utf8) {
                    catalogue.texts.emplace_back(form);
                } else {
                    const icu::UnicodeString decoded(form.data(),
                                                     static_cast<std::int32_t>(form.size()),
                                                     catalogue.charset.c_str());
                    if (decoded.isBogus()) {
                        error = "unknown charset " + catalogue.charset;
                        return std::nullopt;
                    }
                    catalogue.texts.push_back(toUtf8(decoded));
                }
            }
            start = end + 1;
        }
    }
    return catalogue;
}

// Each piece that is cut leaves one gap, so the words on its two sides do not join. Accelerator
// marks leave nothing, so that their word stays whole.
std::string stripDirectives(std::string_view text, char gap) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        std::size_t skip = 0;
        if (c == '%') {
            // Both signs are taken at once; otherwise the second one in "%%d" would start a
            // conversion.
            if (i + 1 < text.size() && text[i + 1] == '%') {
                skip = 2;
            } else {
                skip = printfLength(text, i);
            }
        } else if (c == '{') {
            skip = braceLength(text, i);
        } else if (c == '<') {
            skip = tagLength(text, i);
        } else if (c == '\\' && i + 1 < text.size()) {
            skip = 2; // \n, \t, \" as written in the source
        } else if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') { // a literal ampersand
                out += gap;
                i += 2;
                continue;
            }
            skip = entityLength(text, i);
            if (skip == 0) { // an accelerator: the letter stays, joined to its word
                ++i;
                continue;
            }
        } else if (c == '_') {
            // "Αρ_χείο" becomes "Αρχείο", while an underscore before a space, before another
            // underscore or at the end becomes a gap.
            if (i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '_') {
                ++i; // an accelerator inside or before a word
                continue;
            }
            // Control characters become gaps. The cast matters: as a negative char, a byte of a
            // Greek letter would also be below 0x20.
            skip = 1;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            skip = 1;
        }
        if (skip > 0) {
            out += gap;
            i += skip;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Lower-cases the text as a whole, so ICU sees what surrounds each sigma: "ΛΟΓΟΣ" ends in "ς", not
// "σ".
std::string lowerGreek(std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    text.toLower(icu::Locale("el"));
    return toUtf8(text);
}

namespace {

// The runs of Greek words of a stripped text, lower-cased; a word in capitals ends a run.
std::vector<std::vector<std::string>> greekRuns(std::string_view text) {
    // Composing first gives a word one spelling: "ε" followed by U+0301 becomes the single "έ". If
    // normalising fails, the text is used as it came.
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    auto source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString normal;
    if (U_SUCCESS(status)) {
        nfc->normalize(source, normal, status);
    }
    if (U_FAILURE(status)) {
        normal = source;
    }
    // Words go to the last run, so there is one from the start. A new run is opened only after one
    // with words, so only the last can be empty, and it is dropped at the end.
    std::vector<std::vector<std::string>> runs(1);
    icu::UnicodeString word;
    std::int32_t letters = 0;
    bool small = false; // a small letter in the word
    auto flush = [&] {
        if (word.isEmpty()) {
            return;
        }
        // A single capital passes, as the article "Η" may open a sentence. In "το ΑΡΧΕΙΟ εδώ" the
        // middle word is dropped and its neighbours land in two runs, so they never count as a
        // pair.
        if (letters >= 2 && !small) {
            // Greek capitals drop their accents: such a word does not say how it is
            // spelled, and lower-cased it would be a word that no one writes.
            if (!runs.back().empty()) {
                runs.emplace_back();
            }
        } else {
            // Lower-cased alone, so that a sigma before a cut directive counts as final.
            word.toLower(icu::Locale("el"));
            runs.back().push_back(toUtf8(word));
        }
        word.remove();
        letters = 0;
        small = false;
    };
    for (std::int32_t i = 0; i < normal.length();) {
        const UChar32 c = normal.char32At(i);
        // An acute or a diaeresis that composing left over continues a word but cannot begin one,
        // and it does not count as a letter.
        const bool mark = !word.isEmpty() && (c == 0x0301 || c == 0x0308);
        if (isGreekLetter(c) || mark) {
            word.append(c);
            if (!mark) {
                ++letters;
                small = small || u_islower(c);
            }
        } else {
            // Ends the word but not the run, whatever the character is; messagePhrases therefore
            // cuts at punctuation, digits and Latin letters before it calls this.
            flush();
        }
        i += U16_LENGTH(c);
    }
    flush();
    if (runs.back().empty()) {
        runs.pop_back();
    }
    return runs;
}

} // namespace

// Keeps order and repeats but loses where the runs end, so neighbours in the result need not be
// neighbours in the text.
std::vector<std::string> greekWords(std::string_view text) {
    std::vector<std::string> words;
    for (auto& run : greekRuns(text)) {
        for (auto& word : run) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

std::vector<std::string> messageWords(std::string_view message) {
    return greekWords(stripDirectives(message));
}

namespace {

// Where `needle` is in `text` from `from` on, ASCII letters in either case.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    // Only the text is lower-cased for the comparison, so needle must already be in lower case.
    const auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < needle.size() && same; ++k) {
            same = lower(text[i + k]) == needle[k];
        }
        if (same) {
            return i;
        }
    }
    return std::string_view::npos;
}

// U8_APPEND_UNSAFE does no checking of its own, so NUL, surrogates and values past the last code
// point are turned away first. The space in their place ends the word.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out += ' ';
        return;
    }
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(bytes, static_cast<std::size_t>(length));
}

} // namespace

std::string htmlText(std::string_view html) {
    // A page with this element loses all that stands before it, and the rest of the element's own
    // tag goes too, or its attributes would be read as text. Other pages are read whole.
    if (const std::size_t area = html.find("id=\"DisplayArea\""); area != std::string_view::npos) {
        html.remove_prefix(area);
        if (const std::size_t tagEnd = html.find('>'); tagEnd != std::string_view::npos) {
            html.remove_prefix(tagEnd + 1);
        }
    }
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            // What a reader never sees goes whole: comments, scripts and styles.
            std::string_view close = ">";
            // With the plain ">" a script would end at its opening tag, and Greek strings in its
            // code would count as words of the page.
            if (html.substr(i, 4) == "<!--") {
                close = "-->";
            } else if (findNoCase(html.substr(i, 7), "<script", 0) == 0) {
                close = "</script>";
            } else if (findNoCase(html.substr(i, 6), "<style", 0) == 0) {
                close = "</style>";
            }
            // Something left unclosed takes the rest of the page with it. The space written for
            // each tag keeps the words of adjoining elements apart.
            const std::size_t end = findNoCase(html, close, i + 1);
            i = end == std::string_view::npos ? html.size() : end + close.size();
            out += ' ';
        } else if (c == '&') {
            const std::size_t semicolon = html.find(';', i);
            // With no semicolon within 10 bytes this is a bare ampersand: only the sign is
            // replaced, and what follows is read as text.
            if (semicolon == std::string_view::npos || semicolon - i > 10) {
                out += ' ';
                ++i;
                continue;
            }
            const std::string_view name = html.substr(i + 1, semicolon - i - 1);
            if (name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                std::uint32_t value = 0;
                // False for "&#x;", where no digit follows and the loop below would have nothing
                // to reject.
                bool number = name.size() > (hex ? 2U : 1U);
                for (const char d : name.substr(hex ? 2 : 1)) {
                    // For "&#x3AD;" the digits 3, 10 and 13 make the value 3, then 58, then 941,
                    // which is "έ".
                    const int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                                      : hex && std::isxdigit(static_cast<unsigned char>(d))
                                          ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                                          : -1;
                    // Tested before each multiplication, so the value cannot overflow 32 bits. The
                    // last digit may still take it past the limit, which appendUtf8 catches.
                    if (digit < 0 || value > 0x10FFFF) {
                        number = false;
                        break;
                    }
                    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                }
                if (number) {
                    appendUtf8(out, value);
                } else {
                    out += ' ';
                }
            } else {
                // &amp;, &nbsp; and the like: none is a letter of a word.
                out += ' ';
            }
            i = semicolon + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Collects the names from one ICU source after another; a source that fails adds nothing and the
// others still count. Names can repeat and can hold several words.
std::vector<std::string> localeNames(const char* locale) {
    std::vector<std::string> names;
    const auto add = [&names](const icu::UnicodeString& name) {
        if (!name.isEmpty()) {
            names.push_back(toUtf8(name));
        }
    };
    // A display name of a locale ID, only where the language has one of its own: ICU falls
    // back to the code itself ("Xsux") where it has none.
    const auto display = [&](auto function, const std::string& id) {
        UChar buffer[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = function(id.c_str(), locale, buffer, 256, &status);
        // Stricter than U_SUCCESS, which also accepts the warnings by which ICU reports a
        // fallback. A name too long for the buffer is left out as well.
        if (status == U_ZERO_ERROR && length > 0) {
            add(icu::UnicodeString(buffer, length));
        }
    };
    const icu::Locale where(locale);
    for (const char* const* code = uloc_getISOLanguages(); *code != nullptr; ++code) {
        display(uloc_getDisplayLanguage, *code);
    }
    for (const char* const* code = uloc_getISOCountries(); *code != nullptr; ++code) {
        // The prefix puts the code in the place of a region, as in "und_GR"; alone it would be
        // read as a language. Script codes get it for the same reason.
        display(uloc_getDisplayCountry, std::string("und_") + *code);
    }
    for (int script = 0; script < USCRIPT_CODE_LIMIT; ++script) {
        if (const char* code = uscript_getShortName(static_cast<UScriptCode>(script))) {
            display(uloc_getDisplayScript, std::string("und_") + code);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    if (UEnumeration* currencies = ucurr_openISOCurrencies(UCURR_ALL, &status)) {
        while (const char* code = uenum_next(currencies, nullptr, &status)) {
            // Three letters and the terminating zero that the initialiser leaves in the fourth
            // place.
            UChar iso[4] = {};
            u_charsToUChars(code, iso, 3);
            UBool isChoice = false;
            int32_t length = 0;
            UErrorCode nameStatus = U_ZERO_ERROR;
            const UChar* name =
                ucurr_getName(iso, locale, UCURR_LONG_NAME, &isChoice, &length, &nameStatus);
            if (nameStatus == U_ZERO_ERROR && name != nullptr) {
                add(icu::UnicodeString(name, length));
            }
        }
        uenum_close(currencies);
    }
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(where, status);
    if (U_SUCCESS(status)) {
        // Greek needs both contexts: a month in a date is in the genitive, "Ιανουαρίου", and alone
        // in the nominative, "Ιανουάριος".
        for (const auto context :
             {icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::STANDALONE}) {
            for (const auto width :
                 {icu::DateFormatSymbols::WIDE, icu::DateFormatSymbols::ABBREVIATED}) {
                int32_t count = 0;
                const icu::UnicodeString* months = symbols.getMonths(count, context, width);
                for (int32_t i = 0; i < count; ++i) {
                    add(months[i]);
                }
                // ICU numbers weekdays from 1 and leaves entry 0 empty; add drops it.
                const icu::UnicodeString* days = symbols.getWeekdays(count, context, width);
                for (int32_t i = 0; i < count; ++i) {
                    add(days[i]);
                }
            }
        }
    }
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> zoneNames(
        icu::TimeZoneNames::createInstance(where, status));
    std::unique_ptr<icu::StringEnumeration> zones(icu::TimeZone::createEnumeration(status));
    if (U_SUCCESS(status) && zoneNames && zones) {
        while (const icu::UnicodeString* zone = zones->snext(status)) {
            icu::UnicodeString name;
            // Where a zone has no such name ICU sets the string to bogus, which has no length, so
            // add passes over it.
            add(zoneNames->getExemplarLocationName(*zone, name));
            for (const auto type : {UTZNM_LONG_STANDARD, UTZNM_LONG_DAYLIGHT}) {
                add(zoneNames->getDisplayName(*zone, type, 0, name));
            }
        }
    }
    return names;
}

// Reduces a file name to its leading letters, so "abc20.mo" and "abc20-tools.mo" are both "abc"
// and share a half. Names ending in "-gnulib" form one family, whatever comes before.
std::string catalogueFamily(std::string_view fileName) {
    std::string name = lowerAscii(fileName);
    if (name.ends_with(".mo")) {
        name.resize(name.size() - 3);
    }
    // Done before the suffix test, so "abc_gnulib" and "abc-gnulib" are treated alike.
    std::replace(name.begin(), name.end(), '_', '-');
    if (name.ends_with("-gnulib")) {
        return "gnulib";
    }
    std::size_t end = 0;
    while (end < name.size() && name[end] >= 'a' && name[end] <= 'z') {
        ++end;
    }
    // A name that does not begin with a letter is its own family: "3d_x.mo" gives "3d-x".
    return end > 0 ? name.substr(0, end) : name;
}

std::vector<std::vector<std::string>> messagePhrases(std::string_view message) {
    // stripDirectives replaces control characters too, so this one in its result always marks a
    // cut.
    constexpr char kGap = '\x1f';
    const std::string text = stripDirectives(message, kGap);
    std::vector<std::vector<std::string>> phrases;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The extra turn at the size closes the last piece. A space is no end, so "%s λέξη μία,
        // δύο" gives the phrases "λέξη μία" and "δύο". The bytes cut at are ASCII and never fall
        // inside a Greek letter.
        const bool end = i == text.size() || text[i] == kGap || isAsciiLetter(text[i]) ||
                         isAsciiDigit(text[i]) || std::strchr(".,;:!?()[]\"/", text[i]) != nullptr;
        if (end) {
            // A piece without Greek words gives no run, so no phrase is empty; a word in capitals
            // can split a piece further.
            for (auto& run : greekRuns(std::string_view(text).substr(start, i - start))) {
                phrases.push_back(std::move(run));
            }
            start = i + 1;
        }
    }
    return phrases;
}

// Hashes the family and not the full name, so related catalogues, which may share texts, stay on
// one side. The hash is spelled out here because std::hash may differ between libraries, and the
// halves would then change with it.
bool inFrequencyHalf(std::string_view fileName) {
    std::uint64_t hash = 0xcbf29ce484222325u; // FNV-1a
    for (const char c : catalogueFamily(fileName)) {
        // The cast gives a byte the same value whether char is signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    // FNV's last byte barely reaches the high bits: mixed as splitmix64 ends.
    hash = (hash ^ hash >> 30) * 0xbf58476d1ce4e5b9u;
    // Each shift folds upper bits into lower ones. Unmixed, the lowest bit would depend on nothing
    // but the lowest bit of each character, since the multiplier is odd.
    hash = (hash ^ hash >> 27) * 0x94d049bb133111ebu;
    hash ^= hash >> 31;
    return (hash & 1) == 0;
}

} // namespace l2h::corpus
