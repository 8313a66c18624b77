// convertNames over a generated list of 100,000 names like "01 kalimera mou - agapi" (the
// file name less its extension), about a third of them in Greek letters, with the built-in
// table. Throughput is in UTF-16 bytes of the source list. The sequential reference engine
// of the tests runs on the same list for the ratio. BM_ToUtf8 measures the UTF-8 encoder
// that writes the converted names out.
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/convert/option_model.h"
#include "tests/core/convert/reference_convert.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using l2h::CaseMode;
using l2h::Direction;

const std::vector<std::u16string> kLatinWords = {
    u"kalimera", u"mou",    u"agapi",   u"s'agapo", u"nikos",   u"papas",  u"theos",
    u"thalassa", u"ksenos", u"psyxi",   u"erotas",  u"zoi",     u"kardia", u"nyxta",
    u"ta",       u"matia",  u"sou",     u"Giorgos", u"Dalaras", u"Live",   u"remix",
    u"ELLADA",   u"fos",    u"ouranos", u"pame"};
const std::vector<std::u16string> kGreekWords = {
    u"καλημέρα", u"μου",    u"αγάπη", u"θάλασσα", u"ξένος", u"ψυχή",    u"έρωτας",
    u"ζωή",      u"καρδιά", u"νύχτα", u"τα",      u"μάτια", u"σου",     u"Γιώργος",
    u"Νταλάρας", u"ΕΛΛΑΔΑ", u"φως",   u"ουρανός", u"πάμε",  u"Σωκράτης"};

std::u16string makeNames(std::size_t count) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> greek(0, 2);
    std::uniform_int_distribution<int> words(1, 4);
    std::uniform_int_distribution<int> track(1, 30);
    std::u16string list;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& vocabulary = greek(rng) == 0 ? kGreekWords : kLatinWords;
        std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
        const int t = track(rng);
        list += static_cast<char16_t>(u'0' + t / 10);
        list += static_cast<char16_t>(u'0' + t % 10);
        const int n = words(rng);
        for (int w = 0; w < n; ++w) {
            list += w == n / 2 && n > 1 ? u" - " : u" ";
            list += vocabulary[pick(rng)];
        }
        list += u"\r\n";
    }
    return list;
}

const std::u16string& names() {
    static const std::u16string list = makeNames(100000);
    return list;
}

void setUp(l2h::OptionModel& model, const benchmark::State& state) {
    model.changeDirection(static_cast<Direction>(state.range(0)));
    model.setCaseMode(static_cast<CaseMode>(state.range(1)));
    for (int slot = 6; slot <= 8; ++slot) {
        model.setDigraph(slot, state.range(2) != 0);
    }
}

void BM_ConvertNames(benchmark::State& state) {
    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);
    l2h::OptionModel model(table);
    setUp(model, state);
    const std::u16string& list = names();
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.convert(list));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(list.size() * sizeof(char16_t)));
}

void BM_Reference(benchmark::State& state) {
    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);
    l2h::OptionModel model(table);
    setUp(model, state);
    const std::u16string& list = names();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            l2h::test::referenceConvert(list, table, model.direction(), model.caseMode()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(list.size() * sizeof(char16_t)));
}

// Every direction x case x digraphs combination; arguments: direction (0, 1), case mode
// (1 upper, 2 lower, 3 proper), digraphs ticked.
void allCombinations(benchmark::internal::Benchmark* b) {
    b->ArgNames({"dir", "case", "digraphs"});
    for (const int direction : {0, 1}) {
        for (const int mode : {1, 2, 3}) {
            for (const int digraphs : {0, 1}) {
                b->Args({direction, mode, digraphs});
            }
        }
    }
}

BENCHMARK(BM_ConvertNames)->Apply(allCombinations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)
    ->ArgNames({"dir", "case", "digraphs"})
    ->Args({0, 1, 0})
    ->Args({1, 2, 0})
    ->Unit(benchmark::kMillisecond);

// The converted list written out as UTF-8, as l2h does for every new name. Throughput is in
// UTF-16 bytes of the text.
void BM_ToUtf8(benchmark::State& state) {
    l2h::AlphabetTable table;
    l2h::loadDefaultAlphabet(table);
    const std::u16string text =
        state.range(0) == 0
            ? names()
            : l2h::convertNames(names(), table, Direction::Forward, CaseMode::Proper);
    for (auto _ : state) {
        benchmark::DoNotOptimize(l2h::toUtf8(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
}
// 0: the generated list (two thirds Latin); 1: the same list in Greek letters.
BENCHMARK(BM_ToUtf8)->ArgName("greek")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const std::string buildType = L2H_BENCH_BUILD_TYPE;
    benchmark::AddCustomContext("build_type", buildType.empty() ? "(none)" : buildType);
    if (buildType != "Release") {
        std::cerr << "warning: bench_engine was built as \"" << buildType
                  << "\", not Release; the figures below do not show the engine's speed\n";
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
