// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Speed of the throw and of the integer text conversion, and the share of
// coins the machine pays back over a long run.
#include "IntText.h"
#include "Random.h"
#include "Rules.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

void BM_Spin(benchmark::State& state) {
    RandSeed = 1;
    Coins = 50;
    Takings = 0;
    Spread = 20;
    for (auto _ : state) {
        SpinResult r = Spin();
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(ShownNumber);
    }
}
BENCHMARK(BM_Spin);

void BM_StrToInt(benchmark::State& state, const char* text) {
    for (auto _ : state) {
        const char* volatile p = text;
        benchmark::DoNotOptimize(StrToInt(p));
    }
}
BENCHMARK_CAPTURE(BM_StrToInt, short, "100");
BENCHMARK_CAPTURE(BM_StrToInt, hex, " $14");
BENCHMARK_CAPTURE(BM_StrToInt, min, "-2147483648");

// Return to player over 100 million throws from spread 20 and a fixed seed.
// Takings count coins in minus coins out, so paid out = played - takings.
void ReportPayback() {
    constexpr std::int64_t throws = 100'000'000;
    RandSeed = 20261222;
    Coins = 50;
    Takings = 0;
    Spread = 20;
    std::int64_t paid = 0;
    for (std::int64_t i = 0; i < throws; ++i) {
        const std::int32_t before = Coins;
        Spin();
        paid += static_cast<std::int64_t>(Coins) - before + 1;
    }
    std::printf("payback over %lld throws from spread 20 (seed 20261222): %.4f coins per coin "
                "played; final spread %d\n",
                static_cast<long long>(throws), static_cast<double>(paid) / throws, Spread);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ReportPayback();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
