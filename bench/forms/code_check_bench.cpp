// The code editors' duplicate report and optimiser on a full table of 256 codes of 16 digits,
// each beside a baseline in the same run: every pair of codes compared digit by digit once.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "utility/forms/CodeOptimum.h"

namespace {

constexpr int kRows = 256;
constexpr int kDigits = 16;

// One code with some of its digits replaced by ".": every pair of them overlaps.
std::vector<std::string> OverlappingCodes() {
    std::mt19937 rng(1);
    std::vector<std::string> codes(kRows, "0123456789ABCDEF");
    for (auto& code : codes)
        for (char& ch : code)
            if (rng() % 4 == 0) ch = '.';
    return codes;
}

std::vector<std::string> DistinctCodes() {
    std::mt19937 rng(2);
    const char digits[] = "0123456789ABCDEF";
    std::set<std::string> seen;
    std::vector<std::string> codes;
    while (codes.size() < kRows) {
        std::string code(kDigits, '0');
        for (char& ch : code) ch = digits[rng() % 16];
        if (seen.insert(code).second) codes.push_back(code);
    }
    return codes;
}

// How many digits of each pair disagree, over every pair once.
long CompareEveryPair(const std::vector<std::string>& codes) {
    long differing = 0;
    for (std::size_t a = 0; a < codes.size(); ++a)
        for (std::size_t b = 0; b < a; ++b) {
            const std::string& x = codes[a];
            const std::string& y = codes[b];
            for (std::size_t p = 0; p < std::min(x.size(), y.size()); ++p)
                differing += !(x[p] == y[p] || x[p] == '.' || y[p] == '.');
        }
    return differing;
}

void BM_BaselineEveryPairOverlapping(benchmark::State& state) {
    const auto codes = OverlappingCodes();
    for (auto _ : state) benchmark::DoNotOptimize(CompareEveryPair(codes));
}

void BM_FindDuplicates(benchmark::State& state) {
    const auto codes = OverlappingCodes();
    for (auto _ : state) {
        std::string report = codecheck::FindDuplicates(codes);
        benchmark::DoNotOptimize(report.data());
        if (report.size() < kRows * (kRows - 1) / 2) state.SkipWithError("pairs missing");
    }
}

void BM_BaselineEveryPairDistinct(benchmark::State& state) {
    const auto codes = DistinctCodes();
    for (auto _ : state) benchmark::DoNotOptimize(CompareEveryPair(codes));
}

void BM_OptimizeCodes(benchmark::State& state) {
    const auto codes = DistinctCodes();
    const std::vector<std::string> originals(kRows);
    for (auto _ : state) {
        codecheck::OptimizedCodes out = codecheck::OptimizeCodes(codes, originals);
        benchmark::DoNotOptimize(out.Code.data());
    }
}

BENCHMARK(BM_BaselineEveryPairOverlapping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindDuplicates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineEveryPairDistinct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OptimizeCodes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
