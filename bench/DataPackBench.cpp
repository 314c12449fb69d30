/*
 * Times DataPack on pack files written here, from 10 to 10000 entries: first only opening a pack,
 * then looking up and reading one entry. Complexity() fits the times against the entry count.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DataPack.h"

namespace {

// A pack of count small entries named "images/file<i>.png", written once per size.
std::string packOf(int count) {
    // The process id and the count in the name keep parallel runs and different sizes from sharing
    // one file.
    const std::string path = "/tmp/korvel-bench-" + std::to_string(getpid()) + "-" + std::to_string(count) + ".pack";
    FILE* const out = std::fopen(path.c_str(), "wb");
    const std::string bytes(100, 'x');
    for (int i = 0; i < count; i++) {
        const std::string name = "images/file" + std::to_string(i) + ".png";
        const unsigned long size = bytes.size();
        // Each entry is its name with the ending zero, then the size in sizeof(unsigned long)
        // native bytes, then the data. For example, "images/file7.png" takes 17 bytes before the
        // size.
        std::fwrite(name.c_str(), 1, name.size() + 1, out);
        std::fwrite(&size, sizeof size, 1, out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
    std::fclose(out);
    return path;
}

void BM_DataPackOpen(benchmark::State& state) {
    const std::string path = packOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DataPack pack(path.c_str(), false);
        benchmark::DoNotOptimize(&pack);
    }
    state.SetComplexityN(state.range(0));
    std::remove(path.c_str());
}
// A multiplier of 10 gives the counts 10, 100, 1000 and 10000.
BENCHMARK(BM_DataPackOpen)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

void BM_DataPackLookupAndRead(benchmark::State& state) {
    const std::string path = packOf(static_cast<int>(state.range(0)));
    DataPack pack(path.c_str(), false);
    // The middle entry: with 1000 entries, this is images/file500.png.
    const std::string name = "images/file" + std::to_string(state.range(0) / 2) + ".png";
    char buffer[100];
    for (auto _ : state) {
        unsigned long size = 0;
        // The lookup sets size, and fread then reads that many bytes from the stream it returns.
        FILE* const stream = pack.getFileDescriptor(name.c_str(), size, false);
        benchmark::DoNotOptimize(std::fread(buffer, 1, size, stream));
    }
    state.SetComplexityN(state.range(0));
    std::remove(path.c_str());
}
BENCHMARK(BM_DataPackLookupAndRead)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

} // namespace
