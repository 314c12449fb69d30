#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "BenchWorld.h"
#include "GLManager.h"
#include "HillsBenchWorld.h"
#include "ThreadClock.h"
#include "IndexedWorld.h"
#include "Scene3D.h"

namespace {

typedef ThreadClock Clock;

// The reference: the file's bytes into memory (not zeroed first) with one read.
double bufferedReadSeconds(const std::string& path) {
    const Clock::time_point start = Clock::now();
    const size_t size = std::filesystem::file_size(path);
    const std::unique_ptr<char[]> bytes(new char[size]);
    FILE* const file = std::fopen(path.c_str(), "rb");
    const size_t read = std::fread(bytes.get(), 1, size, file);
    std::fclose(file);
    benchmark::DoNotOptimize(read);
    return secondsSince(start);
}

// Loading the hills world file into an empty world, against a buffered read
// of the same file's bytes; the best of several runs of each, since page
// faults on a shared machine make single runs vary widely. Both are measured
// in the same iterations, after the same clearing, taking turns at going
// first: five reads in a row would each find what the one before left in the
// caches, which no load gets.
void BM_WorldLoad(benchmark::State& state) {
    IndexedWorld* const world = hillsReadyWorld();
    if (world == nullptr) {
        state.SkipWithError("needs a display and a fresh process with cube edge 1, regions of 32 cubes");
        return;
    }
    const std::string& path = hillsWorldFile();
    double loadSeconds = 1e9;
    double readSeconds = 1e9;
    bool readFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        const MutedOutput muted;
        world->clearAndLoadWorldFromFile(emptyWorldFile());
        state.ResumeTiming();
        if (readFirst) {
            readSeconds = std::min(readSeconds, bufferedReadSeconds(path));
        }
        const Clock::time_point start = Clock::now();
        world->clearAndLoadWorldFromFile(path);
        loadSeconds = std::min(loadSeconds, secondsSince(start));
        if (!readFirst) {
            readSeconds = std::min(readSeconds, bufferedReadSeconds(path));
        }
        readFirst = !readFirst;
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    state.counters["load_ms"] = 1e3 * loadSeconds;
    state.counters["buffered_read_ms"] = 1e3 * readSeconds;
    state.counters["ratio_to_read"] = loadSeconds / readSeconds;
    leaveHillsWorld();
}
BENCHMARK(BM_WorldLoad)->Iterations(10)->Unit(benchmark::kMillisecond);

// Frames over the hills, camera at the middle, view distance 6 regions,
// until a frame loads nothing more; then the resident memory of the process.
// Rasterisation is cut to one pixel: it is not measured here. Run it in a
// process of its own (--benchmark_filter=ResidentMemory), since memory that
// other benchmarks freed may still count.
void BM_ResidentMemoryAtView6(benchmark::State& state) {
    IndexedWorld* const world = hillsReadyWorld();
    if (world == nullptr) {
        state.SkipWithError("needs a display and a fresh process with cube edge 1, regions of 32 cubes");
        return;
    }
    const std::string& path = hillsWorldFile();
    const double before = residentMegabytes();
    const float distance = 6.f * world->getSizeOneRegion();
    int frames = 0;
    for (auto _ : state) {
        std::ostringstream printed;
        std::streambuf* const standardOutput = std::cout.rdbuf(printed.rdbuf());
        world->clearAndLoadWorldFromFile(path);
        GLManager::getScene3D()->camera.setPosition(Float3(0.5f, 56.f, 0.5f));
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        for (frames = 1; frames < 1000; frames++) {
            printed.str("");
            world->manage();
            world->draw(distance, false, false);
            if (printed.str().empty()) {
                break;
            }
        }
        glDisable(GL_SCISSOR_TEST);
        std::cout.rdbuf(standardOutput);
    }
    state.counters["frames"] = frames;
    state.counters["before_world_MB"] = before;
    state.counters["resident_MB"] = residentMegabytes();
    leaveHillsWorld();
}
BENCHMARK(BM_ResidentMemoryAtView6)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
