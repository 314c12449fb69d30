// The frame a player sees: the cube world drawn with the demo's settings
// (fast shadows, near detail, progressive loading), every frame finished
// with glFinish so that rasterisation counts, from a fixed view and during a
// 360-degree turn, at view distances of 2, 4, 6 and 8 regions. In the same
// process a bare renderer draws the same cells as a small, well-made cube
// engine would: one textured quad per exposed face, one buffer per region,
// a region drawn only when the box of the cubes it holds reaches into the
// view volume, back faces culled, depth test, no blending, no shadows, same
// camera and fog; the ratio of the two frame times is the figure.
//
// Worlds (the first argument): 0 the hills at cube edge 1 and regions of 32
// cubes, 1 the same hills at the demo's cube edge and region size, 2 the demo
// world itself (no bare renderer). One indexed world per process, so run
// each world in a process of its own, for example
//
//   ../../tools/with_xvfb.sh bench/korvel_bench --benchmark_filter='BM_Frame/world:0/'
//
// The two draw the same frames in turn, frame by frame, and the times are
// the medians of the frames (a shared machine's spikes land on either).
// Counters per frame: ms, primitives (quads and triangles submitted), of
// them triangles (the shadows), draw calls and the vertex ranges they drew
// (a multi-draw call draws several); bare_ms, bare_primitives and
// bare_draw_calls for the bare renderer; ratio = ms / bare_ms.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Camera.h"
#include "DeviceManager.h"
#include "Font.h"
#include "GLManager.h"
#include "HillsWorld.h"
#include "Image.h"
#include "IndexedWorld.h"
#include "Scene3D.h"
#include "VBO.h"

namespace {

namespace fs = std::filesystem;

const BasicVector<4u, unsigned char> SKY(140, 190, 235, 255);
const BasicVector<4u, unsigned char> FOG(255, 255, 255, 255);
const int HILLS_CUBES_PER_REGION = 32;
const int LARGEST_VIEW = 8;
const int TURN_FRAMES = 12;
// The camera stands over the hills at this cube position and looks a little down.
const Float3 CAMERA_CUBE(16.f, 60.f, 16.f);
const float CAMERA_PITCH = -10.f;
// The demo world's own view distance and camera.
const float DEMO_DISTANCE = 700.f;
const Float3 DEMO_CAMERA(0.f, 40.f, 120.f);

enum WorldKind { HILLS_EDGE_ONE, HILLS_DEMO_SETTINGS, DEMO_WORLD };

struct Frame {
    float distance;
    float yaw;
};

// The hills cube by cube, for the bare renderer.
struct Column {
    int x;
    int z;
};

int floorDivide(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// What the bare renderer submitted in a frame.
struct BareCounts {
    long quads = 0;
    long drawCalls = 0;
};

// One buffer per region of the hills: a textured quad for every face of a
// cube whose neighbour holds no cube, drawn with one texture, no blending,
// no alpha test and no shadows, back faces culled; a region is drawn when it
// lies in the view distance's cube of regions around the camera (as the
// world gathers them) and the box of its cubes reaches into the view volume.
class BareRenderer {
public:
    BareRenderer(float edge, int cubesPerRegion, int first, int last)
        : edge(edge), cubesPerRegion(cubesPerRegion), first(first), last(last),
          texture(deviceManager, "cube_textures/grass.png", false) {
        const int regionFirst = floorDivide(first, cubesPerRegion);
        const int regionLast = floorDivide(last - 1, cubesPerRegion);
        const int regionTop = floorDivide(hillsworld::HIGHEST_TOP - 1, cubesPerRegion);
        for (int rx = regionFirst; rx <= regionLast; rx++) {
            for (int ry = 0; ry <= regionTop; ry++) {
                for (int rz = regionFirst; rz <= regionLast; rz++) {
                    addRegion(Int3(rx, ry, rz));
                }
            }
        }
    }

    ~BareRenderer() {
        for (const Region& region : regions) {
            glDeleteBuffers(1, &region.buffer);
        }
    }

    BareCounts draw(const Float3& camera, float distance) const {
        const float regionEdge = edge * float(cubesPerRegion);
        const int v = int(distance / regionEdge) + 1;
        const Int3 c(int(std::floor(camera.x() / regionEdge)), int(std::floor(camera.y() / regionEdge)),
                     int(std::floor(camera.z() / regionEdge)));
        const ViewVolume view = ViewVolume::ofCurrentMatrices();
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture.getTextureId()));
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        BareCounts counts;
        for (const Region& region : regions) {
            const Int3 d = region.index - c;
            const bool gathered = std::abs(d.x()) <= v && std::abs(d.y()) <= v && std::abs(d.z()) <= v;
            if (!gathered || region.vertexCount == 0 || !view.touchesBox(region.low, region.high)) {
                continue;
            }
            glBindBuffer(GL_ARRAY_BUFFER, region.buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
            glDrawArrays(GL_QUADS, 0, region.vertexCount);
            counts.quads += region.vertexCount / 4;
            counts.drawCalls++;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        return counts;
    }

private:
    struct Vertex {
        float position[3];
        float texCoord[2];
    };
    struct Region {
        Int3 index;
        GLuint buffer;
        int vertexCount;
        // The box of the cubes the region holds, in world units.
        Float3 low;
        Float3 high;
    };

    bool isCube(int x, int y, int z) const {
        return x >= first && x < last && z >= first && z < last && y >= 0 && y < hillsworld::columnHeight(x, z);
    }

    // The face of cube (x, y, z) towards direction (one of six unit steps): four corners, counter-clockwise seen from outside.
    void addFace(std::vector<Vertex>& vertices, int x, int y, int z, const Int3& n) const {
        static const float corners[6][4][3] = {
            {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}},
            {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
            {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
        };
        static const float texCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const int face = n.x() == 1 ? 0 : n.x() == -1 ? 1 : n.y() == 1 ? 2 : n.y() == -1 ? 3 : n.z() == 1 ? 4 : 5;
        for (int k = 0; k < 4; k++) {
            Vertex v;
            v.position[0] = edge * (float(x) + corners[face][k][0]);
            v.position[1] = edge * (float(y) + corners[face][k][1]);
            v.position[2] = edge * (float(z) + corners[face][k][2]);
            v.texCoord[0] = texCoords[k][0];
            v.texCoord[1] = texCoords[k][1];
            vertices.push_back(v);
        }
    }

    void addRegion(const Int3& index) {
        static const Int3 directions[6] = {Int3(1, 0, 0), Int3(-1, 0, 0), Int3(0, 1, 0),
                                           Int3(0, -1, 0), Int3(0, 0, 1), Int3(0, 0, -1)};
        std::vector<Vertex> vertices;
        const Int3 low = index * cubesPerRegion;
        Int3 lowestCube = low + Int3(cubesPerRegion, cubesPerRegion, cubesPerRegion);
        Int3 highestCube = low - Int3(1, 1, 1);
        for (int x = low.x(); x < low.x() + cubesPerRegion; x++) {
            for (int z = low.z(); z < low.z() + cubesPerRegion; z++) {
                for (int y = low.y(); y < low.y() + cubesPerRegion; y++) {
                    if (!isCube(x, y, z)) {
                        continue;
                    }
                    lowestCube = Int3(std::min(lowestCube.x(), x), std::min(lowestCube.y(), y),
                                      std::min(lowestCube.z(), z));
                    highestCube = Int3(std::max(highestCube.x(), x), std::max(highestCube.y(), y),
                                       std::max(highestCube.z(), z));
                    for (const Int3& n : directions) {
                        if (!isCube(x + n.x(), y + n.y(), z + n.z())) {
                            addFace(vertices, x, y, z, n);
                        }
                    }
                }
            }
        }
        const Float3 boxLow(edge * float(lowestCube.x()), edge * float(lowestCube.y()), edge * float(lowestCube.z()));
        const Float3 boxHigh(edge * float(highestCube.x() + 1), edge * float(highestCube.y() + 1),
                             edge * float(highestCube.z() + 1));
        Region region{index, 0, int(vertices.size()), boxLow, boxHigh};
        glGenBuffers(1, &region.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, region.buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        regions.push_back(region);
    }

    const float edge;
    const int cubesPerRegion;
    const int first;
    const int last;
    Image texture;
    std::vector<Region> regions;
};

// The world of the process, made at the first call for its kind.
struct FrameWorld {
    explicit FrameWorld(WorldKind kind) : kind(kind) {}

    const WorldKind kind;
    Font font;
    std::unique_ptr<IndexedWorld> world;
    std::unique_ptr<BareRenderer> bare;
    float regionEdge = 0.f;
    Float3 camera;
};

void useDemoSettings(WorldKind kind) {
    XMLSimple& config = deviceManager->getConfig();
    config.loadFile((std::string(KORVEL_SOURCE_DIR) + "/demo/world.xml").c_str());
    if (kind == HILLS_EDGE_ONE) {
        config.doubles["size_one_cube"] = 1.0;
        config.ints["size_one_region"] = HILLS_CUBES_PER_REGION;
    }
}

void linkDemoFolders() {
    for (const char* name : {"cube_textures", "cube_shadowed_textures", "cube_bumpmap_textures"}) {
        fs::remove(name);
    }
    hillsworld::linkDemoTextures(fs::current_path().string());
}

FrameWorld* makeFrameWorld(WorldKind kind) {
    linkDemoFolders();
    useDemoSettings(kind);
    FrameWorld* const made = new FrameWorld(kind);
    std::streambuf* const out = std::cout.rdbuf(nullptr);
    if (kind == DEMO_WORLD) {
        fs::copy_file(std::string(KORVEL_SOURCE_DIR) + "/demo/world.dat", "frame_world.dat",
                      fs::copy_options::overwrite_existing);
        made->world = std::make_unique<IndexedWorld>(made->font, "frame_world.dat", nullptr);
        made->camera = DEMO_CAMERA;
    } else {
        fs::copy_file(std::string(KORVEL_SOURCE_DIR) + "/demo/tests/empty_world.dat", "frame_world.dat",
                      fs::copy_options::overwrite_existing);
        made->world = std::make_unique<IndexedWorld>(made->font, "frame_world.dat", nullptr);
        const int cubes = made->world->getCubesSizeOneRegion();
        const int reach = (LARGEST_VIEW + 2) * cubes;
        hillsworld::addHills(*made->world, -reach, reach);
        made->camera = CAMERA_CUBE * made->world->getSizeOneCube();
        made->bare = std::make_unique<BareRenderer>(made->world->getSizeOneCube(), cubes, -reach, reach);
    }
    made->regionEdge = made->world->getSizeOneRegion();
    std::cout.rdbuf(out);
    return made;
}

// The one world of the process; NULL when another kind was made first.
FrameWorld* frameWorld(WorldKind kind) {
    static FrameWorld* const world = makeFrameWorld(kind);
    return world->kind == kind ? world : nullptr;
}

void placeCamera(const FrameWorld& world, const Frame& frame) {
    Scene3D* const scene = GLManager::getScene3D();
    scene->camera.setPosition(world.camera);
    scene->camera.setAngleY(frame.yaw);
    scene->camera.setAngleX(CAMERA_PITCH);
    scene->zFar = 2.f * frame.distance;
    scene->updateCamera();
    GLManager::clearBackground(SKY);
    GLManager::setColor(colorWhite);
    scene->setFogEnable(frame.distance, FOG, false);
}

void drawWorldFrame(FrameWorld& world, const Frame& frame) {
    placeCamera(world, frame);
    world.world->manage();
    world.world->draw(frame.distance, false, false);
    GLManager::getScene3D()->setFogDisable();
    glFinish();
}

BareCounts drawBareFrame(FrameWorld& world, const Frame& frame) {
    placeCamera(world, frame);
    const BareCounts counts = world.bare->draw(world.camera, frame.distance);
    GLManager::getScene3D()->setFogDisable();
    glFinish();
    return counts;
}

// Loads everything the frames will draw: one frame a region further out
// loads the outer ring too (it would otherwise come one region per frame),
// then frames at the distance until one loads nothing.
void warmUp(FrameWorld& world, const Frame& frame) {
    std::ostringstream printed;
    std::streambuf* const out = std::cout.rdbuf(printed.rdbuf());
    drawWorldFrame(world, Frame{frame.distance + world.regionEdge, frame.yaw});
    for (int i = 0; i < 8; i++) {
        printed.str("");
        drawWorldFrame(world, frame);
        if (printed.str().find_first_of("+%") == std::string::npos) {
            break;
        }
    }
    std::cout.rdbuf(out);
}

Frame frameAt(float distance, bool turn, int index) {
    return Frame{distance, turn ? 360.f * float(index % TURN_FRAMES) / float(TURN_FRAMES) : 0.f};
}

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Frame(benchmark::State& state) {
    if (!openBenchWindow()) {
        state.SkipWithError("no display");
        return;
    }
    const WorldKind kind = WorldKind(state.range(0));
    FrameWorld* const world = frameWorld(kind);
    if (world == nullptr) {
        state.SkipWithError("one world per process: run each world alone (--benchmark_filter='BM_Frame/world:N/')");
        return;
    }
    const bool turn = state.range(2) != 0;
    const float distance = kind == DEMO_WORLD ? DEMO_DISTANCE : world->regionEdge * float(state.range(1));
    warmUp(*world, frameAt(distance, turn, 0));

    std::ostringstream printed;
    std::streambuf* const out = std::cout.rdbuf(printed.rdbuf());
    vboDrawCounts = VBODrawCounts();
    BareCounts bareSum;
    std::vector<double> milliseconds;
    std::vector<double> bareMilliseconds;
    for (auto _ : state) {
        const Frame frame = frameAt(distance, turn, int(milliseconds.size()));
        const auto start = std::chrono::steady_clock::now();
        drawWorldFrame(*world, frame);
        milliseconds.push_back(millisecondsSince(start));
        if (world->bare != nullptr) {
            const auto bareStart = std::chrono::steady_clock::now();
            const BareCounts counts = drawBareFrame(*world, frame);
            bareMilliseconds.push_back(millisecondsSince(bareStart));
            bareSum.quads += counts.quads;
            bareSum.drawCalls += counts.drawCalls;
        }
    }
    std::cout.rdbuf(out);
    if (printed.str().find_first_of("+%") != std::string::npos) {
        state.SkipWithError("a measured frame loaded regions");
    }
    const double frames = double(milliseconds.size());
    state.counters["ms"] = median(milliseconds);
    state.counters["primitives"] = double(vboDrawCounts.quads + vboDrawCounts.triangles) / frames;
    state.counters["triangles"] = double(vboDrawCounts.triangles) / frames;
    state.counters["draw_calls"] = double(vboDrawCounts.drawCalls) / frames;
    state.counters["ranges"] = double(vboDrawCounts.ranges) / frames;
    if (world->bare != nullptr) {
        state.counters["bare_ms"] = median(bareMilliseconds);
        state.counters["bare_primitives"] = double(bareSum.quads) / frames;
        state.counters["bare_draw_calls"] = double(bareSum.drawCalls) / frames;
        state.counters["ratio"] = median(milliseconds) / median(bareMilliseconds);
    }
}
BENCHMARK(BM_Frame)
    ->ArgNames({"world", "view", "turn"})
    ->ArgsProduct({{HILLS_EDGE_ONE, HILLS_DEMO_SETTINGS}, {2, 4, 6, 8}, {0, 1}})
    ->Args({DEMO_WORLD, 0, 0})
    ->Args({DEMO_WORLD, 0, 1})
    ->Iterations(TURN_FRAMES)
    ->Unit(benchmark::kMillisecond);

} // namespace
