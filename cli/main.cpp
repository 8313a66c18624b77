// l2h: parse the flags, validate them, run the command, report.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"

#include "core/alphabet/codepage.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <exception>
#include <string>
#include <unistd.h>

namespace {

// Messages may hold names: always escaped, so none can steer a terminal or break the line.
void printError(const std::string& message) {
    l2h::cli::Output err(STDERR_FILENO);
    err.write("l2h: " + l2h::cli::escapedForTerminal(message) + "\n");
}

int run(int argc, const char* const* argv, l2h::cli::Output& out) {
    using namespace l2h::cli;
    const ParsedArgs parsed = parseArguments(argc, argv);
    if (parsed.help || parsed.version) {
        out.write(parsed.help ? usageText() : versionText());
        if (!out.flush()) {
            printError("cannot write output: " + l2h::errnoDescription(out.error()));
            return kExitOutput;
        }
        return kExitOk;
    }
    const Invocation invocation = validateArguments(parsed);
    Outcome outcome;
    switch (invocation.command) {
    case Command::Convert:
        outcome = runConvert(invocation, out);
        break;
    case Command::List:
        outcome = runList(invocation, out);
        break;
    case Command::Rename:
        outcome = runRename(invocation, out);
        break;
    case Command::Undo:
        outcome = runUndo(invocation, out);
        break;
    case Command::None:
        break;
    }
    // Output that did not all go out outranks every other outcome: a script reading it must
    // not take a part for the whole. What else happened is still said.
    const bool written = out.flush();
    if (!written) {
        printError("cannot write output: " + l2h::errnoDescription(out.error()));
    }
    if (!outcome.message.empty()) {
        printError(outcome.message);
    }
    return written ? outcome.exitCode : kExitOutput;
}

} // namespace

int main(int argc, char** argv) {
    // A listing holds one descriptor per folder until the rename.
    l2h::raiseOpenFileLimit();
    l2h::cli::Output out(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
    try {
        return run(argc, argv, out);
    } catch (const l2h::cli::UsageError& error) {
        out.flush();
        printError(error.what());
        return l2h::cli::kExitUsage;
    } catch (const l2h::FileError& error) {
        // A journal that cannot be read, for one: the file it concerns comes first.
        out.flush();
        const std::string path = l2h::toUtf8(l2h::pathToText(error.path()));
        printError(path.empty() ? error.description() : path + ": " + error.description());
        return l2h::cli::kExitUsage;
    } catch (const std::exception& error) {
        out.flush();
        printError(error.what());
        return l2h::cli::kExitUsage;
    } catch (...) {
        out.flush();
        printError("unexpected failure");
        return l2h::cli::kExitUsage;
    }
}
