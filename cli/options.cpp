/*
 * Turns the command line into an Invocation the command runners can use without looking at a flag
 * again, or throws a UsageError. The work has two passes. parseArguments splits the words into a
 * command, flags and operands by the syntax alone, using the flag table. validateArguments then
 * checks what depends on the command or on several flags together, and fills in the defaults. The
 * split lets flags stand before the command, since a flag is matched to its command once both are
 * known. A parse that ended in help or version must not go on to validateArguments, which refuses
 * a missing command.
 */
#include "cli/options.h"

#include "build_settings.h"
#include "core/alphabet/codepage.h"
#include "core/files/journal.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace l2h::cli {

namespace {

// One bit per command, so that a flag's row can name several commands and validateArguments can
// test them with a single AND. A new command needs its own bit, a place in kAll, and cases in
// maskOf, commandOf and commandName.
enum CommandMask : unsigned {
    kConvert = 1u << 0,
    kList = 1u << 1,
    kRename = 1u << 2,
    kUndo = 1u << 3,
    // 1 | 4 = 5: convert and rename both turn names into new ones, while list and undo have no
    // conversion to steer.
    kConversion = kConvert | kRename, // flags that steer the conversion
    kFolder = kList | kRename,        // flags that steer the folder listing
    kAll = kConvert | kList | kRename | kUndo,
};

// One row of the flag table: how the flag is written, whether it takes a value and where it is
// allowed. The parser works from these rows, but what a flag does is decided by the switch in
// validateArguments, so a new flag needs both.
struct FlagInfo {
    // Holds the leading dashes, because findFlag compares it with the word as typed, up to any
    // '='.
    std::string_view name;
    char letter; // the short form, as in -r; 0 for none
    Flag flag;
    // When true, the parser takes the rest of the word or the next argument as the value, and
    // refuses the flag if neither is there. When false, "--flag=x" is refused.
    bool takesValue;
    // CommandMask bits of the commands that accept the flag. Those of --null are 2 | 1 = 3, so
    // with rename, whose bit is 4, the AND gives 0 and the flag is refused.
    unsigned commands;
};

// Names, non-zero letters and Flag values must each be unique here: the lookups below stop at the
// first match, so a second row with the same key would never be found. Each Flag that can reach
// infoOf needs a row.
constexpr std::array kFlags{
    FlagInfo{"--forward", 0, Flag::Forward, false, kConversion},
    FlagInfo{"--reverse", 0, Flag::Reverse, false, kConversion},
    FlagInfo{"--upper", 'u', Flag::Upper, false, kConversion},
    FlagInfo{"--lower", 'l', Flag::Lower, false, kConversion},
    FlagInfo{"--capitalize", 'c', Flag::Capitalize, false, kConversion},
    FlagInfo{"--th", 0, Flag::Th, false, kConversion},
    FlagInfo{"--ks", 0, Flag::Ks, false, kConversion},
    FlagInfo{"--ps", 0, Flag::Ps, false, kConversion},
    FlagInfo{"--find", 0, Flag::Find, true, kConversion},
    FlagInfo{"--replace", 0, Flag::Replace, true, kConversion},
    FlagInfo{"--alphabet", 0, Flag::Alphabet, true, kConversion},
    FlagInfo{"--builtin", 0, Flag::Builtin, false, kConversion},
    FlagInfo{"--spell-greek", 0, Flag::SpellGreek, false, kConversion},
    FlagInfo{"--readable-latin", 0, Flag::ReadableLatin, false, kConversion},
    FlagInfo{"--repair-greek", 0, Flag::RepairGreek, false, kConversion},
    FlagInfo{"--filter", 'f', Flag::Filter, true, kFolder},
    FlagInfo{"--recursive", 'r', Flag::Recursive, false, kFolder},
    FlagInfo{"--paths", 0, Flag::Paths, false, kList},
    FlagInfo{"--null", '0', Flag::Null, false, kList | kConvert},
    FlagInfo{"--dry-run", 'n', Flag::DryRun, false, kRename | kUndo},
    FlagInfo{"--list", 0, Flag::ListRuns, false, kUndo},
    FlagInfo{"--json", 0, Flag::Json, false, kList | kRename},
    FlagInfo{"--quiet", 'q', Flag::Quiet, false, kRename},
    FlagInfo{"--verbose", 'v', Flag::Verbose, false, kRename},
    FlagInfo{"--help", 'h', Flag::Help, false, kAll},
    FlagInfo{"--version", 0, Flag::Version, false, kAll},
};

// Matches the whole name exactly: an abbreviation such as "--rec" gives null, which the caller
// reports as an unknown option. The pointer leads into the constant table, so it stays valid for
// the whole run.
const FlagInfo* findFlag(std::string_view name) {
    const auto it = std::find_if(kFlags.begin(), kFlags.end(),
                                 [name](const FlagInfo& info) { return info.name == name; });
    return it == kFlags.end() ? nullptr : &*it;
}

const FlagInfo* findLetter(char letter) {
    const auto it = std::find_if(kFlags.begin(), kFlags.end(), [letter](const FlagInfo& info) {
        // Rows without a short form hold 0, so a 0 passed in must not match them; the first test
        // rules that out.
        return letter != 0 && info.letter == letter;
    });
    return it == kFlags.end() ? nullptr : &*it;
}

// Has no answer for a missing row: it dereferences the search result unchecked. The flags in
// ParsedArgs come from table rows themselves, and the ones named directly in this code have rows
// too.
const FlagInfo& infoOf(Flag flag) {
    return *std::find_if(kFlags.begin(), kFlags.end(),
                         [flag](const FlagInfo& info) { return info.flag == flag; });
}

std::string flagName(Flag flag) {
    return std::string(infoOf(flag).name);
}

// The match is exact and minds letter case, so "List" gives None. The caller turns None into the
// "unknown command" error.
Command commandOf(std::string_view word) {
    if (word == "convert") {
        return Command::Convert;
    }
    if (word == "list") {
        return Command::List;
    }
    if (word == "rename") {
        return Command::Rename;
    }
    if (word == "undo") {
        return Command::Undo;
    }
    return Command::None;
}

unsigned maskOf(Command command) {
    switch (command) {
    case Command::Convert:
        return kConvert;
    case Command::List:
        return kList;
    case Command::Rename:
        return kRename;
    case Command::Undo:
        return kUndo;
    case Command::None:
        break;
    }
    // No bits set, so no flag would be accepted. validateArguments throws for a missing command
    // before it asks for the mask.
    return 0;
}

std::string commandName(Command command) {
    switch (command) {
    case Command::Convert:
        return "convert";
    case Command::List:
        return "list";
    case Command::Rename:
        return "rename";
    case Command::Undo:
        return "undo";
    case Command::None:
        break;
    }
    return {};
}

// Remembers which flag of a group of alternatives was given, so two different ones clash.
template <typename Value> class Choice {
public:
    // Giving the same flag twice is harmless, but a second flag of the group throws. "--upper
    // --upper" passes; "--upper --lower" stops with "--upper and --lower cannot be used together",
    // the earlier one named first.
    void set(Flag flag, Value value) {
        if (m_flag && *m_flag != flag) {
            throw UsageError(flagName(*m_flag) + " and " + flagName(flag) +
                             " cannot be used together");
        }
        m_flag = flag;
        m_value = value;
    }
    // Empty when no flag of the group was given, so the caller picks the default. Returning
    // m_value alone would make its initial value look like a choice the user made.
    std::optional<Value> value() const {
        return m_flag ? std::optional<Value>(m_value) : std::nullopt;
    }

private:
    std::optional<Flag> m_flag;
    Value m_value{};
};

// Turns the TEXT of --find or --replace into UTF-16 and enforces its limits. An empty text passes
// here, because it is valid for --replace, where it means deletion; validateArguments refuses it
// for --find.
std::u16string extraString(Flag flag, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) {
        throw UsageError(flagName(flag) + " cannot hold a line break");
    }
    std::u16string text = fileNameToText(value);
    // The length is measured after the conversion, in UTF-16 units rather than bytes. A Greek
    // letter takes two bytes in UTF-8 but counts as one here, while a character beyond U+FFFF
    // counts as two.
    if (text.size() > kExtraStringMaxLength) {
        throw UsageError(flagName(flag) + " takes at most " +
                         std::to_string(kExtraStringMaxLength) + " characters");
    }
    return text;
}

} // namespace

// Reads the words from left to right and leaves flags in the order given, with repeats kept. It
// checks spelling and whether a value is present, but not whether the flag suits the command or
// the value makes sense. Help ends the parse at once, so nothing after it is looked at, though an
// error before it still throws.
ParsedArgs parseArguments(int argc, const char* const* argv) {
    ParsedArgs args;
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and an empty argument count as plain words, not options. After "--"
        // everything does, which is how a name such as "-song" can be given to convert.
        if (operandsOnly || arg == "-" || !arg.starts_with("-")) {
            // The first plain word is the command, wherever it stands among the flags: "l2h -r
            // list DIR" and "l2h list -r DIR" parse alike.
            if (args.command == Command::None && !operandsOnly) {
                args.command = commandOf(arg);
                if (args.command == Command::None) {
                    throw UsageError("unknown command '" + std::string(arg) +
                                     "' (try 'l2h --help')");
                }
                continue;
            }
            // Reached when "--" came before any command: in "l2h -- list", the word "list" is no
            // longer read as one.
            if (args.command == Command::None) {
                throw UsageError("no command given (try 'l2h --help')");
            }
            // The number of operands is not limited here, since it depends on the command: convert
            // takes any number, undo at most one, list and rename exactly one.
            args.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            // Short options, as getopt reads them: "-rn" is -r -n, and a letter that takes a
            // value takes the rest of the word ("-f*.mp3") or else the next argument.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const FlagInfo* info = findLetter(arg[k]);
                const std::string letter = std::string("-") + arg[k];
                if (info == nullptr) {
                    throw UsageError("unknown option '" + letter + "' (try 'l2h --help')");
                }
                if (info->flag == Flag::Help) {
                    args.help = true;
                    return args;
                }
                // A letter without a value leaves the rest of the word to be read as further
                // letters.
                if (!info->takesValue) {
                    args.flags.emplace_back(info->flag, std::string());
                    continue;
                }
                // In "-rf*.ogg", r is stored at k = 1, f is found at k = 2, and the value is the
                // text from index 3, "*.ogg". An '=' is not special here: "-f=x" gives the value
                // "=x".
                if (k + 1 < arg.size()) {
                    args.flags.emplace_back(info->flag, std::string(arg.substr(k + 1)));
                } else if (i + 1 < argc) {
                    // Advancing i keeps the outer loop from reading the value again as a word of
                    // its own. The value is taken even if it starts with a dash.
                    args.flags.emplace_back(info->flag, std::string(argv[++i]));
                } else {
                    throw UsageError(letter + " needs a value");
                }
                // The value has used up the word. Going on would read its characters as letters,
                // and "-f*.ogg" would fail on "-*".
                break;
            }
            continue;
        }
        // Only the first '=' separates name and value, so "--find=a=b" looks for "a=b". Without
        // one, equals is npos and substr returns the whole word as the name.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const FlagInfo* info = findFlag(name);
        if (info == nullptr) {
            throw UsageError("unknown option '" + std::string(name) + "' (try 'l2h --help')");
        }
        if (info->flag == Flag::Help) {
            args.help = true;
            return args;
        }
        if (info->flag == Flag::Version) {
            // Alone, or after the command alone: anything more was meant for another
            // command line.
            const bool alone =
                i + 1 == argc && (i == 1 || (i == 2 && args.command != Command::None));
            // "l2h list --version" passes, with i = 2, argc = 3 and a command set. "l2h -r
            // --version" does not, because the word before it is no command, nor does
            // "--version=1".
            if (!alone || equals != std::string_view::npos) {
                throw UsageError("--version takes nothing else: 'l2h --version'");
            }
            args.version = true;
            return args;
        }
        std::string value;
        if (info->takesValue) {
            if (equals != std::string_view::npos) {
                // May be empty, as in "--replace=". That counts as a value given; whether an empty
                // one makes sense is decided in validateArguments.
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                throw UsageError(std::string(info->name) + " needs a value");
            }
        } else if (equals != std::string_view::npos) {
            throw UsageError(std::string(info->name) + " takes no value");
        }
        args.flags.emplace_back(info->flag, std::move(value));
    }
    return args;
}

// Checks run from the single flag to combinations and then to operands, and the first problem
// found is the one reported. The tests on combinations come after the loop, so they hold whatever
// order the flags were typed in. Expects args without help or version, which the caller answers
// itself.
Invocation validateArguments(const ParsedArgs& args) {
    if (args.command == Command::None) {
        throw UsageError("no command given (try 'l2h --help')");
    }
    Invocation result;
    result.command = args.command;
    ConversionOptions& conversion = result.conversion;
    Choice<Direction> direction;
    Choice<CaseMode> caseMode;
    Choice<AlphabetSource> source;
    const unsigned mask = maskOf(args.command);

    // For a repeated flag with a value the last one wins: "--filter a --filter b" leaves "b". Each
    // value is still checked on its way through, so an invalid earlier one throws all the same.
    for (const auto& [flag, value] : args.flags) {
        if ((infoOf(flag).commands & mask) == 0) {
            throw UsageError(flagName(flag) + " is not an option of " + commandName(args.command));
        }
        switch (flag) {
        case Flag::Forward:
            direction.set(flag, Direction::Forward);
            break;
        case Flag::Reverse:
            direction.set(flag, Direction::Reverse);
            break;
        case Flag::Upper:
            caseMode.set(flag, CaseMode::Upper);
            break;
        case Flag::Lower:
            caseMode.set(flag, CaseMode::Lower);
            break;
        case Flag::Capitalize:
            caseMode.set(flag, CaseMode::Proper);
            break;
        case Flag::Th:
            conversion.th = true;
            break;
        case Flag::Ks:
            conversion.ks = true;
            break;
        case Flag::Ps:
            conversion.ps = true;
            break;
        case Flag::Find:
            conversion.find = extraString(flag, value);
            break;
        case Flag::Replace:
            conversion.replace = extraString(flag, value);
            break;
        case Flag::Alphabet:
            // Also catches "--alphabet=", which the parser accepts as an empty value.
            if (value.empty()) {
                throw UsageError("--alphabet needs a file name");
            }
            source.set(flag, AlphabetSource::File);
            conversion.alphabetFile = value;
            break;
        case Flag::Builtin:
            source.set(flag, AlphabetSource::BuiltIn);
            break;
        case Flag::SpellGreek:
            conversion.spellGreek = true;
            break;
        case Flag::ReadableLatin:
            conversion.readableLatin = true;
            break;
        case Flag::RepairGreek:
            conversion.repairGreek = true;
            break;
        case Flag::Filter:
            if (value.empty()) {
                throw UsageError("--filter needs a pattern");
            }
            // A pattern with a '/' could never match a bare file name, so it is refused rather
            // than left to find nothing.
            if (value.find('/') != std::string::npos) {
                throw UsageError("--filter matches file names, which hold no '/'");
            }
            result.filter = value;
            break;
        case Flag::Recursive:
            result.recursive = true;
            break;
        case Flag::Paths:
            result.paths = true;
            break;
        case Flag::Null:
            result.null = true;
            break;
        case Flag::DryRun:
            result.dryRun = true;
            break;
        case Flag::ListRuns:
            result.listRuns = true;
            break;
        case Flag::Json:
            result.json = true;
            break;
        case Flag::Quiet:
            result.quiet = true;
            break;
        case Flag::Verbose:
            result.verbose = true;
            break;
        // parseArguments returns as soon as it meets one of these and does not store it in flags.
        case Flag::Help:
        case Flag::Version:
            break;
        }
    }
    // The document is the whole of standard output: no NUL records in it, no lines beside it.
    if (result.json && (result.null || result.verbose)) {
        // Naming one flag is enough: --null is refused for rename and --verbose for list, so the
        // two cannot both be set once the loop has accepted the flags.
        throw UsageError(std::string(result.null ? "--null" : "--verbose") +
                         " and --json cannot be used together");
    }
    if (result.quiet && result.verbose) {
        throw UsageError("--quiet and --verbose cannot be used together");
    }
    // An empty TEXT to find finds nothing, so the pair would change nothing.
    const auto given = [&args](Flag flag) {
        // Looks at the flags as typed, not at the stored values, because an empty string in
        // conversion cannot tell "--replace=" from no --replace at all.
        return std::any_of(args.flags.begin(), args.flags.end(),
                           [flag](const auto& entry) { return entry.first == flag; });
    };
    if (given(Flag::Find) && conversion.find.empty()) {
        throw UsageError("--find needs a TEXT to find");
    }
    if (given(Flag::Replace) && !given(Flag::Find)) {
        throw UsageError("--replace needs --find");
    }
    // The repair gives back names as they were before a code page garbled them: there is
    // nothing to transliterate or spell after it.
    if (conversion.repairGreek && (conversion.spellGreek || conversion.readableLatin)) {
        throw UsageError(std::string("--repair-greek and ") +
                         (conversion.spellGreek ? "--spell-greek" : "--readable-latin") +
                         " cannot be used together: --repair-greek repairs names instead of "
                         "converting them");
    }
    // Stays empty when neither --forward nor --reverse was given, which leaves the direction to be
    // guessed from the names.
    conversion.direction = direction.value();
    // Readable Latin writes every Greek letter by rules of its own: the table's digraphs and
    // extra pair have no part in it. A user alphabet is refused once loaded (applyOptions).
    if (conversion.readableLatin) {
        // An empty direction does not compare equal to Forward, so giving no direction passes, as
        // does an explicit --reverse.
        if (conversion.direction == Direction::Forward) {
            throw UsageError("--readable-latin writes Greek in Latin letters: it cannot be used "
                             "with --forward");
        }
        for (const Flag flag : {Flag::Th, Flag::Ks, Flag::Ps, Flag::Find, Flag::Replace}) {
            if (given(flag)) {
                throw UsageError(flagName(flag) +
                                 " has no part in --readable-latin: it writes "
                                 "each Greek letter by ELOT 743, not by the table");
            }
        }
        // Set outright so that the direction is not guessed from the names.
        conversion.direction = Direction::Reverse;
    }
    // The Choice objects stay empty when no flag of their group was given, so the defaults are
    // applied here, after clashes have been ruled out.
    conversion.caseMode = caseMode.value().value_or(CaseMode::Upper);
    conversion.alphabetSource = source.value().value_or(AlphabetSource::Default);

    if (args.command == Command::Convert) {
        // May be empty: convert then reads its names from standard input.
        result.names = args.operands;
    } else if (args.command == Command::Undo) {
        if (args.operands.size() > 1) {
            throw UsageError("undo takes one RUN, not " + std::to_string(args.operands.size()));
        }
        // --list shows the journal and moves nothing, so neither a run to undo nor a dry run has a
        // meaning beside it. If both are given, the message speaks of --dry-run.
        if (result.listRuns && (result.dryRun || !args.operands.empty())) {
            throw UsageError(result.dryRun ? "--list and --dry-run cannot be used together"
                                           : "--list takes no RUN");
        }
        if (!args.operands.empty()) {
            // The id is checked for its form before it is passed on; whether such a run exists is
            // not looked up here. With no operand runId is left unset, which stands for the last
            // run.
            if (!isRunId(args.operands.front())) {
                throw UsageError("'" + args.operands.front() +
                                 "' is not a run id (try 'l2h undo --list')");
            }
            result.runId = args.operands.front();
        }
    } else {
        // List and rename are what remains, as a missing command was refused at the top.
        if (args.operands.empty()) {
            throw UsageError(commandName(args.command) + " needs a FOLDER");
        }
        if (args.operands.size() > 1) {
            throw UsageError(commandName(args.command) + " takes one FOLDER, not " +
                             std::to_string(args.operands.size()));
        }
        // An empty argument counts as an operand, so the count above lets it through; a script
        // with an unset variable in quotes would send one.
        if (args.operands.front().empty()) {
            throw UsageError("the FOLDER name is empty");
        }
        result.folder = args.operands.front();
    }
    return result;
}

// This text is written by hand and not built from kFlags or the limits. A change to a flag, its
// letter, its commands, a default or kExtraStringMaxLength must be repeated here.
std::string usageText() {
    // The raw string keeps backslashes such as "\x1b" as typed. It needs the "usage" delimiter
    // because the text holds a parenthesis followed by a quote, as in "(unchanged)", which would
    // end a plain raw string early.
    return R"usage(Usage:
  l2h convert [options] [-0|--null] [NAME...]
  l2h list [-f|--filter PATTERN] [-r|--recursive] [--paths]
           [-0|--null|--json] FOLDER
  l2h rename [options] [-f|--filter PATTERN] [-r|--recursive] [-n|--dry-run]
             [-q|--quiet|-v|--verbose] [--json] FOLDER
  l2h undo [-n|--dry-run] [RUN]
  l2h undo --list
  l2h -h|--help | --version

Commands:
  convert   Convert each NAME, or each line of standard input when no NAME is
            given, and print the results one per line. The names are converted
            together as one list, as the window converts its list. Input that is
            not UTF-8 is read as Windows-1253, as names are, with a warning
            naming its lines.
  list      Print the names of the matching files of FOLDER as the window lists
            them (each file name less its last four characters; a name shorter
            than four characters whole), sorted by path.
  rename    List, convert and rename the files of FOLDER like the window's
            Rename: each file keeps its folder and the last four characters of
            its name, and a rename never replaces another file.
  undo      Give the files of the last rename run their old names back, or of
            RUN, an id from --list. Only a file proved to be the one renamed
            (by what the file system said of it after the rename) moves back,
            and never over another file. A run still going is not undone.
            Runs are journaled in $XDG_STATE_HOME/latin2hellas/journal/.

Short options can be grouped, as in -rn; -f takes the rest of its word or the
next argument (-f'*.ogg', -f '*.ogg').

Conversion options (convert, rename):
  --forward | --reverse         Search the Latin side and insert the Greek one
                                ("Latin2Hellas"), or the reverse. Default: guessed
                                from the fourth character of the list.
  -u, --upper | -l, --lower | -c, --capitalize
                                Case of the result (default --upper).
  --th, --ks, --ps              Convert these digraphs (built-in table only).
  --find TEXT, --replace TEXT   An extra pair applied before the table, at most
                                20 characters each; --find alone deletes TEXT.
  --alphabet FILE               Use this alphabet file.
  --builtin                     Ignore lng.dat and use the built-in table.
  --spell-greek                 After the table, spell each Greek word right, with
                                its accent, from the Greek dictionary (hunspell-el);
                                a word it does not know stays as the table made it.
  --readable-latin              Write Greek in the readable Latin letters of
                                ELOT 743, the UN's romanization (kalimera,
                                Thessaloniki, efcharisto), instead of the table;
                                implies --reverse. Built-in table only; not with
                                --forward, --th, --ks, --ps or --find.
  --repair-greek                Instead of transliterating, repair names garbled
                                by a wrong code page (Windows-1253 read as
                                Windows-1252, DOS 737 read as 437, UTF-8 read once
                                more as a one-byte code page) and leave every
                                other name as it is.
  -0, --null                    (convert) Read standard input as names each ended
                                by NUL, and end each result with NUL.

Folder options (list, rename):
  -f, --filter PATTERN          File names to take, letter case ignored
                                (default "*.mp3"; "*.*" takes every file). Only
                                "*" (any run of characters) and "?" (one) are
                                wildcards; "[", "]" and "\" stand for themselves.
  -r, --recursive               Include every sub-folder. A sub-folder that cannot
                                be read is skipped with a warning naming it.
  --paths                       (list) Print the full paths instead, as their
                                bytes.
  -0, --null                    (list) End each name or path with NUL instead of
                                a line end, for xargs -0 and the like.
  -n, --dry-run                 (rename) Print each "old path -> new path", with
                                what would stop it in parentheses, and touch
                                nothing; exit 1 when some rename would fail.
  -q, --quiet                   (rename) Print nothing on standard output; each
                                failure (or, with --dry-run, each pair that would
                                fail) goes to standard error.
  -v, --verbose                 (rename) Print each "old path -> new path" as it
                                is renamed, with "(unchanged)" or "(failed: why)"
                                after it, then the summary.
  --json                        Print one JSON document instead of text; see
                                below. Not with --null or --verbose.

Undo options:
  --list                        Print the journaled runs, newest first: id,
                                local time, kind, files renamed or restored,
                                whether it ended cleanly, whether it was undone
                                (or which run it undoes), folder.
  -n, --dry-run                 Print each "path now -> old path", with what
                                would stop it in parentheses, and touch nothing;
                                exit 1 when some move back would fail.

JSON (--json): list gives {"schema_version": 1, "command": "list", "folder",
"files": [{"path", "name"}...], "skipped_folders": [{"path", "reason",
"in_part"}...], "counts": {"files", "skipped_folders"}}. rename gives
{"schema_version": 1, "command": "rename", "dry_run", "folder", "pairs":
[{"old_path", "new_path", "new_name", "outcome", "reason"}...],
"skipped_folders", "counts", "stopped", "message"}. A dry run's outcome is the
prediction: "rename", "unchanged", "refused", "target_exists",
"same_target_as_earlier", "target_of_later_file", "name_too_long",
"file_gone", "not_a_file" or "folder_changed", counted as "rename",
"unchanged" and "failing". A run's outcome is "renamed", "unchanged", "failed"
or "not_tried" (after a stop), with the prediction in "predicted", counted as
"renamed", "unchanged", "failed" and "not_tried". "reason" is the text the
report prints, or null. A path or name that is valid UTF-8 is a JSON string;
any other is an object {"base64": "..."} holding its bytes in base64. A run
that exits with 2 prints no document. While "schema_version" is 1 these keys
and words keep their names and meanings; new ones may be added (see l2h(1)).

Names and paths go out unchanged, except to a terminal: there control
characters show as escapes, as ls -b shows them ("\n", "\t", "\x1b", a
backslash as "\\"). Messages on standard error are always shown so.

Exit status: 0 on success, 1 when some renames or moves back failed (or, with
--dry-run, would fail), 2 on bad usage or input, when there is nothing to undo or
when the undo journal cannot be written, 3 when all else went well but some folder
could not be read and was skipped, 4 when standard output could not be written
(whatever else happened).
)usage";
}

// Brings its own line end, since the caller writes the text out as it is.
std::string versionText() {
    return std::string("l2h ") + build::kVersion + "\n";
}

} // namespace l2h::cli
