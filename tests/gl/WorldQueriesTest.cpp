/*
 * Tests the world's point, column, segment and object queries and its two shadow passes on the
 * fixture's world, whose table starts as 2 x 2 x 2 regions with a cube edge of 1. Each test adds
 * cube types and zones through the fixture, asks the world, and compares the answers with
 * hand-worked positions. The shadow tests capture standard output and compare the progress text
 * line by line. No test here grows the table beyond its starting size.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "IndexedWorldFixture.h"
#include "OutputCapture.h"

class WorldQueriesTest : public IndexedWorldFixture {
protected:
    // The lowest finite float, which getUppermostYPoint returns when no zone lies under the
    // column.
    static constexpr float NOTHING_BELOW = -std::numeric_limits<float>::max();
};

// Every query at a point outside the table gives its empty answer, and the last check shows that
// asking does not grow the table.
TEST_F(WorldQueriesTest, PointQueriesOutsideTheTableAnswerNothingAndLeaveItAsItIs) {
    const Float3 far(100.f, 0.f, 0.f);
    Float3 center;
    Float3 size;
    EXPECT_EQ(world->getCubeTypeAt(far), -1);
    EXPECT_EQ(world->getCollidingCubeInfos(far, center, size), -1);
    EXPECT_FALSE(world->isThere3DIntersectionPoint(far));
    EXPECT_EQ(world->getObjectTypeAt(far), -1);
    EXPECT_EQ(world->getUppermostYPoint(100.f, 0.f), NOTHING_BELOW);
    EXPECT_EQ(world->getTableRegionSize(), Int3(2, 2, 2));
}

// The ghost zone is not collidable. The cube-type query sees it only after its region has loaded
// its static data, and the collision queries never see it. The solid zone answers even with its
// region unloaded.
TEST_F(WorldQueriesTest, ANonCollidableCubeIsSeenOnlyByTheCubeTypeOfALoadedRegion) {
    const int solid = addType(true);
    const int ghost = addType(false);
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), ghost);
    world->addCubeZone(Int3(-2, 0, 0), Int3(-1, 1, 1), solid);
    const Float3 inGhost(0.5f, 0.5f, 0.5f);
    const Float3 inSolid(-1.5f, 0.5f, 0.5f);
    Float3 center;
    Float3 size;
    EXPECT_EQ(world->getCubeTypeAt(inGhost), -1);
    regionAtAbsoluteIndex(Int3(0, 0, 0))->loadStatic(false, {});
    EXPECT_EQ(world->getCubeTypeAt(inGhost), ghost);
    EXPECT_EQ(world->getCollidingCubeInfos(inGhost, center, size), -1);
    EXPECT_FALSE(world->isThere3DIntersectionPoint(inGhost));

    EXPECT_EQ(world->getCubeTypeAt(inSolid), solid);
    EXPECT_EQ(world->getCollidingCubeInfos(inSolid, center, size), solid);
    EXPECT_EQ(center, Float3(-1.5f, 0.5f, 0.5f));
    EXPECT_EQ(size, Float3(1.f, 1.f, 1.f));
    EXPECT_TRUE(world->isThere3DIntersectionPoint(inSolid));
}

// The upper zone spans x and z in [0, 1] and the lower one spans [0, 2], with tops 10 and 1.
TEST_F(WorldQueriesTest, TheUppermostPointIsTheTopOfTheHighestZoneStrictlyAroundTheColumn) {
    const int t = addType();
    world->addCubeZone(Int3(0, 0, 0), Int3(2, 1, 2), t);
    world->addCubeZone(Int3(0, 9, 0), Int3(1, 10, 1), t);
    EXPECT_EQ(world->getUppermostYPoint(0.5f, 0.5f), 10.f) << "the zone of absolute region 2";
    // x = 1 lies on the upper zone's side, so only the lower zone surrounds the column strictly,
    // and its top 1 is returned.
    EXPECT_EQ(world->getUppermostYPoint(1.f, 0.5f), 1.f) << "on the side of the upper zone";
    EXPECT_EQ(world->getUppermostYPoint(1.5f, 1.5f), 1.f);
    EXPECT_EQ(world->getUppermostYPoint(2.f, 0.5f), NOTHING_BELOW) << "on the side of the lower zone";
}

// The zone spans x in [5, 6]. Samples start at the second point and step one cube toward the
// first. Going from -3 to 10, the samples 10, 9, 8, 7, 6 first touch the zone at 6. Going from 10
// to 0, the samples 0 to 5 first touch it at 5.
TEST_F(WorldQueriesTest, SegmentsHitSolidCubesInAnyRegionTheyCross) {
    const int t = addType();
    world->addCubeZone(Int3(5, 0, 0), Int3(6, 1, 1), t);
    Float3 hit;
    EXPECT_TRUE(world->isThere3DIntersection(Float3(-3.f, 0.5f, 0.5f), Float3(10.f, 0.5f, 0.5f), hit));
    EXPECT_EQ(hit, Float3(6.f, 0.5f, 0.5f));
    EXPECT_TRUE(world->isThere3DIntersection(Float3(10.f, 0.5f, 0.5f), Float3(0.f, 0.5f, 0.5f), hit));
    EXPECT_EQ(hit, Float3(5.f, 0.5f, 0.5f));
    EXPECT_FALSE(world->isThere3DIntersection(Float3(5.5f, 0.5f, 0.5f), Float3(5.5f, 0.5f, 0.5f), hit))
        << "a segment of length 0 tests nothing";
    EXPECT_FALSE(world->isThere3DIntersection(Float3(-3.f, 2.5f, 0.5f), Float3(10.f, 2.5f, 0.5f), hit));
    EXPECT_FALSE(world->isThere3DIntersection(Float3(-500.f, 0.5f, 0.5f), Float3(-400.f, 0.5f, 0.5f), hit));
}

TEST_F(WorldQueriesTest, ObjectsAreFoundWithinHalfACubeOfThePoint) {
    world->addCustomObject(Float3(1.f, 1.f, 1.f), 4, false, "");
    EXPECT_EQ(world->getObjectTypeAt(Float3(1.4f, 0.6f, 1.f)), 4);
    EXPECT_EQ(world->getObjectTypeAt(Float3(1.5f, 1.f, 1.f)), -1);
    EXPECT_EQ(world->getObjectTypeAt(Float3(-1.f, 1.f, 1.f)), -1);
}

// With fast_shadows on, each pass prints one refusal line and leaves every face flag of the zone
// false.
TEST_F(WorldQueriesTest, ShadowPassesRefuseToRunWithFastShadows) {
    const int t = addType();
    world->addCubeZone(Int3(0, 0, 0), Int3(2, 2, 2), t);
    deviceManager->getConfig().bools["fast_shadows"] = true;
    StdoutCapture stdoutCapture;
    world->calculateShadowsOneRegion(Float3(0.5f, 0.5f, 0.5f));
    world->calculateShadowsAll();
    const std::string refusal = "Calculating shadows is useless and disabled (fast_shadows is true)\n";
    EXPECT_EQ(stdoutCapture.take(), refusal + refusal);
    const CubeZone& zone = regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones()[0];
    for (int k = 0; k < 6; k++) {
        EXPECT_FALSE(zone.faceShadowed[k]);
    }
}

TEST_F(WorldQueriesTest, ShadowsOfOneRegion) {
    const int t = addType();
    world->addCubeZone(Int3(1, 1, 1), Int3(3, 3, 3), t);
    StdoutCapture stdoutCapture;
    world->calculateShadowsOneRegion(Float3(0.5f, 0.5f, 0.5f));
    // The region is named by its table index, not its absolute index, and a single "=" marks its
    // progress.
    EXPECT_EQ(stdoutCapture.take(),
              "Calculating shadows for region 1x1x1:\n=\nCalculating shadows done.\n");
    const CubeZone& zone = regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones()[0];
    // Axis order: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z; the light is above, on the -x and -z side.
    const bool expected[6] = {false, true, true, false, false, true};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(zone.faceShadowed[k], expected[k]) << "face " << k;
    }
}

TEST_F(WorldQueriesTest, ShadowsOfAllRegionsGoXThenZThenY) {
    StdoutCapture stdoutCapture;
    world->calculateShadowsAll();
    // Regions are named x, y, z: x varies slowest, then z, then y.
    EXPECT_EQ(stdoutCapture.take(),
              "Calculating shadows ... please wait ... (size=BasicVector<3,?(sizeof=4)> (2;2;2;))\n"
              "Region 0x0x0 \n"
              "Region 0x1x0 \n"
              "Region 0x0x1 \n"
              "Region 0x1x1 \n"
              "Region 1x0x0 \n"
              "Region 1x1x0 \n"
              "Region 1x0x1 \n"
              "Region 1x1x1 \n"
              "... calculating shadows done.\n");
}
