// l2h run as a child by the reliability tests, with a journal folder of the test's own, and
// under strace with faults injected at exact system calls when asked.
#pragma once

#include "tests/cli/run_l2h.h"
#include "tests/support/fat_image.h"

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace l2h::test {

inline constexpr const char* kStrace = "/usr/bin/strace";

inline bool haveStrace() {
    return ::access(kStrace, X_OK) == 0;
}

// A test that needs strace fails where CI runs it (as root, or CI set), else skips loudly.
#define REQUIRE_STRACE()                                                                           \
    do {                                                                                           \
        if (!::l2h::test::haveStrace()) {                                                          \
            ::l2h::test::failOrSkipUnmounted("strace is not installed (Debian package strace)");   \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// l2h with `args`, its journal under `stateHome`; under strace with `strace` (strace's own
// arguments) when given, strace's trace going to `trace`.
inline RunResult runL2hIn(const std::filesystem::path& stateHome,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& strace = {},
                          const std::string& trace = "/dev/null") {
    RunOptions options;
    options.env = {"XDG_STATE_HOME=" + stateHome.string(), "LC_ALL=C.UTF-8"};
    if (strace.empty()) {
        return runL2h(args, options);
    }
    options.program = kStrace;
    std::vector<std::string> all{"-f", "-qq", "-o", trace};
    all.insert(all.end(), strace.begin(), strace.end());
    all.push_back(L2H_CLI_PATH);
    all.insert(all.end(), args.begin(), args.end());
    return runL2h(all, options);
}

} // namespace l2h::test
