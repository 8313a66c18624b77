// cli/: the l2h command line, thin glue over the Qt-free core. This folder owns the flags
// (parsed, then validated, in two separate steps), the four commands and the one buffered
// writer through which everything they report goes out. It holds no conversion, listing or
// rename logic of its own and never links Qt.
#pragma once

#include "core/convert/convert_names.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace l2h::cli {

// Bad usage or bad input: printed as one "l2h: ..." line, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitRenameFailed = 1;
inline constexpr int kExitUsage = 2;
// Everything else went well, but some folder could not be read and was skipped (a warning on
// standard error names each).
inline constexpr int kExitSkippedFolders = 3;
// Standard output could not be written (a full disk, a closed pipe with SIGPIPE ignored): what
// it holds is not the whole result, whatever else went well.
inline constexpr int kExitOutput = 4;

enum class Command { None, Convert, List, Rename, Undo };

enum class Flag {
    Forward,
    Reverse,
    Upper,
    Lower,
    Capitalize,
    Th,
    Ks,
    Ps,
    Find,
    Replace,
    Alphabet,
    Builtin,
    SpellGreek,
    ReadableLatin,
    RepairGreek,
    Filter,
    Recursive,
    Paths,
    Null,
    DryRun,
    ListRuns,
    Json,
    Quiet,
    Verbose,
    Help,
    Version,
};

// Step one: what the command line says, checked only for its shape (known flags, values
// present). Which flag suits which command, conflicts and limits are step two's.
struct ParsedArgs {
    Command command = Command::None;
    bool help = false;
    bool version = false;
    std::vector<std::pair<Flag, std::string>> flags; // in the order given, with values
    std::vector<std::string> operands;               // names or the folder, as raw bytes
};

ParsedArgs parseArguments(int argc, const char* const* argv);

enum class AlphabetSource { Default, File, BuiltIn };

struct ConversionOptions {
    std::optional<Direction> direction; // empty: guessed from the list
    CaseMode caseMode = CaseMode::Upper;
    bool th = false;
    bool ks = false;
    bool ps = false;
    std::u16string find;
    std::u16string replace;
    AlphabetSource alphabetSource = AlphabetSource::Default;
    std::filesystem::path alphabetFile;
    bool spellGreek = false; // the Greek words spelled right after the table
    // ELOT 743's Latin letters instead of the table's (Hellas2Latin, built-in table only)
    bool readableLatin = false;
    bool repairGreek = false; // garbled Greek names repaired instead of the table
};

// Step two: a complete, consistent request.
struct Invocation {
    Command command = Command::None;
    ConversionOptions conversion;
    std::vector<std::string> names; // convert: empty means read standard input
    std::filesystem::path folder;   // list, rename
    std::string filter = "*.mp3";
    bool recursive = false;
    bool paths = false;
    bool null = false; // NUL-ended records instead of lines (convert: also its input)
    bool dryRun = false;
    bool json = false;     // list, rename: one JSON document on standard output
    bool quiet = false;    // rename: nothing on standard output, failures on standard error
    bool verbose = false;  // rename: each pair printed as it is renamed
    bool listRuns = false; // undo --list
    std::string runId;     // undo: the run to undo; empty for the last rename
};

// The extra strings hold at most this many characters, as the window's boxes do.
inline constexpr std::size_t kExtraStringMaxLength = 20;

Invocation validateArguments(const ParsedArgs& args);

std::string usageText();
std::string versionText();

} // namespace l2h::cli
