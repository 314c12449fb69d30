/*
 * Measures three stages of an EnhancedVBO over 10000 or 200000 quads with 1 or 32 textures:
 * filling it on the processor, finalize, and draw. Filling needs no window. Finalize and draw skip
 * without one, and they call glFinish so the queued GL work falls inside the timed span. Items
 * processed are iterations times quads, which gives a quad rate.
 */
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "BenchWindow.h"
#include "DeviceManager.h"
#include "VBO.h"

namespace {

// N unit quads spread over a 64-wide grid, texture ids 1 to T in turn.
void fill(EnhancedVBO& vbo, int quads, int textures) {
    const Float2 texCoords[4] = {Float2(0, 0), Float2(1, 0), Float2(1, 1), Float2(0, 1)};
    for (int i = 0; i < quads; i++) {
        // Quad i sits at column i%64 and row i/64: i=130 gives x=2, z=2, and 200000 quads take
        // 3125 rows.
        const float x = static_cast<float>(i % 64);
        const float z = static_cast<float>(i / 64);
        const Float3 corners[4] = {Float3(x, 0, z), Float3(x + 1, 0, z), Float3(x + 1, 0, z + 1),
                                   Float3(x, 0, z + 1)};
        // Texture ids cycle from 1 to textures: with 32 textures, quad 33 gets id 2.
        vbo.addQuad(corners, texCoords, 1 + i % textures);
    }
}

void quadsAndTextures(benchmark::internal::Benchmark* benchmark) {
    for (const int quads : {10000, 200000}) {
        for (const int textures : {1, 32}) {
            benchmark->Args({quads, textures});
        }
    }
}

void BM_EnhancedVBOFill(benchmark::State& state) {
    const int quads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The VBO is built inside the loop, so construction and destruction are timed along with
        // the fill.
        EnhancedVBO vbo;
        fill(vbo, quads, static_cast<int>(state.range(1)));
        benchmark::DoNotOptimize(vbo.getVBOs().data());
    }
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_EnhancedVBOFill)->Apply(quadsAndTextures)->Unit(benchmark::kMillisecond);

void BM_EnhancedVBOFinalize(benchmark::State& state) {
    if (!openBenchWindow()) {
        state.SkipWithError("no X display");
        return;
    }
    const int quads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Building and filling run while timing is paused, so only finalize and glFinish are
        // timed.
        std::unique_ptr<EnhancedVBO> vbo = std::make_unique<EnhancedVBO>();
        fill(*vbo, quads, static_cast<int>(state.range(1)));
        state.ResumeTiming();
        vbo->finalize();
        glFinish();
        state.PauseTiming();
        vbo.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_EnhancedVBOFinalize)->Apply(quadsAndTextures)->Unit(benchmark::kMillisecond);

// Submission and software rasterisation of every quad, seen edge-on so that
// few pixels are filled: mostly the per-buffer cost.
void BM_EnhancedVBODraw(benchmark::State& state) {
    if (!openBenchWindow()) {
        state.SkipWithError("no X display");
        return;
    }
    const int quads = static_cast<int>(state.range(0));
    // The VBO is filled and finalized once before the loop, so iterations time only draw.
    EnhancedVBO vbo;
    fill(vbo, quads, static_cast<int>(state.range(1)));
    vbo.finalize();
    for (auto _ : state) {
        vbo.draw();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_EnhancedVBODraw)->Apply(quadsAndTextures)->Unit(benchmark::kMillisecond);

} // namespace
