// Throughput of the digest used for content identity of originals and caches.
#include "runtime/Sha256.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_Sha256(benchmark::State& state) {
    std::string data(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(shrinkwell::sha256(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(1 << 20)->Arg(16 << 20);

BENCHMARK_MAIN();
