/*
 * Times the MD5 of a text of 'k' characters, 64 bytes and 64 KiB long, and reports bytes per
 * second.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Cryptography.h"

namespace {

void BM_Md5(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'k');
    for (auto _ : state) {
        // The digest is released with delete[] in every iteration.
        const std::unique_ptr<char[]> digest(Cryptography::md5(text.c_str()));
        benchmark::DoNotOptimize(digest.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 16);

} // namespace
