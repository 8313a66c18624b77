// The four l2h commands: each drives the core's stages in the window's order and hands
// what they produced to the writer. They read their input, never the flags.
#pragma once

#include "cli/options.h"
#include "cli/output.h"

#include <string>
#include <string_view>

namespace l2h::cli {

struct Outcome {
    int exitCode = kExitOk;
    std::string message; // one line for standard error, without "l2h: "; empty for none
};

// Loads the alphabet the options name, turns the direction (given or guessed from `names`)
// as the window's direction button does, applies the other options and converts `names`.
// Throws UsageError for an unreadable alphabet or a digraph flag with a user alphabet.
std::u16string convertList(const ConversionOptions& options, std::u16string_view names);

Outcome runConvert(const Invocation& invocation, Output& out);
Outcome runList(const Invocation& invocation, Output& out);
Outcome runRename(const Invocation& invocation, Output& out);
Outcome runUndo(const Invocation& invocation, Output& out);

} // namespace l2h::cli
