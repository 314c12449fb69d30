// A flight at 480 units/s in a straight line across a world of hills, with
// the demo's settings (cube edge 8, regions of 16 cubes, view distance 700,
// fast shadows, near detail, progressive loading; the table streams 1100
// units around the camera), each frame as the game
// runs it: the world's manage step, the camera moves, the world's draw step,
// glFinish. The camera moves 1/60 s of flight per frame.
//
// The hills stand in blocks of 4 x 4 cubes (the heights of the hills of the
// frame benchmark, taken at each block's corner). The world is 8 x 8 regions
// wide; KORVEL_FLIGHT_REGIONS sets another width, for example 64 for the
// whole flight (about a thousand frames):
//
//   KORVEL_FLIGHT_REGIONS=64 ../../tools/with_xvfb.sh bench/korvel_bench --benchmark_filter=BM_Flight
//
// The flight crosses the middle of the world, from where the whole view
// lies inside it to the same point before the other edge (in the 8 x 8
// world, narrower than the view, from one region inside each edge). Before
// it, the camera turns a full circle at the start.
//
// Counters: resident memory before and after the flight (start_mb, end_mb,
// growth_percent), the heap in use then (heap_start_mb, heap_end_mb), frame
// times (median_ms, p99_ms, max_ms), the regions built and released during
// the flight and the regions holding data at its start and end.

#include <GL/gl.h>
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "DeviceManager.h"
#include "Font.h"
#include "GLManager.h"
#include "HillsBenchWorld.h"
#include "HillsWorld.h"
#include "IndexedWorld.h"
#include "Scene3D.h"
#include "World.h"

namespace {

namespace fs = std::filesystem;

const BasicVector<4u, unsigned char> SKY(140, 190, 235, 255);
const BasicVector<4u, unsigned char> FOG(255, 255, 255, 255);
const int DEFAULT_REGIONS_ACROSS = 8;
const int CUBES_PER_BLOCK = 4;
const float SPEED = 480.f;
const float FRAME_SECONDS = 1.f / 60.f;
// The fog's distance, and the table's: the world adds its margin.
const float VIEW_DISTANCE = 700.f;
const float TABLE_DISTANCE = VIEW_DISTANCE + World::DISTANCE_VISION_MARGIN;
// Cubes above the ground where the camera flies, and its pitch.
const float FLIGHT_HEIGHT_CUBES = 60.f;
const float CAMERA_PITCH = -10.f;
// Frames after a teleport, standing still.
const int TELEPORT_FRAMES = 200;
// Looking along +x.
const float CAMERA_YAW = 270.f;

int regionsAcross() {
    const char* const asked = std::getenv("KORVEL_FLIGHT_REGIONS");
    const int regions = asked != nullptr ? std::atoi(asked) : DEFAULT_REGIONS_ACROSS;
    return std::max(regions, 4);
}

// Columns of blocks (block x block cubes) over regions x regions regions
// around the origin.
void addBlockHills(IndexedWorld& world, int regions, int block) {
    const bool flags[3] = {true, true, true};
    const int dirt = world.addCubeType("dirt.png", "dirt.png", "dirt.png", "dirt.png", "dirt.png", "dirt.png",
                                       flags, true);
    const int grass = world.addCubeType("grass.png", "dirt.png", "grass_side.png", "grass_side.png",
                                        "grass_side.png", "grass_side.png", flags, true);
    const int half = regions * world.getCubesSizeOneRegion() / 2;
    for (int x = -half; x < half; x += block) {
        for (int z = -half; z < half; z += block) {
            const int height = hillsworld::columnHeight(x, z);
            const Int3 far(x + block, height, z + block);
            world.addCubeZone(Int3(x, 0, z), Int3(far.x(), height - 1, far.z()), dirt);
            world.addCubeZone(Int3(x, height - 1, z), far, grass);
        }
    }
}

struct FlightWorld {
    explicit FlightWorld(int block) : block(block) {}

    const int block;
    Font font;
    std::unique_ptr<IndexedWorld> world;
    int regions = 0;
};

FlightWorld* makeFlightWorld(int block) {
    XMLSimple& config = deviceManager->getConfig();
    config.loadFile((std::string(KORVEL_SOURCE_DIR) + "/demo/world.xml").c_str());
    for (const char* name : {"cube_textures", "cube_shadowed_textures", "cube_bumpmap_textures"}) {
        fs::remove_all(name);
    }
    hillsworld::linkDemoTextures(fs::current_path().string());
    FlightWorld* const made = new FlightWorld(block);
    made->regions = regionsAcross();
    std::streambuf* const out = std::cout.rdbuf(nullptr);
    made->world = std::make_unique<IndexedWorld>(made->font, emptyWorldFile(), nullptr);
    addBlockHills(*made->world, made->regions, block);
    std::cout.rdbuf(out);
    return made;
}

// The world of the process (one region worker, so one world); NULL when it
// was made with other blocks.
FlightWorld* flightWorld(int block) {
    static FlightWorld* const world = makeFlightWorld(block);
    return world->block == block ? world : nullptr;
}

void placeCamera(const Float3& position, float yaw) {
    Scene3D* const scene = GLManager::getScene3D();
    scene->camera.setPosition(position);
    scene->camera.setAngleY(yaw);
    scene->camera.setAngleX(CAMERA_PITCH);
    scene->zFar = 2.f * TABLE_DISTANCE;
    scene->updateCamera();
}

// One frame in the game's order: manage around where the camera was, move it, draw.
void flyFrame(IndexedWorld& world, const Float3& camera, float yaw = CAMERA_YAW,
              float tableDistance = TABLE_DISTANCE) {
    world.manage();
    placeCamera(camera, yaw);
    GLManager::clearBackground(SKY);
    GLManager::setColor(colorWhite);
    GLManager::getScene3D()->setFogEnable(VIEW_DISTANCE, FOG, false);
    world.draw(tableDistance, false, false);
    GLManager::getScene3D()->setFogDisable();
    glFinish();
}

// Builds the whole view and its ring at once: one frame a region further
// out makes the ring interior (it would otherwise come one region per
// frame), then frames until one builds nothing.
void buildWholeView(IndexedWorld& world, const Float3& camera, std::ostringstream& printed) {
    flyFrame(world, camera, CAMERA_YAW, TABLE_DISTANCE + world.getSizeOneRegion());
    for (int i = 0; i < 8; i++) {
        printed.str("");
        flyFrame(world, camera);
        if (printed.str().find_first_of("+%") == std::string::npos) {
            return;
        }
    }
}

// A full turn where the camera stands, a frame every 10 degrees: the view
// around it drawn in every direction, as a player looking around holds it.
// The renderer's own working memory (the software rasteriser's blocks of
// 64 KiB, taken and freed within each frame) is first touched in these
// frames, not later in the flight.
void lookAround(IndexedWorld& world, const Float3& camera) {
    const int frames = 36;
    for (int i = 0; i < frames; i++) {
        flyFrame(world, camera, CAMERA_YAW + 360.f * float(i) / float(frames));
    }
}

int regionsWithData(const IndexedWorld& world) {
    const Int3& size = world.getTableRegionSize();
    int count = 0;
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                count += world.getWorldRegionFromTableRegionIndex(Int3(x, y, z))->hasStaticData() ? 1 : 0;
            }
        }
    }
    return count;
}

// Memory the allocator's main arena has handed out and not taken back: what
// lives, without the freed pages that resident memory may keep.
double heapMegabytes() {
    return double(mallinfo2().uordblks) / 1048576.0;
}

int regionsReleased(const std::string& printed) {
    static const std::regex removedLine("Removed ([0-9]+) regions");
    int removed = 0;
    for (std::sregex_iterator it(printed.begin(), printed.end(), removedLine), end; it != end; ++it) {
        removed += std::stoi((*it)[1]);
    }
    return removed;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// The window and the world of the process; NULL (the benchmark skipped) without them.
FlightWorld* openFlightWorld(benchmark::State& state, int block) {
    if (!openBenchWindow()) {
        state.SkipWithError("no display");
        return nullptr;
    }
    FlightWorld* const flight = flightWorld(block);
    if (flight == nullptr) {
        state.SkipWithError("one world per process: run each benchmark of this file alone");
    }
    return flight;
}

// Half the length of the flight across the middle of a world halfWidth
// wide each way: from where the whole streamed view lies inside the world
// to the same point before the other edge (at an edge, part of the view
// holds no regions, and memory would grow with the view filling up, not
// with the distance flown); from one region inside each edge when the
// world is too narrow for that.
float flightHalfLength(float halfWidth, float regionEdge) {
    const float wholeView = TABLE_DISTANCE + regionEdge;
    return wholeView < halfWidth / 2.f ? halfWidth - wholeView : halfWidth - regionEdge;
}

void BM_Flight(benchmark::State& state) {
    FlightWorld* const flight = openFlightWorld(state, CUBES_PER_BLOCK);
    if (flight == nullptr) {
        return;
    }
    IndexedWorld& world = *flight->world;
    const float regionEdge = world.getSizeOneRegion();
    const float height = FLIGHT_HEIGHT_CUBES * world.getSizeOneCube();
    const float startX = -flightHalfLength(float(flight->regions) * regionEdge / 2.f, regionEdge);
    const float endX = -startX;
    for (auto _ : state) {
        std::ostringstream printed;
        std::streambuf* const out = std::cout.rdbuf(printed.rdbuf());
        world.resetStaticData();
        buildWholeView(world, Float3(startX, height, 0.f), printed);
        lookAround(world, Float3(startX, height, 0.f));
        const double startMegabytes = residentMegabytes();
        const double startHeap = heapMegabytes();
        const int startRegions = regionsWithData(world);
        printed.str("");
        std::vector<double> frameMilliseconds;
        for (float x = startX; x < endX; x += SPEED * FRAME_SECONDS) {
            const auto start = std::chrono::steady_clock::now();
            flyFrame(world, Float3(x, height, 0.f));
            frameMilliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const double endMegabytes = residentMegabytes();
        state.counters["heap_start_mb"] = startHeap;
        state.counters["heap_end_mb"] = heapMegabytes();
        std::cout.rdbuf(out);
        const std::string text = printed.str();
        state.counters["start_mb"] = startMegabytes;
        state.counters["end_mb"] = endMegabytes;
        state.counters["growth_percent"] = 100.0 * (endMegabytes - startMegabytes) / startMegabytes;
        state.counters["median_ms"] = percentile(frameMilliseconds, 0.5);
        state.counters["p99_ms"] = percentile(frameMilliseconds, 0.99);
        state.counters["max_ms"] = percentile(frameMilliseconds, 1.0);
        state.counters["frames"] = double(frameMilliseconds.size());
        state.counters["built"] = double(std::count(text.begin(), text.end(), '+') +
                                         std::count(text.begin(), text.end(), '%'));
        state.counters["released"] = regionsReleased(text);
        state.counters["with_data_at_start"] = startRegions;
        state.counters["with_data_at_end"] = regionsWithData(world);
    }
    state.SetLabel(std::to_string(flight->regions) + " x " + std::to_string(flight->regions) + " regions");
}
BENCHMARK(BM_Flight)->Iterations(1)->Unit(benchmark::kMillisecond);

// A jump from far outside the world into its middle, in a world of one-cube
// columns, then frames standing still until the view is complete.
void BM_Teleport(benchmark::State& state) {
    FlightWorld* const flight = openFlightWorld(state, 1);
    if (flight == nullptr) {
        return;
    }
    IndexedWorld& world = *flight->world;
    const float regionEdge = world.getSizeOneRegion();
    const float height = FLIGHT_HEIGHT_CUBES * world.getSizeOneCube();
    const Float3 away(-float(flight->regions) * regionEdge, height, 0.f);
    for (auto _ : state) {
        std::ostringstream printed;
        std::streambuf* const out = std::cout.rdbuf(printed.rdbuf());
        buildWholeView(world, away, printed);
        std::vector<double> frameMilliseconds;
        std::vector<std::string> framePrints;
        for (int i = 0; i < TELEPORT_FRAMES; i++) {
            printed.str("");
            const auto start = std::chrono::steady_clock::now();
            flyFrame(world, Float3(0.f, height, 0.f));
            frameMilliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            framePrints.push_back(printed.str());
        }
        std::cout.rdbuf(out);
        size_t settled = framePrints.size();
        while (settled > 1 && framePrints[settled - 1].find_first_of("+%") == std::string::npos) {
            settled--;
        }
        double settleMilliseconds = 0.0;
        for (size_t i = 1; i < settled; i++) {
            settleMilliseconds += frameMilliseconds[i];
        }
        state.counters["first_ms"] = frameMilliseconds[0];
        state.counters["frames_to_settle"] = double(settled);
        state.counters["settle_ms"] = settleMilliseconds;
        const std::vector<double> settling(frameMilliseconds.begin() + 1, frameMilliseconds.begin() + long(settled));
        const std::vector<double> still(frameMilliseconds.begin() + long(settled), frameMilliseconds.end());
        state.counters["median_settle_frame_ms"] = settling.empty() ? 0.0 : percentile(settling, 0.5);
        state.counters["still_ms"] = still.empty() ? 0.0 : percentile(still, 0.5);
        if (std::getenv("KORVEL_TELEPORT_TRACE") != nullptr) {
            for (size_t i = 0; i < settled; i++) {
                std::cerr << i << " " << frameMilliseconds[i] << " ms: " << framePrints[i];
            }
        }
    }
    state.SetLabel(std::to_string(flight->regions) + " x " + std::to_string(flight->regions) + " regions");
}
BENCHMARK(BM_Teleport)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
