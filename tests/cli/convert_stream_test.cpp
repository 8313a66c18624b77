// l2h convert reads standard input a block of lines at a time; names given as arguments are
// converted as one list. Both must print the same for the same lines, whatever the options,
// over inputs of many blocks (lines of every kind, Windows-1253 ones included), and when a
// search holds a line break, which makes l2h read the whole list first.
#include "tests/cli/run_l2h.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using l2h::test::runL2h;

l2h::test::RunOptions withInput(std::string input) {
    l2h::test::RunOptions options;
    options.input = std::move(input);
    return options;
}

// Lines as l2h takes them from its arguments too: no LF, and no CR at the end.
std::vector<std::string> randomLines(std::mt19937& rng, std::size_t bytes) {
    const std::vector<std::string> words = {
        "kalimera",
        "nikos",
        "papas",
        "theos",
        "ksi",
        "psari",
        "s",
        "S",
        " ",
        "-",
        ".",
        "!",
        ",",
        "01",
        "a\rb",
        "\xCE\x98\xCE\x95\xCE\x9F\xCE\xA3",
        "\xCE\xBE\xCE\xAD\xCE\xBD\xCE\xBF\xCF\x82",
        "\xCF\x82",
        "\xF0\x9F\x98\x80",
        "\xE1\xE2\xE3", // Windows-1253 Greek: its line is not UTF-8
        "\xCE"};        // half a character
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> count(0, 6);
    std::vector<std::string> lines;
    std::size_t total = 0;
    while (total < bytes) {
        std::string line;
        for (int n = count(rng); n > 0; --n) {
            line += words[pick(rng)];
        }
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        total += line.size() + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

// A user table file (lng.dat: 42 entries of two strings, each a 16-bit little-endian byte
// count and its bytes), entry i+1 holding pairs[i] and the 42nd entry "XX" -> "".
std::string alphabetFile(const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    std::string bytes;
    auto add = [&bytes](std::string_view text) {
        bytes += static_cast<char>(text.size() & 0xFF);
        bytes += static_cast<char>(text.size() >> 8);
        bytes += text;
    };
    for (std::size_t entry = 0; entry < 42; ++entry) {
        add(entry < pairs.size() ? pairs[entry].first : entry == 41 ? "XX" : "");
        add(entry < pairs.size() ? pairs[entry].second : "");
    }
    return bytes;
}

TEST(ConvertStream, StandardInputInBlocksPrintsWhatTheWholeListDoes) {
    std::mt19937 rng(1253);
    l2h::test::TempDir dir;
    int files = 0;
    // A user table with `found` -> `replace` in slot 1 and "k" -> "x" in slot 2.
    auto alphabet = [&](std::string_view found, std::string_view replace) {
        const std::string path = (dir.path() / ("lng" + std::to_string(++files) + ".dat")).string();
        std::ofstream(path, std::ios::binary) << alphabetFile({{found, replace}, {"k", "x"}});
        return path;
    };
    // About six blocks of standard input, in arguments well below the system's limit.
    const std::vector<std::string> lines = randomLines(rng, 400000);
    const std::vector<std::vector<std::string>> optionSets = {
        {"--builtin"},
        {"--builtin", "--forward"},
        {"--builtin", "--reverse", "--lower"},
        {"--builtin", "--forward", "--capitalize", "--th", "--ks", "--ps"},
        {"--builtin", "--reverse", "--capitalize", "--th", "--ks"},
        {"--builtin", "--forward", "--lower", "--find=s", "--replace=ks"},
        // a user table whose search ends in CR LF, kept by its insert: still in blocks
        {"--alphabet", alphabet("s\r\n", "z\r\n"), "--lower"},
        {"--alphabet", alphabet("s\r\n", "z\r\n"), "--reverse", "--lower"},
        // a search across a line end: the whole list at once
        {"--alphabet", alphabet("s\r\nk", "Z"), "--forward", "--capitalize"},
        {"--alphabet", alphabet("\n", "-"), "--forward"},
    };
    for (const bool crlf : {false, true}) {
        std::string input;
        for (const std::string& line : lines) {
            input += line + (crlf ? "\r\n" : "\n");
        }
        for (const auto& options : optionSets) {
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), options.begin(), options.end());
            std::string shown;
            for (const std::string& option : options) {
                shown += option + " ";
            }
            SCOPED_TRACE(shown + (crlf ? "(CR LF)" : "(LF)"));
            const auto streamed = runL2h(args, withInput(input));
            args.push_back("--");
            args.insert(args.end(), lines.begin(), lines.end());
            const auto whole = runL2h(args);
            ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
            ASSERT_EQ(whole.exitCode, 0) << whole.err;
            EXPECT_TRUE(streamed.out == whole.out); // megabytes: no diff printed
            EXPECT_EQ(streamed.out.size(), whole.out.size());
        }
    }
}

TEST(ConvertStream, ManyMoreBlocksThanThreadsComeOutWholeAndInOrder) {
    // Numbered lines, so that a block written twice, lost or out of its place shows; some
    // not UTF-8, one without its LF at the end. About fifty blocks: the threads' slots are
    // used many times over.
    std::mt19937 rng(1821);
    std::string input;
    int number = 0;
    for (const std::string& line : randomLines(rng, 3'000'000)) {
        input += std::to_string(++number) + " " + line + "\n";
    }
    input += "teleftaia";
    l2h::test::TempDir dir;
    // The same table twice, the second with a search across a line end that never matches:
    // that one is converted as a whole list, in one piece.
    auto alphabet = [&](const std::string& name, bool acrossLines) {
        const std::string path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary)
            << (acrossLines ? alphabetFile({{"k", "\xCE\xBA"}, {"\r\nQQQ\r\n", "Z"}})
                            : alphabetFile({{"k", "\xCE\xBA"}}));
        return path;
    };
    const std::string inBlocks = alphabet("blocks.dat", false);
    const std::string whole = alphabet("whole.dat", true);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--forward", "--lower"}, {"--forward", "--capitalize"}}) {
        std::vector<std::string> args = {"convert", "--alphabet", inBlocks};
        args.insert(args.end(), options.begin(), options.end());
        const auto streamed = runL2h(args, withInput(input));
        args[2] = whole;
        const auto reference = runL2h(args, withInput(input));
        ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        EXPECT_EQ(std::count(streamed.out.begin(), streamed.out.end(), '\n'), number + 1);
        EXPECT_TRUE(streamed.out == reference.out); // megabytes: no diff printed
        // The lines that are not UTF-8 are named alike, however they were read.
        EXPECT_TRUE(streamed.err.starts_with("l2h: lines ")) << streamed.err;
        EXPECT_EQ(streamed.err, reference.err);
    }
}

TEST(ConvertStream, LinesThatAreNotUtf8AreNamedByNumberAcrossBlocks) {
    // Some twenty blocks, the Windows-1253 lines far apart so that they fall in different
    // blocks, read by different threads, the last one at the very end without its LF.
    constexpr int kLines = 120000;
    const std::vector<int> legacy = {2, 17, 40000, 40001, 99999, 110000, kLines};
    std::string input;
    std::string expected;
    for (int line = 1; line <= kLines; ++line) {
        const bool old = std::find(legacy.begin(), legacy.end(), line) != legacy.end();
        input += old ? "\xEA\xE1\xEB\xE7" : "kali";
        input += std::to_string(line);
        expected += old ? "kalh" : "kali"; // καλη, back in Latin letters
        expected += std::to_string(line) + "\n";
        if (line < kLines) {
            input += line % 2 == 0 ? "\r\n" : "\n";
        }
    }
    const std::string warning = "l2h: lines 2, 17, 40000, 40001, 99999 and 2 more of standard "
                                "input are not UTF-8: read as Windows-1253\n";
    l2h::test::TempDir dir;
    const std::string whole = (dir.path() / "whole.dat").string();
    std::ofstream(whole, std::ios::binary) << alphabetFile({{"\r\nQQQ\r\n", "Z"}});
    const struct {
        const char* how;
        std::vector<std::string> args;
        bool terminal;
    } cases[] = {
        {"in blocks, in threads", {"convert", "--builtin", "--reverse", "--lower"}, false},
        // Escaped for a terminal, a block after the other on one thread.
        {"in blocks, to a terminal", {"convert", "--builtin", "--reverse", "--lower"}, true},
        {"the whole list at once", {"convert", "--alphabet", whole, "--forward", "--lower"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        l2h::test::RunOptions options = withInput(input);
        options.stdoutTerminal = c.terminal;
        const auto result = runL2h(c.args, options);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, warning);
        if (c.args[1] == "--builtin") {
            EXPECT_TRUE(result.out == expected); // megabytes: no diff printed
        }
    }
    // Every line UTF-8: not a word.
    const auto clean = runL2h({"convert", "--builtin", "--reverse"}, withInput("kali\nmera\n"));
    EXPECT_EQ(clean.err, "");
}

TEST(ConvertStream, TheDirectionIsGuessedFromTheFourthCharacterOfTheWholeList) {
    // Short lines: the fourth character is on the second line; then a long Latin tail.
    std::string tail;
    for (int i = 0; i < 20000; ++i) {
        tail += "kalimera nikos\n";
    }
    const auto reverse =
        runL2h({"convert", "--builtin"}, withInput("a\n\xCE\xB1\xCE\xB2\n" + tail));
    const auto forward = runL2h({"convert", "--builtin"}, withInput("a\nbc\n" + tail));
    ASSERT_EQ(reverse.exitCode, 0) << reverse.err;
    ASSERT_EQ(forward.exitCode, 0) << forward.err;
    // Greek to Latin, the Latin left as it is; Latin to Greek.
    const std::string reversed = "A\nAB\nKALIMERA NIKOS\n";
    const std::string forwarded = "\xCE\x91\n\xCE\x92\xCE\x93\n\xCE\x9A\xCE\x91\xCE\x9B";
    EXPECT_EQ(reverse.out.substr(0, reversed.size()), reversed);
    EXPECT_EQ(forward.out.substr(0, forwarded.size()), forwarded);
}

} // namespace
