// Runs the built l2h as a child process: arguments, standard input and extra environment in;
// exit code, standard output and standard error out.
#pragma once

#include <string>
#include <vector>

namespace l2h::test {

struct RunResult {
    int exitCode = -1; // 128 + signal number when the child was killed
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;
    std::vector<std::string> env; // "NAME=value", added to (or replacing in) the environment
    std::string program = L2H_CLI_PATH;
    // Standard output or error on a pseudo-terminal of its own (raw mode, so its bytes come
    // back unchanged) instead of a pipe.
    bool stdoutTerminal = false;
    bool stderrTerminal = false;
};

RunResult runL2h(const std::vector<std::string>& args, const RunOptions& options = {});

} // namespace l2h::test
