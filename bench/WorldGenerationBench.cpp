/*
 * Writes a heightmap and a groundmap picture, 512 pixels square, to the paths
 * Editor3DWorldGeneration reads. It then times generating a world of 64 x 64 regions from them,
 * with 0 or 250 random extra cubes per region. generationWorld sets up the window, the settings
 * and the pictures once per process. Each iteration clears the world and reseeds rand outside the
 * timing, so every run places the same random cubes. Afterwards the zone count is reported, the
 * random-cube limit is reset to 0 and the world is cleared.
 */
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "BenchWorld.h"
#include "Editor3DWorldGeneration.h"
#include "IndexedWorld.h"

namespace {

const int CUBES_PER_REGION = 32;
const int REGIONS = 64;          // 64 x 64 regions: 2048 x 2048 cubes
const int PICTURE_SIDE = 512;    // 4 cubes per pixel

// rows holds side*side*3 bytes, row by row; the result is false when the file cannot be opened or
// libpng reports an error.
bool writeRgbPng(const std::string& path, int side, const std::vector<unsigned char>& rows) {
    FILE* const file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // On an error, libpng jumps back here with a nonzero value, which leaves written false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < side; row++) {
            // Row r starts at byte r*side*3, so row 2 of 512 starts at byte 3072.
            png_write_row(png, rows.data() + size_t(row) * size_t(side) * 3);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

// Rolling hills up to about 40 cubes high, the colour bands of three cube
// pairs, and a ground that rises here and there.
bool writeLandscapePictures() {
    std::vector<unsigned char> heights;
    std::vector<unsigned char> grounds;
    for (int y = 0; y < PICTURE_SIDE; y++) {
        for (int x = 0; x < PICTURE_SIDE; x++) {
            // wave lies between 0 and 4, so level lies between 20 and 200; x=0, y=0 gives a wave
            // of 3 and a level of 155.
            const float wave = 2.f + std::sin(float(x) * 0.05f) + std::cos(float(y) * 0.03f);
            const int level = 20 + int(45.f * wave);
            // Bands change every 64 pixels; the band's own channel is 255 and the other two carry
            // level.
            const int band = (x / 64 + y / 64) % 3;
            heights.push_back(static_cast<unsigned char>(band == 0 ? 255 : level));
            heights.push_back(static_cast<unsigned char>(band == 1 ? 255 : level));
            heights.push_back(static_cast<unsigned char>(band == 2 ? 255 : level));
            // Only the red channel carries the ground, at half the level: a level of 155 gives 77.
            const unsigned char ground = static_cast<unsigned char>(level / 2);
            grounds.insert(grounds.end(), {ground, 0, 0});
        }
    }
    return writeRgbPng(Editor3DWorldGeneration::FILE_HEIGHTMAP, PICTURE_SIDE, heights) &&
           writeRgbPng(Editor3DWorldGeneration::FILE_GROUNDMAP, PICTURE_SIDE, grounds);
}

// A world of six cube types over regions of 32 cubes, and the two pictures.
IndexedWorld* generationWorld() {
    // A null result from a missing display or from failed writes is cached as well.
    static IndexedWorld* const world = []() -> IndexedWorld* {
        if (!openBenchWindow()) {
            return nullptr;
        }
        useBenchWorldSettings(CUBES_PER_REGION);
        if (!writeLandscapePictures()) {
            return nullptr;
        }
        return benchIndexedWorld();
    }();
    return world;
}

// A heightmap world of 64 x 64 regions from a 512 x 512 picture, with up to
// range(0) random extra cubes per region.
void BM_HeightmapWorld64x64(benchmark::State& state) {
    IndexedWorld* const world = generationWorld();
    if (world == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    const MutedOutput muted;
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        world->clearAll();
        std::srand(1);
        state.ResumeTiming();
        const bool generated = Editor3DWorldGeneration::generateRandomFullWorld(
            Int3(0, 0, 0), CUBES_PER_REGION, world, 0, 1, REGIONS, -1, 2, 3, 4, 5);
        benchmark::DoNotOptimize(generated);
    }
    state.counters["zones"] = zoneCount(*world);
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 0;
    world->clearAll();
}
BENCHMARK(BM_HeightmapWorld64x64)->Arg(0)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
