#pragma once

#include <QtGlobal>

#include <benchmark/benchmark.h>

// The URL of link 1 in the long-text runs.
constexpr qsizetype LongUrlLength = 50 * 1000 * 1000;

// The sizes every benchmark of the lists and the link file runs at: 1,000,
// 100,000 and 1,000,000 links, and a 50 MB URL as link 1 of 1,000.
inline void sizeArguments(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"links", "long_url"});
    for (const int links : {1000, 100000, 1000000})
        benchmark->Args({links, 0});
    benchmark->Args({1000, LongUrlLength});
    benchmark->Unit(benchmark::kMillisecond);
}
