#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchWorld.h"
#include "CubeZone.h"
#include "HillsBenchWorld.h"
#include "ThreadClock.h"
#include "IndexedWorld.h"
#include "WorldRegion.h"

namespace {

typedef ThreadClock Clock;

// The regions of the hills that are built: 2 x 2 columns of regions around
// the origin, both region layers that hold ground.
std::vector<Int3> builtRegions(const IndexedWorld& world) {
    std::vector<Int3> indices;
    for (int x = -1; x <= 0; x++) {
        for (int y = 0; y <= 1; y++) {
            for (int z = -1; z <= 0; z++) {
                indices.push_back(Int3(x, y, z) - world.getTableRegionOrigin());
            }
        }
    }
    return indices;
}

// One face of a unit cube: the neighbour's direction and the four corners.
struct UnitFace {
    int dx, dy, dz;
    Float3 corners[4];
};

const UnitFace UNIT_FACES[6] = {
    {0, 1, 0, {Float3(0, 1, 0), Float3(0, 1, 1), Float3(1, 1, 1), Float3(1, 1, 0)}},
    {0, -1, 0, {Float3(0, 0, 0), Float3(1, 0, 0), Float3(1, 0, 1), Float3(0, 0, 1)}},
    {0, 0, 1, {Float3(0, 0, 1), Float3(1, 0, 1), Float3(1, 1, 1), Float3(0, 1, 1)}},
    {0, 0, -1, {Float3(0, 0, 0), Float3(0, 1, 0), Float3(1, 1, 0), Float3(1, 0, 0)}},
    {-1, 0, 0, {Float3(0, 0, 0), Float3(0, 0, 1), Float3(0, 1, 1), Float3(0, 1, 0)}},
    {1, 0, 0, {Float3(1, 0, 0), Float3(1, 1, 0), Float3(1, 1, 1), Float3(1, 0, 1)}},
};

const Float2 UNIT_TEXCOORDS[4] = {Float2(0, 0), Float2(1, 0), Float2(1, 1), Float2(0, 1)};

// Two GL buffers of the plain floats, made and deleted.
void uploadAsFloats(const std::vector<Float3>& vertices, const std::vector<Float2>& texCoords) {
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Float3)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(texCoords.size() * sizeof(Float2)), texCoords.data(), GL_STATIC_DRAW);
    glDeleteBuffers(2, buffers);
}

// The reference: a dense grid of the region's cells, one textured quad per
// face whose neighbour cell in the region is empty, one buffer. Returns the
// number of quads.
int buildBareMesh(const WorldRegion& region, int n) {
    const float edge = CubeZone::getSizeOneCube();
    const Float3 origin = region.getCenter() - Float3(1.f, 1.f, 1.f) * (edge * float(n) / 2.f);
    std::vector<int> cells(size_t(n) * size_t(n) * size_t(n), -1);
    const auto at = [n](int x, int y, int z) { return size_t(x) + size_t(n) * (size_t(y) + size_t(n) * size_t(z)); };
    for (const CubeZone& zone : region.getCubeZones()) {
        const Float3 low = (zone.getCenter() - zone.getSize() / 2.f - origin) / edge;
        const Float3 high = (zone.getCenter() + zone.getSize() / 2.f - origin) / edge;
        for (int z = int(std::lround(low.z())); z < int(std::lround(high.z())); z++) {
            for (int y = int(std::lround(low.y())); y < int(std::lround(high.y())); y++) {
                for (int x = int(std::lround(low.x())); x < int(std::lround(high.x())); x++) {
                    cells[at(x, y, z)] = zone.getType();
                }
            }
        }
    }
    std::vector<Float3> vertices;
    std::vector<Float2> texCoords;
    const auto isFilled = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < n && y < n && z < n && cells[at(x, y, z)] != -1;
    };
    for (int z = 0; z < n; z++) {
        for (int y = 0; y < n; y++) {
            for (int x = 0; x < n; x++) {
                if (cells[at(x, y, z)] == -1) {
                    continue;
                }
                const Float3 corner = origin + Float3(float(x), float(y), float(z)) * edge;
                for (const UnitFace& face : UNIT_FACES) {
                    if (isFilled(x + face.dx, y + face.dy, z + face.dz)) {
                        continue;
                    }
                    for (int k = 0; k < 4; k++) {
                        vertices.push_back(corner + face.corners[k] * edge);
                        texCoords.push_back(UNIT_TEXCOORDS[k]);
                    }
                }
            }
        }
    }
    uploadAsFloats(vertices, texCoords);
    return int(vertices.size() / 4);
}

// The far form rests on all six neighbours, as an interior region of the
// table does once the regions around it are loaded; the near form on none.
RegionNeighbours neighboursOf(const IndexedWorld& world, const Int3& index, bool near) {
    RegionNeighbours neighbours;
    for (int side = 0; side < 6 && !near; side++) {
        Int3 beside = index;
        beside[side / 2] += side % 2 == 0 ? -1 : 1;
        if (world.isIndexInTableRegion(beside)) {
            neighbours.sides[side] = world.getWorldRegionFromTableRegionIndex(beside);
        }
    }
    return neighbours;
}

// Builds the static data of the regions (the far form, or the near form with
// argument 1) as the region table does, and the bare reference over the same
// cells; both per exposed cube face (a face of the reference).
void BM_RegionBuildPerFace(benchmark::State& state) {
    IndexedWorld* const world = hillsReadyWorld();
    if (world == nullptr) {
        state.SkipWithError("needs a display and a fresh process with cube edge 1, regions of 32 cubes");
        return;
    }
    const bool near = state.range(0) != 0;
    {
        const MutedOutput muted;
        world->clearAndLoadWorldFromFile(hillsWorldFile());
    }
    const std::vector<Int3> indices = builtRegions(*world);
    double buildSeconds = 0.0;
    double bareSeconds = 0.0;
    long faces = 0;
    long vertices = 0;
    for (auto _ : state) {
        faces = 0;
        vertices = 0;
        for (const Int3& index : indices) {
            WorldRegion* const region = world->getWorldRegionFromTableRegionIndex(index);
            Clock::time_point start = Clock::now();
            vertices += region->loadStatic(near, world->getAllOcclusiveObjectsForOneRegion(index, true),
                                           neighboursOf(*world, index, near))
                            .second;
            buildSeconds += secondsSince(start);
            region->clearStatic();
            start = Clock::now();
            faces += buildBareMesh(*region, HILLS_CUBES_PER_REGION);
            bareSeconds += secondsSince(start);
        }
    }
    const double totalFaces = double(faces) * double(state.iterations());
    state.counters["exposed_faces"] = double(faces);
    state.counters["vertices"] = double(vertices);
    state.counters["build_us_per_face"] = 1e6 * buildSeconds / totalFaces;
    state.counters["bare_us_per_face"] = 1e6 * bareSeconds / totalFaces;
    state.counters["ratio_to_bare"] = buildSeconds / bareSeconds;
    state.SetLabel(near ? "near" : "far");
    leaveHillsWorld();
}
BENCHMARK(BM_RegionBuildPerFace)->ArgName("near")->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
