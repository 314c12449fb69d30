/*
 * Tests WorldRegion on its own, outside any world. The fixture writes textures, sets a cube edge
 * of 10, and adds a collidable and a non-collidable uniform cube type. It then builds one region
 * of edge 100 centred at (50, 50, 50) and installs HookCallback as the general object callback.
 * The tests cover how the zone list grows, removal of zones and objects, point and segment
 * queries, and the lifecycle of static data (the vertex buffers and the cubes table). They also
 * cover fast shadows, sequential against parallel buffer fills, object management through the
 * hooks, and the world file format. The death tests require that a bad world file, drawing without
 * static data, or loading it twice ends the process with exit code 1.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CubeType.h"
#include "CubeZone.h"
#include "CubesTable.h"
#include "CustomObject.h"
#include "DeviceManager.h"
#include "CubeTypesFixture.h"
#include "GlHarness.h"
#include "UniformCubeType.h"
#include "VBO.h"
#include "WorldRegion.h"

namespace {

// Must match the size_one_cube setting written in SetUp. An edge of 10 in a region of 100 gives 10
// cubes per axis.
const float EDGE = 10.f;
const float REGION_EDGE = 100.f;
// The region of absolute index (0,0,0): it spans [0, 100) on each axis.
const Float3 CENTER(50.f, 50.f, 50.f);
// The order of the addUniformCubeType calls in SetUp gives these indices.
const int SOLID = 0;
const int GHOST = 1;  // not collidable

// A one-cube zone at a cell of region (0,0,0). For example, cell (5,0,0) gives centre (55, 5, 5)
// and size 10.
CubeZone cubeAt(int x, int y, int z, int type = SOLID) {
    return CubeZone(Float3(x + 0.5f, y + 0.5f, z + 0.5f) * EDGE, Float3(EDGE, EDGE, EDGE), type);
}

// Runs a hook of the test on the objects' hooks.
class HookCallback : public CustomObjectsCallback {
public:
    std::function<void(CustomObject*)> onManage;
    std::function<void(CustomObject*)> onDraw;
    // One entry per hook call, in call order, such as "manage 3" or "uninit 1", so tests can
    // compare the whole sequence.
    std::vector<std::string> calls;

    void onManageCustomObject(int type, CustomObject* object) override {
        calls.push_back("manage " + std::to_string(type));
        if (onManage) {
            onManage(object);
        }
    }
    void onDrawCustomObject(int type, CustomObject* object) override {
        calls.push_back("draw " + std::to_string(type));
        if (onDraw) {
            onDraw(object);
        }
    }
    void onUninitCustomObject(int type, CustomObject*) override { calls.push_back("uninit " + std::to_string(type)); }
};

} // namespace

// Two cube types (a solid red one, a green one that does not collide) with
// their textures, a cube edge of 10 and regions of 100.
class WorldRegionTest : public CubeTypesFixture {
protected:
    // The test is skipped when the fixture has no GL. In that case the region and hooks are never
    // set up.
    void SetUp() override {
        CubeTypesFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Only red also gets a darker copy in the shadowed-texture directory.
        writeTexture(CubeType::DIRECTORY_TEXTURES + "red.png", {255, 0, 0});
        writeTexture(CubeType::DIRECTORY_SHADOWED_TEXTURES + "red.png", {128, 0, 0});
        writeTexture(CubeType::DIRECTORY_TEXTURES + "green.png", {0, 255, 0});
        deviceManager->getConfig().doubles["size_one_cube"] = EDGE;
        const bool flags[3] = {true, true, true};
        // The last argument makes red collidable and green not.
        addUniformCubeType(*types, "red.png", flags, true);
        addUniformCubeType(*types, "green.png", flags, false);
        region = std::make_unique<WorldRegion>(REGION_EDGE, CENTER);
        setGeneralCustomObjectsCallback(&hooks);
    }

    // The region is destroyed while the hooks are still installed, and only then is the general
    // callback cleared.
    void TearDown() override {
        region.reset();
        setGeneralCustomObjectsCallback(NULL);
        CubeTypesFixture::TearDown();
    }

    // Writes a bool into the shared device config. Each test that turns a setting on turns it off
    // again at its end.
    void setSetting(const char* key, bool value) { deviceManager->getConfig().bools[key] = value; }

    std::unique_ptr<WorldRegion> region;
    HookCallback hooks;
};

// The first added zone reserves room for 200. The 201st zone grows the capacity to 400. The cells
// (i%10, i/10%10, i/100) are all distinct for i below 201.
TEST_F(WorldRegionTest, ZoneListGrowsInBlocksOf200) {
    region->addElement(cubeAt(0, 0, 0));
    EXPECT_EQ(region->getCubeZones().capacity(), 200u);
    for (int i = 1; i < 201; i++) {
        region->addElement(cubeAt(i % 10, i / 10 % 10, i / 100));
    }
    EXPECT_EQ(region->getCubeZones().size(), 201u);
    EXPECT_EQ(region->getCubeZones().capacity(), 400u);
}

// A solid zone is removed by any point inside it or on its boundary, such as the corner
// (10,10,10). The ghost zone is removed without nearest only at its exact centre. With nearest,
// (90,0,0) is about 35 from the ghost and 85 from the solid. (30,5,5) is 25 from both, and the tie
// removes the later zone, the ghost.
TEST_F(WorldRegionTest, RemovingZones) {
    struct Case {
        const char* what;
        Float3 pos;
        bool nearest;
        bool removed;
        Float3 remainingCenter;
    };
    // A solid cube at cell (0,0,0) and a ghost cube at cell (5,0,0), in this order.
    const Case cases[] = {
        {"inside the solid cube", Float3(2.f, 2.f, 2.f), false, true, Float3(55, 5, 5)},
        {"on the solid cube's corner", Float3(10.f, 10.f, 10.f), false, true, Float3(55, 5, 5)},
        {"inside the ghost cube, off its centre", Float3(52.f, 2.f, 2.f), false, false, Float3()},
        {"the ghost cube's centre", Float3(55.f, 5.f, 5.f), false, true, Float3(5, 5, 5)},
        {"nearest to a far point", Float3(90.f, 0.f, 0.f), true, true, Float3(5, 5, 5)},
        {"nearest, equally far from both: the later", Float3(30.f, 5.f, 5.f), true, true, Float3(5, 5, 5)},
    };
    for (const Case& c : cases) {
        // A fresh region per case, so each removal starts from the same two zones.
        WorldRegion zones(REGION_EDGE, CENTER);
        zones.addElement(cubeAt(0, 0, 0));
        zones.addElement(cubeAt(5, 0, 0, GHOST));
        EXPECT_EQ(zones.removeCubeZone(c.pos, c.nearest), c.removed) << c.what;
        if (c.removed) {
            ASSERT_EQ(zones.getCubeZones().size(), 1u) << c.what;
            EXPECT_EQ(zones.getCubeZones()[0].getCenter(), c.remainingCenter) << c.what;
        }
    }
    EXPECT_FALSE(region->removeCubeZone(Float3(5.f, 5.f, 5.f), true)) << "an empty region";
}

// Removal by exact position needs the very position, so 0.1 off in z fails. Nearest to 35 is a tie
// at 5 between types 2 and 3, so type 3, the later one, goes. The survivors keep their order,
// types 0 then 2, and the loaded static data stays.
TEST_F(WorldRegionTest, RemovingObjectsKeepsTheOrderOfTheOthers) {
    region->addCustomObject(CustomObject(Float3(10.f, 0.f, 0.f), 0, false, ""));
    region->addCustomObject(CustomObject(Float3(20.f, 0.f, 0.f), 1, false, ""));
    region->addCustomObject(CustomObject(Float3(30.f, 0.f, 0.f), 2, false, ""));
    region->addCustomObject(CustomObject(Float3(40.f, 0.f, 0.f), 3, false, ""));
    region->loadStatic(false, {});

    EXPECT_FALSE(region->removeCustomObject(Float3(20.f, 0.f, 0.1f), false)) << "not exactly there";
    EXPECT_TRUE(region->removeCustomObject(Float3(20.f, 0.f, 0.f), false));
    EXPECT_TRUE(region->removeCustomObject(Float3(35.f, 0.f, 0.f), true)) << "ties go to the later object";
    ASSERT_EQ(region->getCustomObjects().size(), 2u);
    EXPECT_EQ(region->getCustomObjects()[0].getType(), 0);
    EXPECT_EQ(region->getCustomObjects()[1].getType(), 2);
    EXPECT_TRUE(region->hasStaticData()) << "objects are not in the vertex buffer";
}

// The ghost occupies cell (3,0,0), centred at (35,5,5). The tall solid zone spans x 10..20, y
// 0..40 and z 0..10. Object 7 sits at (70,5,5).
TEST_F(WorldRegionTest, QueriesAtPoints) {
    region->addElement(cubeAt(0, 0, 0));
    region->addElement(cubeAt(3, 0, 0, GHOST));
    region->addElement(CubeZone(Float3(15.f, 20.f, 5.f), Float3(10.f, 40.f, 10.f), SOLID));
    region->addCustomObject(CustomObject(Float3(70.f, 5.f, 5.f), 7, false, ""));

    // The ghost cube's type is seen only once the region is loaded. The solid zones answer in both
    // states.
    for (const bool loaded : {false, true}) {
        if (loaded) {
            region->loadStatic(false, {});
        }
        const char* state = loaded ? "loaded" : "not loaded";
        EXPECT_EQ(region->getCubeTypeAt(Float3(5.f, 5.f, 5.f)), SOLID) << state;
        EXPECT_EQ(region->getCubeTypeAt(Float3(35.f, 5.f, 5.f)), loaded ? GHOST : -1) << state;
        EXPECT_FALSE(region->isThere3DIntersectionPoint(Float3(35.f, 5.f, 5.f))) << state;
        EXPECT_TRUE(region->isThere3DIntersectionPoint(Float3(15.f, 35.f, 5.f))) << state;
        EXPECT_EQ(region->getCubeTypeAt(Float3(95.f, 95.f, 95.f)), -1) << state;

        // The outputs start at -1 so that a write is visible. A miss leaves the values of the
        // previous call.
        Float3 zoneCenter(-1.f, -1.f, -1.f);
        Float3 zoneSize(-1.f, -1.f, -1.f);
        EXPECT_EQ(region->getCollidingCubeInfos(Float3(12.f, 30.f, 2.f), zoneCenter, zoneSize), SOLID);
        EXPECT_EQ(zoneCenter, Float3(15.f, 20.f, 5.f));
        EXPECT_EQ(zoneSize, Float3(10.f, 40.f, 10.f));
        EXPECT_EQ(region->getCollidingCubeInfos(Float3(35.f, 5.f, 5.f), zoneCenter, zoneSize), -1);
        EXPECT_EQ(zoneCenter, Float3(15.f, 20.f, 5.f)) << "outputs untouched without a zone";
    }

    // Half a cube is 5. At 74.9 the offset is 4.9, so the object is found. At 75 and at z = 10 the
    // offset is exactly 5, so it is refused.
    EXPECT_EQ(region->getObjectTypeAt(Float3(74.9f, 5.f, 5.f)), 7);
    EXPECT_EQ(region->getObjectTypeAt(Float3(75.f, 5.f, 5.f)), -1) << "exactly half a cube away";
    EXPECT_EQ(region->getObjectTypeAt(Float3(70.f, 5.f, 10.f)), -1);

    // At (15,5) the top of the tall zone is 40. At (5,5) the top of the cube is 10. x = 10 is the
    // shared side of both zones, so neither counts.
    EXPECT_EQ(region->getUppermostYPoint(15.f, 5.f), 40.f);
    EXPECT_EQ(region->getUppermostYPoint(5.f, 5.f), 10.f);
    EXPECT_EQ(region->getUppermostYPoint(10.f, 5.f), -FLT_MAX) << "both zones have a side there";
    EXPECT_EQ(region->getUppermostYPoint(60.f, 60.f), -FLT_MAX);
}

// The cube spans x 50..60, and samples are 10 apart starting at the second point. Going from 100
// to 0, the samples 0, 10, ..., 50 hit at 50. Going from 0 to 100, the samples 100, 90, 80, 70, 60
// hit at 60. A zero-length segment finds nothing even inside the cube.
TEST_F(WorldRegionTest, SegmentSamplesFromTheSecondPointOneCubeAtATime) {
    region->addElement(cubeAt(5, 0, 0));
    Float3 hit;
    EXPECT_TRUE(region->isThere3DIntersection(Float3(100.f, 5.f, 5.f), Float3(0.f, 5.f, 5.f), hit));
    EXPECT_EQ(hit, Float3(50.f, 5.f, 5.f));
    EXPECT_TRUE(region->isThere3DIntersection(Float3(0.f, 5.f, 5.f), Float3(100.f, 5.f, 5.f), hit));
    EXPECT_EQ(hit, Float3(60.f, 5.f, 5.f));
    EXPECT_FALSE(region->isThere3DIntersection(Float3(55.f, 5.f, 5.f), Float3(55.f, 5.f, 5.f), hit))
        << "a segment of length 0 tests nothing";
    EXPECT_FALSE(region->isThere3DIntersection(Float3(100.f, 25.f, 5.f), Float3(0.f, 25.f, 5.f), hit));
}

TEST_F(WorldRegionTest, StaticDataLifecycle) {
    // Loading a region without zones gives zero counts but still counts as loaded. Clearing it
    // then returns false, unlike the clear after a real load below.
    EXPECT_EQ(region->loadStatic(false, {}), std::make_pair(0, 0)) << "a region without zones";
    EXPECT_TRUE(region->hasStaticData());
    EXPECT_FALSE(region->clearStatic());

    region->addElement(cubeAt(0, 0, 0));
    region->addElement(cubeAt(1, 0, 0));
    // Two adjacent cubes have 12 faces less the 2 they share. That leaves 10 faces of 4 vertices,
    // so 40.
    const std::pair<int, int> counts = region->loadStatic(false, {});
    EXPECT_EQ(counts.first, 1) << "one texture, quads only";
    EXPECT_EQ(counts.second, 10 * 4) << "two cubes side by side show ten faces";
    EXPECT_EQ(region->getUsedCubeTypes(), std::set<int>{SOLID});
    EXPECT_TRUE(types->cubeTypes[SOLID]->isLoaded());

    // The copy is 10 x 10 x 10 cells. cells[1] holds cell (1,0,0), so x is the fastest-varying
    // index.
    Int3 size;
    std::unique_ptr<int[]> cells(region->getTableOfCubesCopy(size));
    EXPECT_EQ(size, Int3(10, 10, 10));
    EXPECT_EQ(cells[1], SOLID);
    EXPECT_EQ(cells[2], -1);

    // Any added zone discards the buffers and the cubes table. A later copy is then built straight
    // from the zones, and cell 2 now shows the new cube.
    region->addElement(cubeAt(2, 0, 0));
    EXPECT_FALSE(region->hasStaticData()) << "an edit drops the static data";
    EXPECT_EQ(region->getCubesTable(), nullptr);
    std::unique_ptr<int[]> unloaded(region->getTableOfCubesCopy(size));
    EXPECT_EQ(size, Int3(10, 10, 10));
    EXPECT_EQ(unloaded[2], SOLID) << "built from the zones without a grid";

    region->loadStatic(false, {});
    EXPECT_TRUE(region->clearStatic());
    // A region without zones gives an empty copy of size 0.
    WorldRegion empty(REGION_EDGE, CENTER);
    std::unique_ptr<int[]> none(empty.getTableOfCubesCopy(size));
    EXPECT_EQ(size, Int3(0, 0, 0));
}

// Fast shadow data is built again at every load, so the zones drop it as
// soon as their faces are in the buffer: the buffer keeps the shadow.
TEST_F(WorldRegionTest, FastShadowsReachTheBufferAndLeaveTheZones) {
    // The floor is a 3 x 3 layer of cubes at y = 0 with one cube raised above it. The occlusive
    // objects are passed so that the load can compute the shade.
    setSetting("fast_shadows", true);
    for (int x = 0; x < 3; x++) {
        for (int z = 0; z < 3; z++) {
            region->addElement(cubeAt(x, 0, z));
        }
    }
    region->addElement(cubeAt(2, 2, 2));
    region->loadStatic(false, region->getAllOcclusiveObjects());

    long shadowTriangleVertices = 0;
    // Quad buffers hold the faces. Every other buffer holds shadow triangles, and its vertex count
    // is summed.
    for (const VBO* buffer : region->getVBO()->getVBOs()) {
        shadowTriangleVertices += buffer->isQuads() ? 0 : buffer->getCount();
    }
    EXPECT_GT(shadowTriangleVertices, 0) << "the raised cube shades the floor";
    // After the load, the zones keep no shadow triangles and no shadowed faces.
    for (const CubeZone& zone : region->getCubeZones()) {
        for (int k = 0; k < 6; k++) {
            EXPECT_TRUE(zone.shadowTriangles[k].empty());
            EXPECT_FALSE(zone.faceShadowed[k]);
        }
    }
    setSetting("fast_shadows", false);
}

// With fast shadows on, any change of the zones drops the shadow data they
// carry (read from a file or computed before), also after zones that carry
// none were added one by one.
TEST_F(WorldRegionTest, WithFastShadowsAChangeDropsTheShadowDataOfEveryZone) {
    // One zone carries a shadowed-face flag and one carries a shadow triangle, both made by hand
    // before being added.
    CubeZone flagged = cubeAt(0, 0, 0);
    flagged.faceShadowed[3] = true;
    CubeZone listed = cubeAt(1, 0, 0);
    listed.shadowTriangles[5].push_back(Float3(0.f, 0.f, 0.f));
    region->addElement(flagged);
    region->addElement(listed);
    for (int x = 0; x < 3; x++) {
        region->addElement(cubeAt(x, 2, 0));
    }
    EXPECT_TRUE(region->getCubeZones()[0].holdsShadowData()) << "kept while fast shadows are off";
    EXPECT_TRUE(region->getCubeZones()[1].holdsShadowData());

    // With fast shadows on, adding a zone clears the data of every zone already in the list. The
    // zone being added is cleared only by the next change.
    setSetting("fast_shadows", true);
    region->addElement(cubeAt(3, 3, 3));
    region->addElement(flagged);
    for (size_t i = 0; i + 1 < region->getCubeZones().size(); i++) {
        EXPECT_FALSE(region->getCubeZones()[i].holdsShadowData()) << "zone " << i;
    }
    EXPECT_TRUE(region->getCubeZones().back().holdsShadowData()) << "the zone just added keeps its data until the next change";
    region->addElement(cubeAt(2, 3, 3));
    for (const CubeZone& zone : region->getCubeZones()) {
        EXPECT_FALSE(zone.holdsShadowData());
    }
    setSetting("fast_shadows", false);
}

// The fast shade is made over the whole region at once: a floor of four
// one-cube zones, one after another in the list, under a roof that shades
// the cells above all four, gets one rectangle (six points) where the zones'
// own lists had one per zone.
TEST_F(WorldRegionTest, FastShadeRectangleSpansTheZonesOfAFloor) {
    // Four one-cube floor zones along z, plus one roof zone four cubes long.
    setSetting("fast_shadows", true);
    for (int z = 0; z < 4; z++) {
        region->addElement(cubeAt(2, 0, z));
    }
    region->addElement(CubeZone(Float3(45.f, 35.f, 40.f), Float3(EDGE, EDGE, 4.f * EDGE), SOLID));
    region->loadStatic(false, region->getAllOcclusiveObjects());

    long shadowTriangleVertices = 0;
    for (const VBO* buffer : region->getVBO()->getVBOs()) {
        shadowTriangleVertices += buffer->isQuads() ? 0 : buffer->getCount();
    }
    // Six vertices make two triangles, a single rectangle. One rectangle per floor zone would give
    // 24.
    EXPECT_EQ(shadowTriangleVertices, 6);
    setSetting("fast_shadows", false);
}

// Nine zones alternate solid and ghost over different cells, so both textures appear in the
// batches.
TEST_F(WorldRegionTest, ParallelAndSequentialFillsGiveIdenticalBuffers) {
    for (int i = 0; i < 9; i++) {
        region->addElement(cubeAt(i, i % 3, 2 * (i % 2), i % 2 == 0 ? SOLID : GHOST));
    }
    const CubesTable grid(EDGE, REGION_EDGE, CENTER, region->getCubeZones(), nullptr);
    for (const CubeZone& zone : region->getCubeZones()) {
        // Each type used by the zones is loaded before the direct fills below.
        types->getCubeType(zone.getType())->loadIfNeeded();
    }
    const auto realFill = [](const CubeZone& zone, BatchTable& batches, const CubesTable& table, bool near) {
        zone.fillEnhancedVBO(batches, table, near);
    };
    // The parallel fill needs the worker thread. It is stopped after both passes.
    startRegionWorkerThread();
    for (const bool near : {false, true}) {
        BatchTable sequential;
        BatchTable unused;
        // The sequential fill writes one table. The parallel fill splits the work into a lower and
        // an upper table.
        fillZonesIntoBatchTables(region->getCubeZones(), grid, near, false, sequential, unused, realFill);
        BatchTable lower;
        BatchTable upper;
        fillZonesIntoBatchTables(region->getCubeZones(), grid, near, true, lower, upper, realFill);
        // A non-empty upper table shows that the split really gave work to both halves.
        EXPECT_FALSE(upper.empty());
        // Appending each upper batch after the lower batch of the same key must rebuild the
        // sequential table exactly. So the lower half holds the earlier zones and each half keeps
        // zone order.
        for (auto& entry : upper) {
            std::vector<Float3>& quads = lower[entry.first].verticesQuadVect;
            std::vector<Float2>& texCoords = lower[entry.first].texCoordQuadVect;
            quads.insert(quads.end(), entry.second.verticesQuadVect.begin(), entry.second.verticesQuadVect.end());
            texCoords.insert(texCoords.end(), entry.second.texCoordQuadVect.begin(),
                             entry.second.texCoordQuadVect.end());
        }
        ASSERT_EQ(lower.size(), sequential.size());
        for (const auto& entry : sequential) {
            EXPECT_EQ(lower[entry.first].verticesQuadVect, entry.second.verticesQuadVect) << "near " << near;
            EXPECT_EQ(lower[entry.first].texCoordQuadVect, entry.second.texCoordQuadVect) << "near " << near;
        }

        // The same through the region, with the settings.
        setSetting(near ? "enable_parallelization_regions_near" : "enable_parallelization_regions_far", true);
        // The region's own load, with the parallel setting on and then off, must give the same
        // counts.
        const std::pair<int, int> parallel = region->loadStatic(near, {});
        region->clearStatic();
        setSetting(near ? "enable_parallelization_regions_near" : "enable_parallelization_regions_far", false);
        EXPECT_EQ(region->loadStatic(near, {}), parallel);
        region->clearStatic();
    }
    stopRegionWorkerThread();
}

TEST_F(WorldRegionTest, ManageErasesDestroyedObjectsAndHandsOverMovedOnes) {
    region->addCustomObject(CustomObject(Float3(10.f, 0.f, 0.f), 0, false, ""));
    region->addCustomObject(CustomObject(Float3(20.f, 0.f, 0.f), 1, false, ""));
    region->addCustomObject(CustomObject(Float3(30.f, 0.f, 0.f), 2, true, ""));
    region->addCustomObject(CustomObject(Float3(40.f, 0.f, 0.f), 3, false, ""));
    // Type 1 destroys itself. Type 3 moves to x = 140, outside the region's range of [0, 100).
    hooks.onManage = [](CustomObject* object) {
        if (object->getType() == 1) {
            object->setDestroyed(true);
        }
        if (object->getType() == 3) {
            object->setPosition(Float3(140.f, 0.f, 0.f));
        }
    };
    std::vector<CustomObject> moved;
    // The hooks run for the local objects 0, 1 and 3 only. The destroyed object's uninit comes
    // after the pass. The moved object is handed out in moved, and type 0 and the global object 2
    // stay.
    region->manage(moved);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"manage 0", "manage 1", "manage 3", "uninit 1"}))
        << "the global object runs from the global list only";
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].getType(), 3);
    ASSERT_EQ(region->getCustomObjects().size(), 2u);
    EXPECT_EQ(region->getCustomObjects()[1].getType(), 2);
    EXPECT_TRUE(region->getUsedThisFrame());

    // A destroyed global object leaves its region too, so it is not saved.
    hooks.calls.clear();
    // Runs the global list once, then marks the global object destroyed so the next region pass
    // erases it.
    CustomObject::manageGlobalCustomObjects();
    globalCustomObjects[0]->setDestroyed(true);
    region->manage(moved);
    ASSERT_EQ(region->getCustomObjects().size(), 1u);
    EXPECT_EQ(region->getCustomObjects()[0].getType(), 0);
}

// Hooks that add and remove objects of the region they run in, during
// manage and draw: the objects being run never move under them.
TEST_F(WorldRegionTest, HooksMayAddAndRemoveObjectsOfTheirOwnRegion) {
    region->addElement(cubeAt(0, 0, 0));
    for (int i = 0; i < 4; i++) {
        region->addCustomObject(CustomObject(Float3(10.f * i, 50.f, 50.f), i, false, ""));
    }
    // The hooks reach the region through this pointer while it is running them.
    WorldRegion* const own = region.get();
    int added = 0;
    // Each call adds 50 objects with types cycling through 100, 101 and 102. It removes the object
    // 10 to the right and the first added object, then checks that the running object did not
    // move.
    const auto edit = [&](CustomObject* object) {
        const Float3 position = object->getPosition();
        for (int i = 0; i < 50; i++) {
            own->addCustomObject(CustomObject(Float3(90.f, 10.f + i, 50.f), 100 + added++ % 3, false, ""));
        }
        own->removeCustomObject(position + Float3(10.f, 0.f, 0.f), false);
        own->removeCustomObject(Float3(90.f, 10.f, 50.f), false);
        EXPECT_EQ(object->getPosition(), position);
    };
    hooks.onManage = edit;
    hooks.onDraw = edit;
    std::vector<CustomObject> moved;
    region->manage(moved);
    const size_t afterManage = region->getCustomObjects().size();
    EXPECT_GT(afterManage, 4u);
    EXPECT_EQ(region->getCustomObjects()[0].getType(), 0);

    // Drawing requires loaded static data, as the last death test shows. The draw hooks then add
    // more objects.
    region->loadStatic(false, {});
    region->draw();
    EXPECT_GT(region->getCustomObjects().size(), afterManage);

    // Clearing the region from a hook ends every object once the pass is over.
    hooks.onManage = [&](CustomObject*) { own->clearAll(); };
    hooks.onDraw = nullptr;
    region->manage(moved);
    EXPECT_TRUE(region->isEmpty());
    EXPECT_TRUE(region->getCustomObjects().empty());
}

TEST_F(WorldRegionTest, ListsRoundTripThroughTheWorldFile) {
    region->addElement(cubeAt(1, 2, 3));
    region->addElement(cubeAt(4, 5, 6, GHOST));
    region->addCustomObject(CustomObject(Float3(1.f, 2.f, 3.f), 4, false, ""));
    // The zone list is saved first and the object list second, and they must be loaded back in the
    // same order.
    FILE* file = tmpfile();
    region->saveToFile(file, false);
    region->saveToFile(file, true);
    // Each list starts with an 8-byte header (count and extra bytes). Then come two zone records
    // of 56 bytes and one object record of 20 bytes.
    EXPECT_EQ(ftell(file), long(8 + 2 * 56 + 8 + 20));
    rewind(file);
    WorldRegion copy(REGION_EDGE, CENTER);
    copy.loadFromFile(file, false);
    copy.loadFromFile(file, true);
    fclose(file);
    ASSERT_EQ(copy.getCubeZones().size(), 2u);
    // cubeAt(4,5,6) is centred at (45, 55, 65).
    EXPECT_EQ(copy.getCubeZones()[1].getCenter(), Float3(45.f, 55.f, 65.f));
    EXPECT_EQ(copy.getCubeZones()[1].getType(), GHOST);
    ASSERT_EQ(copy.getCustomObjects().size(), 1u);
    EXPECT_EQ(copy.getCustomObjects()[0].getType(), 4);
}

using WorldRegionDeathTest = WorldRegionTest;

// Counts and extra bytes of a list, as a world file gives them.
std::string listHeader(int32_t count, int32_t extra) {
    // Two int32 values in host byte order: the record count, then the count of extra bytes.
    std::string bytes(8, '\0');
    memcpy(&bytes[0], &count, 4);
    memcpy(&bytes[4], &extra, 4);
    return bytes;
}

TEST_F(WorldRegionDeathTest, BadListsInTheWorldFile) {
    // The count must lie between 0 and the number of whole smallest records that fit in the bytes
    // left in the file.
    const char* const FITS = "count >= 0 && count <= bytesLeftInFile(file) / smallestRecord";
    struct Case {
        const char* what;
        std::string bytes;
        bool objects;
        const char* condition;
        const char* message;
    };
    // A header cut to 6 bytes fails the extra-bytes check. Two zones with room for only one fail
    // the fit check. So does a negative count, and so does a huge object count with 40 bytes
    // behind it.
    const Case cases[] = {
        {"extra bytes", listHeader(0, 4), false, "sizeAdditionnalData == 0", nullptr},
        {"a file that ends in the header", listHeader(0, 0).substr(0, 6), false, "sizeAdditionnalData == 0",
         nullptr},
        {"more zones than bytes", listHeader(2, 0) + std::string(56, '\0'), false, FITS,
         "corrupt world file"},
        {"a negative count", listHeader(-3, 0), true, FITS, "corrupt world file"},
        {"a huge object count", listHeader(0x7fffffff, 0) + std::string(40, '\0'), true, FITS,
         "corrupt world file"},
    };
    for (const Case& c : cases) {
        testfiles::writeFile("list.bin", c.bytes);
        // The file is opened inside the statement that EXPECT_EXIT runs, so the loading happens in
        // the dying process.
        EXPECT_EXIT(
            {
                FILE* file = fopen("list.bin", "rb");
                region->loadFromFile(file, c.objects);
            },
            testing::ExitedWithCode(1),
            testing::ContainsRegex(testfiles::fatalReportPattern("src/WorldRegion", c.condition, c.message)))
            << c.what;
    }
}

// Drawing before any load fails with a bare "false". Loading twice fails the check that the
// buffers and table are still null.
TEST_F(WorldRegionDeathTest, StaticDataBuiltTwiceOrDrawnWithoutIt) {
    EXPECT_EXIT(region->draw(), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("src/WorldRegion", "false", nullptr)));
    region->loadStatic(false, {});
    EXPECT_EXIT(region->loadStatic(false, {}), testing::ExitedWithCode(1),
                testing::ContainsRegex(
                    testfiles::fatalReportPattern("src/WorldRegion", "vbo == NULL && cubesTable == NULL", nullptr)));
}
