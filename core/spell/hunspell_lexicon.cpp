/*
 * Turns a Hunspell dictionary, an .aff file of affix rules and a .dic file of stems, into one flat
 * list of distinct word forms, and adds or removes the words of personal lists. Bytes are read
 * whole, decoded to UTF-16 and cut into lines and fields; each .dic entry then goes through
 * Expander, which applies the rules, to LexiconBuilder, which stores the forms. The .aff must be
 * read first, because its encoding, flag type and alias table decide how the .dic reads. The
 * builder and its FormSet share one Lexicon by reference: the set keeps only indexes and looks the
 * text up there. Bad input ends in a FileError, with the line number where a line is at fault.
 */
#include "core/spell/hunspell_lexicon.h"

#include "core/alphabet/utf8.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h::spell {

namespace {

using Flag = std::uint32_t;
using Flags = std::vector<Flag>;

std::string readWholeFile(const std::filesystem::path& path) {
    // Without blocking, and only a regular file: a FIFO or a device planted at a dictionary's
    // or a personal word list's path must not hold the spelling up.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        throw FileError::fromErrno(path);
    }
    struct stat status {};
    // The checks run on the open descriptor and not on the path, so they concern the very file
    // that is read below, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) {
        throw FileError::fromErrno(path);
    }
    // Opening a directory read-only succeeds, so it has to be caught here to be reported as a
    // directory.
    if (S_ISDIR(status.st_mode)) {
        throw FileError(EISDIR, errnoDescription(EISDIR), path);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileError(EINVAL, "not a regular file", path);
    }
    std::string bytes;
    // The size is only a hint for the reservation. The loop reads until read() returns 0, so a
    // file that grew or shrank since the fstat is still taken to its end.
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal arrived before any data did; nothing was lost, so the read is simply tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            throw FileError::fromErrno(path);
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Ends the parse with an EINVAL that names the file and the line. Being noreturn, it lets callers
// go on after a failed check as if the check had passed.
[[noreturn]] void badLine(const std::filesystem::path& path, std::size_t line,
                          const std::string& what) {
    throw FileError(EINVAL,
                    path.filename().string() + " line " + std::to_string(line) + ": " + what, path);
}

// The value of the .aff's SET line, read from the raw bytes (the keywords are ASCII in every
// encoding Hunspell takes). ISO8859-1 when there is none, as Hunspell assumes.
std::string affEncoding(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(at, end - at);
        // A byte-order mark would otherwise hide a SET that stands on the first line.
        if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
            static_cast<unsigned char>(line[1]) == 0xBB &&
            static_cast<unsigned char>(line[2]) == 0xBF) {
            line.remove_prefix(3);
        }
        // The blank after the keyword is required, so a longer keyword that begins with SET is not
        // taken for it.
        if (line.substr(0, 3) == "SET" && line.size() > 3 && (line[3] == ' ' || line[3] == '\t')) {
            line.remove_prefix(4);
            const std::size_t first = line.find_first_not_of(" \t");
            // A SET with nothing but blanks after it is passed over and the search goes on.
            if (first != std::string_view::npos) {
                line.remove_prefix(first);
                // Cutting at the CR matters for files with CRLF ends: "SET UTF-8\r" gives "UTF-8".
                // With no blank or CR the search returns npos and the whole rest is the name.
                return std::string(line.substr(0, line.find_first_of(" \t\r")));
            }
        }
        at = end + 1;
    }
    return "ISO8859-1";
}

// Compares the name without dashes, underscores and ASCII case, so "utf-8", "UTF_8" and "utf8" all
// fold to "UTF8" and take the built-in decoder instead of ICU.
bool isUtf8Name(std::string_view name) {
    std::string folded;
    for (const char c : name) {
        if (c != '-' && c != '_') {
            folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
    return folded == "UTF8";
}

// The first line of `bytes` that is not UTF-8, counted from 1.
std::size_t firstBadUtf8Line(std::string_view bytes) {
    // Called once the whole text has failed to decode, to find the line for the message. Splitting
    // at LF is sound because that byte never occurs inside a multi-byte UTF-8 sequence.
    std::size_t line = 1;
    std::size_t at = 0;
    while (at <= bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        if (!validUtf8(bytes.substr(at, end - at))) {
            return line;
        }
        ++line;
        at = end + 1;
    }
    return line;
}

// The whole file as UTF-16, a byte-order mark dropped.
std::u16string decodeFile(std::string_view bytes, const std::string& encoding,
                          const std::filesystem::path& path) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    std::u16string text;
    if (isUtf8Name(encoding)) {
        // The buffer is sized before the length is known and cut to the units really written
        // afterwards.
        text.resize(utf16Room(bytes.size()));
        const std::size_t written = decodeUtf8(bytes, text.data());
        if (written == kNotUtf8) {
            badLine(path, firstBadUtf8Line(bytes), "not UTF-8");
        }
        text.resize(written);
        return text;
    }
    // ICU takes lengths as int32_t, and the output buffer below has two units per byte plus one.
    // At the limit of 1073741823 bytes that is 2147483647 units, exactly INT32_MAX; one byte more
    // would overflow the cast.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX) / 2) {
        throw FileError(EFBIG, errnoDescription(EFBIG), path);
    }
    UErrorCode status = U_ZERO_ERROR;
    // Hunspell writes the ISO pages without the dash ICU's own names have ("ISO8859-7");
    // ICU's alias lookup ignores the punctuation, so the name goes in as it is.
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
        ucnv_open(encoding.c_str(), &status), ucnv_close);
    if (U_FAILURE(status) || converter == nullptr) {
        throw FileError(EINVAL, "unknown encoding \"" + encoding + "\"", path);
    }
    const auto length = static_cast<int32_t>(bytes.size());
    text.resize(bytes.size() * 2 + 1);
    // ICU calls do nothing when handed a failed status, and ucnv_open may leave a warning in it,
    // so the conversion starts from a clean one.
    status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                      length, &status);
    if (U_FAILURE(status)) {
        throw FileError(
            EINVAL, std::string("cannot decode as ") + encoding + ": " + u_errorName(status), path);
    }
    // The count ICU returns leaves out the terminating zero, so the spare room goes here.
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// The fields of a line split at spaces and tabs.
std::vector<std::u16string_view> fieldsOf(std::u16string_view line) {
    // The fields are views into `line`, so the text behind it must outlive them. A run of blanks
    // counts as one separator and no field is ever empty, which is why callers may use front() on
    // a field unchecked. A blank line gives no fields.
    std::vector<std::u16string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) {
            ++at;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != u' ' && line[end] != u'\t') {
            ++end;
        }
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return fields;
}

// Calls `each(line, number)` for every line of `text`, its LF and CR taken off.
template <typename Each> void forEachLine(std::u16string_view text, Each&& each) {
    std::size_t at = 0;
    std::size_t number = 1;
    // Empty lines are passed on too, so that the numbers stay those of the file. A final LF does
    // not open another line: "a\n\nb\n" makes three calls, numbered 1, 2 and 3.
    while (at < text.size()) {
        std::size_t end = text.find(u'\n', at);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        std::u16string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == u'\r') {
            line.remove_suffix(1);
        }
        each(line, number);
        ++number;
        at = end + 1;
    }
}

// Makes text fit for messages and for strtoul. Each unit outside ASCII becomes one '?', so a
// surrogate pair gives two.
std::string narrow(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// How many units of text make one flag; `single` holds until a FLAG line says otherwise.
enum class FlagType { single, longPairs, numbers, utf8 };

// Turns flag text into numbers, so that the rest of the code compares flags without knowing how
// they were written. The same text reads differently by type: "ab" is the two flags 0x61 and 0x62
// as `single`, but the one flag 0x610062 as `longPairs`.
struct FlagReader {
    FlagType type = FlagType::single;

    // False when `text` is not a list of flags of this type.
    bool read(std::u16string_view text, Flags& out) const {
        // The old content goes first, so after a false return `out` may hold the flags read up to
        // the bad one.
        out.clear();
        switch (type) {
        case FlagType::single:
            for (const char16_t unit : text) {
                out.push_back(unit);
            }
            return true;
        case FlagType::longPairs:
            // Two units make one flag here, so an odd length leaves half a flag over.
            if (text.size() % 2 != 0) {
                return false;
            }
            for (std::size_t i = 0; i < text.size(); i += 2) {
                // The first unit takes the high 16 bits, so "Ab" and "bA" stay different flags:
                // 0x410062 and 0x620041.
                out.push_back(static_cast<Flag>(text[i]) << 16 | text[i + 1]);
            }
            return true;
        case FlagType::numbers: {
            Flag value = 0;
            bool digits = false;
            for (const char16_t unit : text) {
                if (unit >= u'0' && unit <= u'9') {
                    value = value * 10 + static_cast<Flag>(unit - u'0');
                    // Testing after every digit keeps the sum small: before a refusal it can reach
                    // 655359 at most, so a long run of digits cannot wrap around to a valid flag.
                    if (value > 65535) {
                        return false;
                    }
                    digits = true;
                } else if (unit == u',' && digits) {
                    // A comma is taken only after a digit, so ",5" and "5,,6" are refused, while
                    // "12,345" gives 12 and 345.
                    out.push_back(value);
                    value = 0;
                    digits = false;
                } else {
                    return false;
                }
            }
            if (digits) {
                out.push_back(value);
            }
            // `digits` is false here after a trailing comma, so "12," is refused. Empty text is a
            // valid list of no flags.
            return digits || text.empty();
        }
        case FlagType::utf8:
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t unit = text[i];
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
                    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400
                    // + 0x200 = 0x1F600. The index then moves past the second half too.
                    out.push_back(0x10000 + ((static_cast<Flag>(unit) - 0xD800) << 10) +
                                  (static_cast<Flag>(text[i + 1]) - 0xDC00));
                    ++i;
                } else {
                    out.push_back(unit);
                }
            }
            return true;
        }
        return false;
    }
    // For places where exactly one flag must stand. `out` is left as it was unless that holds.
    bool readOne(std::u16string_view text, Flag& out) const {
        Flags flags;
        if (!read(text, flags) || flags.size() != 1) {
            return false;
        }
        out = flags.front();
        return true;
    }
};

// One position of a condition: any character, or one of (or none of) a set.
struct ConditionChar {
    bool any = false;
    bool negated = false;
    std::u16string set;

    // Works on one UTF-16 unit. A literal character is kept as a set of one, so it needs no case
    // of its own. For "[^ae]" the set is "ae" and `negated` is true: 'a' fails and 'r' passes.
    bool matches(char16_t unit) const {
        if (any) {
            return true;
        }
        const bool inSet = set.find(unit) != std::u16string::npos;
        return inSet != negated;
    }
};

// Cuts a condition into positions, one per unit it must match: "[^ae]c." gives three. False means
// that the brackets do not pair up.
bool parseCondition(std::u16string_view text, std::vector<ConditionChar>& out) {
    out.clear();
    // A lone dot stands for no condition at all, so the list stays empty and puts no demand on the
    // stem's length.
    if (text == u".") {
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        ConditionChar position;
        if (text[i] == u'.') {
            position.any = true;
        } else if (text[i] == u'[') {
            const std::size_t close = text.find(u']', i + 1);
            if (close == std::u16string_view::npos) {
                return false;
            }
            std::u16string_view inside = text.substr(i + 1, close - i - 1);
            if (!inside.empty() && inside.front() == u'^') {
                position.negated = true;
                inside.remove_prefix(1);
            }
            position.set = std::u16string(inside);
            // Leaves the index on the closing bracket; the loop's own step then goes past it.
            i = close;
        } else if (text[i] == u']') {
            return false;
        } else {
            position.set = std::u16string(1, text[i]);
        }
        out.push_back(std::move(position));
    }
    return true;
}

// One rule line, with the "0" that stands for nothing already turned into an empty string. Strip
// "y", affix "ies" and condition "[^aeiou]y" make "tries" of "try".
struct AffixRule {
    std::u16string strip;
    std::u16string affix;
    std::vector<ConditionChar> condition;
    Flags continuation; // the flags after the affix's "/"
};

// The rules filed under one flag, either all suffixes or all prefixes. `crossProduct` lets a
// suffix and a prefix meet on one stem, and both groups must have it.
struct AffixGroup {
    bool suffix = false;
    bool crossProduct = false;
    std::size_t order = 0; // its place among the groups of its kind in the .aff
    std::vector<AffixRule> rules;
};

// Strip and condition are both measured from the stem's end and may overlap, since the condition
// looks at the stem before the strip.
bool suffixApplies(const AffixRule& rule, std::u16string_view stem) {
    const std::size_t n = rule.condition.size();
    // Something of the stem must stay after the strip, as Hunspell wants without FULLSTRIP.
    if (stem.size() <= rule.strip.size() || stem.size() < n ||
        stem.substr(stem.size() - rule.strip.size()) != rule.strip) {
        return false;
    }
    // Lines the condition up with the last n units. For "try" and "[^aeiou]y", n is 2 and start is
    // 1: 'r' is not in the set and 'y' matches, so the rule applies.
    const std::size_t start = stem.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!rule.condition[i].matches(stem[start + i])) {
            return false;
        }
    }
    return true;
}

// The mirror of suffixApplies: strip and condition are both anchored at the first unit of the
// stem.
bool prefixApplies(const AffixRule& rule, std::u16string_view stem) {
    const std::size_t n = rule.condition.size();
    if (stem.size() <= rule.strip.size() || stem.size() < n ||
        stem.substr(0, rule.strip.size()) != rule.strip) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!rule.condition[i].matches(stem[i])) {
            return false;
        }
    }
    return true;
}

// Call it only after suffixApplies has said yes: with a strip longer than the stem the subtraction
// would wrap.
std::u16string withSuffix(const AffixRule& rule, std::u16string_view stem) {
    std::u16string form(stem.substr(0, stem.size() - rule.strip.size()));
    form += rule.affix;
    return form;
}

// Needs prefixApplies to have held, because substr throws when the strip is longer than the stem.
std::u16string withPrefix(const AffixRule& rule, std::u16string_view stem) {
    std::u16string form = rule.affix;
    form += stem.substr(rule.strip.size());
    return form;
}

// What the .aff says, in the form in which the .dic is then read. The special flags each have a
// bool beside them because 0 can be a real flag when flags are numbers, so the value alone cannot
// mean "not set".
struct AffixFile {
    std::string encoding;
    FlagReader flags;
    std::unordered_map<Flag, AffixGroup> groups;
    std::vector<Flags> aliases; // AF lines; a .dic entry may give its flags as their number
    Flag needAffix = 0;
    Flag forbidden = 0;
    Flag onlyInCompound = 0;
    Flag keepCase = 0;
    bool hasNeedAffix = false;
    bool hasForbidden = false;
    bool hasOnlyInCompound = false;
    bool hasKeepCase = false;

    // A special flag the .aff never named matches no list, whatever its value field holds.
    bool has(const Flags& list, Flag flag, bool defined) const {
        return defined && std::find(list.begin(), list.end(), flag) != list.end();
    }
    bool needsAffix(const Flags& list) const { return has(list, needAffix, hasNeedAffix); }
    bool isForbidden(const Flags& list) const { return has(list, forbidden, hasForbidden); }
    bool onlyCompounds(const Flags& list) const {
        return has(list, onlyInCompound, hasOnlyInCompound);
    }
};

AffixFile readAffixFile(const std::filesystem::path& path) {
    const std::string bytes = readWholeFile(path);
    AffixFile aff;
    // The encoding has to come from the raw bytes, as nothing can be decoded before it is known.
    aff.encoding = affEncoding(bytes);
    const std::u16string text = decodeFile(bytes, aff.encoding, path);

    // FLAG decides how every later flag reads, so it is found first.
    forEachLine(text, [&](std::u16string_view line, std::size_t number) {
        const auto fields = fieldsOf(line);
        if (fields.size() >= 2 && fields[0] == u"FLAG") {
            if (fields[1] == u"long") {
                aff.flags.type = FlagType::longPairs;
            } else if (fields[1] == u"num") {
                aff.flags.type = FlagType::numbers;
            } else if (fields[1] == u"UTF-8") {
                aff.flags.type = FlagType::utf8;
            } else if (fields[1] != u"char") {
                badLine(path, number, "unknown flag type \"" + narrow(fields[1]) + "\"");
            }
        }
    });

    std::size_t suffixGroups = 0;
    std::size_t prefixGroups = 0;
    // The pointer stays good while further groups are added, because an unordered_map does not
    // move its elements when it rehashes. It is used only while rulesLeft is above 0, and by then
    // a header line has set it.
    AffixGroup* open = nullptr; // the group whose rule lines are being read
    std::size_t rulesLeft = 0;
    Flag openFlag = 0;
    bool openIsSuffix = false;
    const auto singleFlag = [&](std::u16string_view field, std::size_t number, Flag& out,
                                bool& defined) {
        if (!aff.flags.readOne(field, out)) {
            badLine(path, number, "bad flag \"" + narrow(field) + "\"");
        }
        defined = true;
    };
    std::size_t lastLine = 0;
    forEachLine(text, [&](std::u16string_view line, std::size_t number) {
        lastLine = number;
        const auto fields = fieldsOf(line);
        // Blank and comment lines are skipped before the rule check, so they may stand inside a
        // group without using up one of its rules.
        if (fields.empty() || fields[0].front() == u'#') {
            return;
        }
        const std::u16string_view key = fields[0];
        const bool isAffix = key == u"SFX" || key == u"PFX";
        // While a group is open, the next line must be a rule of the same kind and flag. After
        // "SFX A Y 2" and one rule, a PFX line stops the parse with "expected 1 more rule(s)"
        // instead of being read as a wrong rule.
        if (rulesLeft > 0) {
            Flag flag = 0;
            if (!isAffix || (key == u"SFX") != openIsSuffix || fields.size() < 2 ||
                !aff.flags.readOne(fields[1], flag) || flag != openFlag) {
                badLine(path, number, "expected " + std::to_string(rulesLeft) + " more rule(s)");
            }
            if (fields.size() < 5) {
                badLine(path, number, "a rule needs a flag, a strip, an affix and a condition");
            }
            AffixRule rule;
            if (fields[2] != u"0") {
                rule.strip = std::u16string(fields[2]);
            }
            std::u16string_view affix = fields[3];
            // The affix "ful/Y" is split into the text "ful" and the continuation flags "Y", which
            // addAffixed follows later.
            if (const std::size_t slash = affix.find(u'/'); slash != std::u16string_view::npos) {
                if (!aff.flags.read(affix.substr(slash + 1), rule.continuation)) {
                    badLine(path, number, "bad continuation flags");
                }
                affix = affix.substr(0, slash);
            }
            // Tested after the flags are cut off, so that "0/X" adds no text and still carries its
            // flags.
            if (affix != u"0") {
                rule.affix = std::u16string(affix);
            }
            if (!parseCondition(fields[4], rule.condition)) {
                badLine(path, number, "bad condition \"" + narrow(fields[4]) + "\"");
            }
            open->rules.push_back(std::move(rule));
            --rulesLeft;
            return;
        }
        if (isAffix) {
            Flag flag = 0;
            if (fields.size() < 4 || !aff.flags.readOne(fields[1], flag) ||
                (fields[2] != u"Y" && fields[2] != u"N")) {
                badLine(path, number, "an affix group starts with its flag, Y or N and a count");
            }
            const std::string count = narrow(fields[3]);
            char* end = nullptr;
            const unsigned long rules = std::strtoul(count.c_str(), &end, 10);
            // strtoul stops at the first character that is not part of a number, so anything left
            // over refuses the count. narrow has turned other scripts' digits into '?', which are
            // refused the same way.
            if (count.empty() || *end != '\0' || rules > 100000) {
                badLine(path, number, "bad rule count \"" + count + "\"");
            }
            // Groups are found by flag alone, so a suffix group and a prefix group cannot share
            // one either.
            if (aff.groups.count(flag) != 0) {
                badLine(path, number, "a second affix group for the same flag");
            }
            AffixGroup& group = aff.groups[flag];
            group.suffix = key == u"SFX";
            group.crossProduct = fields[2] == u"Y";
            // Suffix and prefix groups are numbered apart, which is enough because collect sorts
            // the two kinds separately.
            group.order = group.suffix ? suffixGroups++ : prefixGroups++;
            open = &group;
            openFlag = flag;
            openIsSuffix = group.suffix;
            // Opens the group: the following lines are its rules until this reaches 0. A count of
            // 0 opens nothing, and the next line is read as an ordinary one.
            rulesLeft = rules;
            return;
        }
        // The keywords below need a value, so a bare one is skipped. A keyword that matches none
        // of them falls through without effect.
        if (fields.size() < 2) {
            return;
        }
        // Two spellings of the same setting. When such a line comes again, the later flag replaces
        // the earlier one.
        if (key == u"NEEDAFFIX" || key == u"PSEUDOROOT") {
            singleFlag(fields[1], number, aff.needAffix, aff.hasNeedAffix);
        } else if (key == u"FORBIDDENWORD") {
            singleFlag(fields[1], number, aff.forbidden, aff.hasForbidden);
        } else if (key == u"ONLYINCOMPOUND") {
            singleFlag(fields[1], number, aff.onlyInCompound, aff.hasOnlyInCompound);
        } else if (key == u"KEEPCASE") {
            singleFlag(fields[1], number, aff.keepCase, aff.hasKeepCase);
        } else if (key == u"AF") {
            // "AF count" opens the table; the lines after it are "AF flags".
            Flags list;
            const bool isCount = std::all_of(fields[1].begin(), fields[1].end(),
                                             [](char16_t c) { return c >= u'0' && c <= u'9'; }) &&
                                 aff.aliases.empty() && aff.flags.type != FlagType::numbers;
            // The announced number is not kept; the table grows with the lines that follow.
            if (isCount) {
                return;
            }
            if (!aff.flags.read(fields[1], list)) {
                badLine(path, number, "bad flags in AF");
            }
            // The order of these lines is their numbering: the first one pushed is what a .dic
            // entry calls 1.
            aff.aliases.push_back(std::move(list));
        }
    });
    // The file stopped inside a group. There is no line to blame, so the last one read is named.
    if (rulesLeft > 0) {
        badLine(path, lastLine, "the file ends " + std::to_string(rulesLeft) + " rule(s) short");
    }
    return aff;
}

// A set of the lexicon's forms by their index, hashed on their text, so that the forms are
// kept once without a second copy of them. Each slot keeps its form's hash beside it: a
// growth moves slots without hashing a form again, and a probe compares a form's text only
// where the hashes agree.
class FormSet {
public:
    // The slot count must be a power of two, because the hash is cut to a slot with a mask; it
    // starts at 65536 and only doubles. The lexicon is held by reference and must outlive the set,
    // and a form once inserted must keep its index and text.
    explicit FormSet(const Lexicon& lexicon) : m_lexicon(lexicon) { grow(1 << 16); }

    // Adds form `index` unless an equal one is in; false when it was.
    bool insert(std::uint32_t index) {
        // Keeps at least a quarter of the slots free, so a probe always meets a free one and ends.
        // With 65536 slots the table grows when the 49153rd form comes: 49153 * 4 is more than
        // 65536 * 3.
        if ((m_count + 1) * 4 > m_slots.size() * 3) {
            grow(m_slots.size() * 2);
        }
        // The form must already stand in the lexicon at this index; the set has no other access to
        // its text.
        const std::u16string_view form = m_lexicon[index];
        const std::uint32_t h = hash(form);
        std::size_t slot = h & (m_slots.size() - 1);
        while (m_slots[slot] != 0) {
            if (m_hashes[slot] == h && m_lexicon[m_slots[slot] - 1] == form) {
                return false;
            }
            // On a collision the next slot is tried, wrapping from the last to the first. contains
            // and grow must step in the same way, or forms would be lost to a search.
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        // The index is stored plus one, since 0 marks a free slot; each lookup takes the one off
        // again.
        m_slots[slot] = index + 1;
        m_hashes[slot] = h;
        ++m_count;
        return true;
    }
    // Takes text that need not be in the lexicon itself, which lets removeExcludedWords test one
    // lexicon's forms against another's.
    bool contains(std::u16string_view form) const {
        const std::uint32_t h = hash(form);
        std::size_t slot = h & (m_slots.size() - 1);
        while (m_slots[slot] != 0) {
            if (m_hashes[slot] == h && m_lexicon[m_slots[slot] - 1] == form) {
                return true;
            }
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        return false;
    }

private:
    static std::uint32_t hash(std::u16string_view form) {
        std::uint64_t h = 14695981039346656037ULL;
        for (const char16_t unit : form) {
            h = (h ^ unit) * 1099511628211ULL;
        }
        // The slot is taken from the low bits, so the high ones are folded into them before the
        // value is cut to 32 bits.
        return static_cast<std::uint32_t>(h ^ (h >> 29));
    }
    // Called by the constructor with no old slots, and later to double the table. `size` has to be
    // a power of two for the masks.
    void grow(std::size_t size) {
        std::vector<std::uint32_t> oldSlots;
        std::vector<std::uint32_t> oldHashes;
        oldSlots.swap(m_slots);
        oldHashes.swap(m_hashes);
        m_slots.assign(size, 0);
        m_hashes.assign(size, 0);
        for (std::size_t i = 0; i < oldSlots.size(); ++i) {
            if (oldSlots[i] == 0) {
                continue;
            }
            // Every slot is placed anew, as the wider mask lets one more bit of the hash count. No
            // texts are compared, because the forms in the table are already distinct.
            std::size_t slot = oldHashes[i] & (size - 1);
            while (m_slots[slot] != 0) {
                slot = (slot + 1) & (size - 1);
            }
            m_slots[slot] = oldSlots[i];
            m_hashes[slot] = oldHashes[i];
        }
    }

    const Lexicon& m_lexicon;
    std::vector<std::uint32_t> m_slots;  // form index + 1; 0 is free
    std::vector<std::uint32_t> m_hashes; // each slot's form's hash
    std::size_t m_count = 0;
};

// Adds forms to the lexicon, each once.
class LexiconBuilder {
public:
    // Forms the lexicon already holds are entered first, so that add refuses them later. This
    // walks the whole lexicon, so one builder should serve for many words.
    explicit LexiconBuilder(Lexicon& lexicon) : m_lexicon(lexicon), m_set(lexicon) {
        for (std::uint32_t i = 0; i < lexicon.size(); ++i) {
            m_set.insert(i);
        }
    }
    void add(std::u16string_view form) {
        if (form.empty()) {
            return;
        }
        // `ends` holds 32-bit offsets into `units`, so the text as a whole may not pass what they
        // can hold.
        if (m_lexicon.units.size() + form.size() > UINT32_MAX) {
            throw FileError(EFBIG, "too many word forms");
        }
        m_lexicon.units.append(form);
        m_lexicon.ends.push_back(static_cast<std::uint32_t>(m_lexicon.units.size()));
        // The form is appended first because the set reads it through the lexicon, and taken off
        // again if it was there. With units "cat" and ends {3}, adding "cat" makes "catcat" and
        // {3, 6}; the insert fails and both go back to "cat" and {3}.
        if (!m_set.insert(static_cast<std::uint32_t>(m_lexicon.ends.size() - 1))) {
            m_lexicon.ends.pop_back();
            m_lexicon.units.resize(m_lexicon.ends.empty() ? 0 : m_lexicon.ends.back());
        }
    }

private:
    Lexicon& m_lexicon;
    FormSet m_set;
};

// Makes the forms of one .dic entry at a time. The two group lists are scratch space that collect
// refills for each entry, so an object cannot serve two entries at once. Both references must
// outlive it.
class Expander {
public:
    Expander(const AffixFile& aff, LexiconBuilder& out) : m_aff(aff), m_out(out) {}

    // Adds the stem, its suffixed forms, its prefixed forms and those with both. A stem "lock"
    // with cross-product groups for "ed" and "un" gives lock, locked, unlock and unlocked.
    void expand(std::u16string_view stem, const Flags& flags) {
        // Such an entry gives nothing at all: its affixed forms are dropped along with the stem.
        if (m_aff.isForbidden(flags) || m_aff.onlyCompounds(flags)) {
            return;
        }
        // The stem alone is held back here; its affixed forms are still made below.
        if (!m_aff.needsAffix(flags)) {
            m_out.add(stem);
        }
        collect(flags);
        for (const AffixGroup* group : m_suffixes) {
            for (const AffixRule& rule : group->rules) {
                if (suffixApplies(rule, stem)) {
                    const std::u16string form = withSuffix(rule, stem);
                    addAffixed(form, rule, true);
                }
            }
        }
        for (const AffixGroup* group : m_prefixes) {
            for (const AffixRule& rule : group->rules) {
                if (!prefixApplies(rule, stem)) {
                    continue;
                }
                addAffixed(withPrefix(rule, stem), rule, false);
                // Both groups have to allow the cross product: the prefix's is tested here, the
                // suffix's in the loop below.
                if (!group->crossProduct) {
                    continue;
                }
                // The prefix's condition is on what the suffix made, as Hunspell checks it.
                for (const AffixGroup* suffixGroup : m_suffixes) {
                    if (!suffixGroup->crossProduct) {
                        continue;
                    }
                    for (const AffixRule& suffix : suffixGroup->rules) {
                        if (!suffixApplies(suffix, stem)) {
                            continue;
                        }
                        const std::u16string suffixed = withSuffix(suffix, stem);
                        // The prefix has to fit twice, on the bare stem above and on the suffixed
                        // form here. The suffix's continuation flags must also let its form stand
                        // by itself.
                        if (prefixApplies(rule, suffixed) && allowsAlone(suffix)) {
                            m_out.add(withPrefix(rule, suffixed));
                        }
                    }
                }
            }
        }
    }

private:
    // The groups of the entry's flags, each kind in the .aff's order.
    void collect(const Flags& flags) {
        m_suffixes.clear();
        m_prefixes.clear();
        for (const Flag flag : flags) {
            const auto found = m_aff.groups.find(flag);
            // Flags with no group, such as the special ones, are passed over here.
            if (found != m_aff.groups.end()) {
                (found->second.suffix ? m_suffixes : m_prefixes).push_back(&found->second);
            }
        }
        const auto byOrder = [](const AffixGroup* a, const AffixGroup* b) {
            return a->order < b->order;
        };
        std::sort(m_suffixes.begin(), m_suffixes.end(), byOrder);
        std::sort(m_prefixes.begin(), m_prefixes.end(), byOrder);
        // A flag given twice puts the same pointer in twice. Within a kind each order number
        // belongs to one group, so after the sort the two are neighbours and unique drops one.
        m_suffixes.erase(std::unique(m_suffixes.begin(), m_suffixes.end()), m_suffixes.end());
        m_prefixes.erase(std::unique(m_prefixes.begin(), m_prefixes.end()), m_prefixes.end());
    }

    // Whether a form made by this rule may enter the lexicon with nothing further added to it.
    bool allowsAlone(const AffixRule& rule) const {
        return !m_aff.needsAffix(rule.continuation) && !m_aff.isForbidden(rule.continuation) &&
               !m_aff.onlyCompounds(rule.continuation);
    }

    // An affixed form, then the forms its continuation flags make of it: one level, affixes
    // of the same kind (a suffix on the suffix, a prefix before the prefix).
    void addAffixed(const std::u16string& form, const AffixRule& rule, bool suffix) {
        // These flags belong to the affix and not to the stem, so they stop this form and what
        // would be built on it, while the stem's other forms go on.
        if (m_aff.isForbidden(rule.continuation) || m_aff.onlyCompounds(rule.continuation)) {
            return;
        }
        // A form that needs another affix is not added itself, but still serves as the base for
        // the loop below.
        if (!m_aff.needsAffix(rule.continuation)) {
            m_out.add(form);
        }
        for (const Flag flag : rule.continuation) {
            const auto found = m_aff.groups.find(flag);
            if (found == m_aff.groups.end() || found->second.suffix != suffix) {
                continue;
            }
            for (const AffixRule& next : found->second.rules) {
                if (!allowsAlone(next)) {
                    continue;
                }
                // The next rule is tested on the affixed form and not on the stem. If "ful"
                // continues to a group with "ly", "help" gives "helpful" and then "helpfully". The
                // flags of `next` are not followed further, which bounds the work per entry even
                // if groups refer to each other.
                if (suffix && suffixApplies(next, form)) {
                    m_out.add(withSuffix(next, form));
                } else if (!suffix && prefixApplies(next, form)) {
                    m_out.add(withPrefix(next, form));
                }
            }
        }
    }

    const AffixFile& m_aff;
    LexiconBuilder& m_out;
    std::vector<const AffixGroup*> m_suffixes;
    std::vector<const AffixGroup*> m_prefixes;
};

// The word of a .dic line ("\/" is a slash in it) and its flags field.
void splitEntry(std::u16string_view line, std::u16string& word, std::u16string_view& flags) {
    // `word` is reused by the caller, so it is emptied first; `flags` is a view into `line` and
    // lives no longer than it. The line "and\/or/AB po:x" gives the word "and/or" and the flags
    // "AB".
    word.clear();
    flags = {};
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t unit = line[i];
        if (unit == u'\\' && i + 1 < line.size() && line[i + 1] == u'/') {
            word += u'/';
            ++i;
        } else if (unit == u'/' && !word.empty()) {
            std::size_t end = i + 1;
            while (end < line.size() && line[end] != u' ' && line[end] != u'\t') {
                ++end;
            }
            flags = line.substr(i + 1, end - i - 1);
            return;
        } else if (unit == u'\t' || unit == u' ') {
            return; // morphological fields follow
        } else {
            word += unit;
        }
    }
}

Lexicon readStems(const AffixFile& aff, const std::filesystem::path& dicPath) {
    // The file's bytes go as soon as they are decoded: the largest dictionaries are tens of MB.
    const std::u16string text = decodeFile(readWholeFile(dicPath), aff.encoding, dicPath);
    Lexicon lexicon;
    // Most Greek stems have no flags: about as many forms as lines, eleven units each.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
    // One more than the LF count, for a last line that has none.
    lexicon.ends.reserve(lines + 1);
    lexicon.units.reserve(text.size());
    // The builder refers to the lexicon and the expander to the builder, so they are declared in
    // that order and all end with this function.
    LexiconBuilder builder(lexicon);
    Expander expander(aff, builder);
    std::u16string word;
    Flags flags;
    bool counted = false;
    forEachLine(text, [&](std::u16string_view line, std::size_t number) {
        if (!counted) {
            // The approximate count; a few dictionaries put comments before it.
            const auto fields = fieldsOf(line);
            if (fields.empty() || fields[0].front() == u'#') {
                return;
            }
            // The number itself is not used. The check catches a file that starts with its first
            // entry, which would otherwise be swallowed as the count.
            if (!std::all_of(fields[0].begin(), fields[0].end(),
                             [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
                badLine(dicPath, number, "the first line must be the number of entries");
            }
            counted = true;
            return;
        }
        std::u16string_view flagText;
        splitEntry(line, word, flagText);
        // A blank line, or one that begins with a blank, has no word and is skipped.
        if (word.empty()) {
            return;
        }
        // Once the .aff has an alias table, flags made only of digits are a place in it: "walk/3"
        // takes the third AF line.
        const bool alias = !aff.aliases.empty() && !flagText.empty() &&
                           std::all_of(flagText.begin(), flagText.end(),
                                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
        if (alias) {
            const unsigned long index = std::strtoul(narrow(flagText).c_str(), nullptr, 10);
            // The table counts from 1, so 0 is refused too. A number too long for strtoul comes
            // back as its largest value and fails the same test.
            if (index == 0 || index > aff.aliases.size()) {
                badLine(dicPath, number, "no AF line " + narrow(flagText));
            }
            flags = aff.aliases[index - 1];
        } else if (!aff.flags.read(flagText, flags)) {
            badLine(dicPath, number, "bad flags \"" + narrow(flagText) + "\"");
        }
        // Counts entries with a word, including those that give no form because they are forbidden
        // or serve compounds only.
        ++lexicon.stemCount;
        expander.expand(word, flags);
    });
    return lexicon;
}

// Gives back the room reserved beyond the forms, unless it is little: shrinking copies.
void trim(Lexicon& lexicon) {
    // The limit is an eighth of what is in use: with 800 units, a spare room of 100 stays and 101
    // is given back.
    if (lexicon.units.capacity() - lexicon.units.size() > lexicon.units.size() / 8) {
        lexicon.units.shrink_to_fit();
    }
    if (lexicon.ends.capacity() - lexicon.ends.size() > lexicon.ends.size() / 8) {
        lexicon.ends.shrink_to_fit();
    }
}

// The lines of an Enchant word list that Enchant takes; nothing when the file is missing.
std::vector<std::u16string> personalWords(const std::filesystem::path& path) {
    std::vector<std::u16string> words;
    std::string bytes;
    try {
        bytes = readWholeFile(path);
    } catch (const FileError& error) {
        // A missing list is the normal case of a user without one. Other failures, such as a list
        // that may not be read, go on to the caller.
        if (error.code() == ENOENT) {
            return words;
        }
        throw;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string_view line = std::string_view(bytes).substr(at, end - at);
        // Moved on before the checks below, whose `continue` would otherwise come back to the same
        // line for ever.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::u16string word(utf16Room(line.size()), u'\0');
        const std::size_t written = decodeUtf8(line, word.data());
        if (written == kNotUtf8) {
            continue; // Enchant warns and skips the line
        }
        word.resize(written);
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace

// The .aff goes first, as its encoding, flags and aliases are needed for the .dic. The spare room
// is returned at the end, once no more forms will come.
Lexicon readHunspellLexicon(const std::filesystem::path& affPath,
                            const std::filesystem::path& dicPath) {
    const AffixFile aff = readAffixFile(affPath);
    Lexicon lexicon = readStems(aff, dicPath);
    trim(lexicon);
    return lexicon;
}

// Only puts the paths together and does not look whether the files are there; personalWords takes
// a missing one as empty. The tag "en_US" gives en_US.dic and en_US.exc. The environment comes in
// through `lookup`, so a caller can supply its own.
PersonalWordFiles personalWordFiles(const std::string& tag, const EnvironmentLookup& lookup,
                                    const UserFolders& folders) {
    // Enchant 2 takes ENCHANT_CONFIG_DIR as it is when set and not empty, else the XDG
    // configuration folder's "enchant".
    const char* own = lookup("ENCHANT_CONFIG_DIR");
    const std::filesystem::path folder = own != nullptr && own[0] != '\0'
                                             ? std::filesystem::path(own)
                                             : folders.configHome / "enchant";
    return {folder / (tag + ".dic"), folder / (tag + ".exc")};
}

// The same with the process's own environment and the current user's folders.
PersonalWordFiles personalWordFiles(const std::string& tag) {
    return personalWordFiles(
        tag, [](const char* name) { return std::getenv(name); }, userFolders());
}

void appendPersonalWords(Lexicon& lexicon, const std::filesystem::path& path) {
    const std::vector<std::u16string> words = personalWords(path);
    // Leaving early also spares the builder, whose constructor would hash every form of the
    // lexicon for nothing.
    if (words.empty()) {
        return;
    }
    // Room for all of them at once, so that a few words do not double the buffers.
    std::size_t units = 0;
    for (const std::u16string& word : words) {
        units += word.size();
    }
    // An upper bound, as words the lexicon already has are not added again; trim gives back what
    // stays unused if it is much.
    lexicon.units.reserve(lexicon.units.size() + units);
    lexicon.ends.reserve(lexicon.ends.size() + words.size());
    LexiconBuilder builder(lexicon);
    for (const std::u16string& word : words) {
        builder.add(word);
    }
    trim(lexicon);
}

// Takes out the forms that equal a listed word unit for unit, so another case or another form of
// the same stem stays. To exclude words that appendPersonalWords brings in as well, call this
// after it.
void removeExcludedWords(Lexicon& lexicon, const std::filesystem::path& path) {
    const std::vector<std::u16string> words = personalWords(path);
    if (words.empty()) {
        return;
    }
    // The words go into a small lexicon of their own because FormSet finds its texts through one.
    // The builder drops repeated words, and its block ends early to free its set.
    Lexicon excluded;
    {
        LexiconBuilder builder(excluded);
        for (const std::u16string& word : words) {
            builder.add(word);
        }
    }
    // The builder's own set is private, so the lookup needs a second one, filled from the same
    // forms.
    FormSet set(excluded);
    for (std::uint32_t i = 0; i < excluded.size(); ++i) {
        set.insert(i);
    }
    // The forms that stay are copied to a new lexicon in their old order. Cutting one out of the
    // middle would shift the text after it and every later offset in `ends`.
    Lexicon kept;
    // The count is of dictionary entries and not of forms, so it carries over unchanged.
    kept.stemCount = lexicon.stemCount;
    kept.units.reserve(lexicon.units.size());
    kept.ends.reserve(lexicon.size());
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        const std::u16string_view form = lexicon[i];
        if (!set.contains(form)) {
            kept.units.append(form);
            kept.ends.push_back(static_cast<std::uint32_t>(kept.units.size()));
        }
    }
    trim(kept);
    // Replaced only once the copy is complete, so an exception before this leaves the caller's
    // lexicon as it was. Views into the old forms are no longer valid afterwards.
    lexicon = std::move(kept);
}

} // namespace l2h::spell
