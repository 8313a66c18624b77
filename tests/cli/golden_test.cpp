// Golden cases of l2h: each golden/<case>.args (one argument per line) with an optional
// <case>.stdin is run and its output compared with <case>.stdout, <case>.exit and, where
// present, <case>.stderr. Without a .stderr file a success must print nothing on standard
// error and a failure exactly one "l2h: ..." line.
//
// L2H_UPDATE_GOLDEN=1 rewrites the expected files from what l2h prints now; read the diff
// before committing it.
#include "tests/cli/run_l2h.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using l2h::test::runL2h;

const fs::path kGoldenDir = L2H_GOLDEN_DIR;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> argumentsOf(const std::string& text) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return args;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGoldenDir)) {
        if (entry.path().extension() == ".args") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool updating() {
    const char* value = std::getenv("L2H_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

class GoldenCase : public testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, MatchesExpectedOutput) {
    const fs::path base = kGoldenDir / GetParam();
    const auto withExt = [&](const char* ext) { return fs::path(base.string() + ext); };

    // An empty configuration folder: no user alphabet reaches these cases.
    l2h::test::TempDir config;
    l2h::test::RunOptions options;
    options.env = {"XDG_CONFIG_HOME=" + config.path().string(), "HOME=" + config.path().string()};
    if (fs::exists(withExt(".stdin"))) {
        options.input = readFile(withExt(".stdin"));
    }
    const auto result = runL2h(argumentsOf(readFile(withExt(".args"))), options);

    if (updating()) {
        writeFile(withExt(".stdout"), result.out);
        writeFile(withExt(".exit"), std::to_string(result.exitCode) + "\n");
        if (result.err.empty()) {
            fs::remove(withExt(".stderr"));
        } else {
            writeFile(withExt(".stderr"), result.err);
        }
        GTEST_SKIP() << "golden files rewritten";
    }

    EXPECT_EQ(result.out, readFile(withExt(".stdout")));
    EXPECT_EQ(std::to_string(result.exitCode) + "\n", readFile(withExt(".exit")));
    if (fs::exists(withExt(".stderr"))) {
        EXPECT_EQ(result.err, readFile(withExt(".stderr")));
    } else if (result.exitCode == 0) {
        EXPECT_EQ(result.err, "");
    }
    if (result.exitCode != 0) {
        EXPECT_TRUE(result.err.starts_with("l2h: ")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, GoldenCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

} // namespace
