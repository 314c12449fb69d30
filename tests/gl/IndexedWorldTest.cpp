/*
 * Tests an indexed world that a fixture builds with helpers such as addType,
 * regionAtAbsoluteIndex, voxels and zoneCount. A cube zone given by two corner indices becomes a
 * center and a size, is cut at region borders, and each part is stored in its own region. The
 * table of regions grows to cover new content and shrinks when a region empties. Objects that move
 * during manage are moved to their new region. Each world reads the cube edge from the settings
 * when it is built and keeps it while it lives.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "CustomObject.h"
#include "CustomObjectsCallback.h"
#include "IndexedWorldFixture.h"
#include "OutputCapture.h"
#include "Scene3D.h"
#include "TestFiles.h"

using testfiles::fatalReportPattern;

class IndexedWorldTest : public IndexedWorldFixture {};

TEST_F(IndexedWorldTest, TwoCornersGiveOneBoxWhateverTheirOrder) {
    const int t = addType();
    // Both orders must give the same box. For x the corners 0 and 2 give size 2 and center 1, and
    // y and z span 0..1, which gives size 1 and center 0.5.
    for (const auto& corners :
         {std::make_pair(Int3(0, 0, 0), Int3(2, 1, 1)), std::make_pair(Int3(2, 1, 1), Int3(0, 0, 0))}) {
        Float3 center;
        Float3 size;
        world->getCenterAndSizeFromPos1AndPos2_(corners.first, corners.second, center, size);
        EXPECT_EQ(center, Float3(1.f, 0.5f, 0.5f));
        EXPECT_EQ(size, Float3(2.f, 1.f, 1.f));
    }
    // The reversed order is also passed to addCubeZone, and the one stored zone still has the
    // center worked out above.
    EXPECT_TRUE(world->addCubeZone(Int3(2, 1, 1), Int3(0, 0, 0), t));
    const std::vector<CubeZone>& zones = regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].getCenter(), Float3(1.f, 0.5f, 0.5f));
}

TEST_F(IndexedWorldTest, BoxesAreSplitAlongRegionBorders) {
    const int t = addType();
    // x from 2 to 6 crosses the border at 4, so regions here are four cubes wide. Region 0 gets
    // the part 2..4 (size 2) and region 1 gets the part 4..6 (center 5).
    EXPECT_TRUE(world->addCubeZone(Int3(2, 0, 0), Int3(6, 1, 1), t));
    // x from 0 to 4 ends on the border rather than crossing it, so region 0 holds it as a second
    // zone of size 4.
    EXPECT_TRUE(world->addCubeZone(Int3(0, 1, 0), Int3(4, 2, 1), t));
    ASSERT_EQ(regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones().size(), 2u);
    ASSERT_EQ(regionAtAbsoluteIndex(Int3(1, 0, 0))->getCubeZones().size(), 1u);
    EXPECT_EQ(regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones()[0].getSize(), Float3(2.f, 1.f, 1.f));
    EXPECT_EQ(regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones()[1].getSize(), Float3(4.f, 1.f, 1.f))
        << "a box that only touches the next region stays whole";
    EXPECT_EQ(regionAtAbsoluteIndex(Int3(1, 0, 0))->getCubeZones()[0].getCenter(), Float3(5.f, 0.5f, 0.5f));
}

TEST_F(IndexedWorldTest, ABoxBelowTheTableIsSplitIntoTheRightRegionsWhileTheTableGrows) {
    const int t = addType();
    // With four-cube regions, the x span -10..-2 falls in region -3 (-10..-8), region -2 (-8..-4)
    // and region -1 (-4..-2). That is why there are three zones, and why the table origin moves
    // down to cover them.
    EXPECT_TRUE(world->addCubeZone(Int3(-10, -9, 0), Int3(-2, -8, 1), t));
    EXPECT_EQ(world->getTableRegionOrigin(), Int3(-3, -3, -1));
    Voxels expected;
    // The box is one cube high and deep, so the filled cells are x -10..-3 on the single row y -9,
    // z 0; the upper corner is exclusive.
    for (int x = -10; x < -2; x++) {
        expected[Cell{x, -9, 0}] = t;
    }
    EXPECT_EQ(voxels(), expected);
    EXPECT_EQ(zoneCount(), 3);
}

TEST_F(IndexedWorldTest, BadBoxesEndTheProgram) {
    addType();
    // The corners share y = 0, so the box has no thickness and the coordinate check fails. The
    // process exits with code 1 and prints a fatal report that names the source and the failed
    // condition.
    EXPECT_EXIT(world->addCubeZone(Int3(0, 0, 0), Int3(2, 0, 1), 0), testing::ExitedWithCode(1),
                testing::ContainsRegex(fatalReportPattern(
                    "src/IndexedWorld",
                    "position1.x() != position2.x() && position1.y() != position2.y() && "
                    "position1.z() != position2.z()",
                    nullptr)));
    // The Float3 overload takes a position and a size, and a negative y size fails the size check.
    EXPECT_EXIT(world->addCubeZone(Float3(0.f, 0.f, 0.f), Float3(1.f, -1.f, 1.f), 0), testing::ExitedWithCode(1),
                testing::ContainsRegex(fatalReportPattern("src/IndexedWorld", "parSize >= Float3(0.f,0.f,0.f)",
                                                          nullptr)));
}

TEST_F(IndexedWorldTest, RemovingTheLastContentOfARegionShrinksTheTable) {
    const int t = addType();
    world->addCubeZone(Int3(20, 0, 0), Int3(21, 1, 1), t);
    // x = 20 lies in region 5 with four-cube regions. From origin -1 the table runs -1..5, which
    // is seven regions along x.
    EXPECT_EQ(world->getTableRegionSize(), Int3(7, 2, 2));
    // Removing at a point with no zone returns false and leaves the table as it is.
    EXPECT_FALSE(world->removeCubeZone(Float3(30.f, 0.5f, 0.5f), false));
    EXPECT_TRUE(world->removeCubeZone(Float3(20.5f, 0.5f, 0.5f), false));
    // Once region 5 is empty the table drops back to its two-by-two-by-two start at origin -1.
    EXPECT_EQ(world->getTableRegionSize(), Int3(2, 2, 2));
    EXPECT_EQ(world->getTableRegionOrigin(), Int3(-1, -1, -1));

    world->addCubeZone(Int3(20, 0, 0), Int3(21, 1, 1), t);
    // The object at x 22 lies in the same region 5 as the zone.
    world->addCustomObject(Float3(22.f, 1.f, 1.f), 0, false, "");
    EXPECT_TRUE(world->removeCubeZone(Float3(20.5f, 0.5f, 0.5f), false));
    EXPECT_EQ(world->getTableRegionSize(), Int3(7, 2, 2)) << "the object keeps the region";
    EXPECT_TRUE(world->removeCustomObject(Float3(22.f, 1.f, 1.f), false));
    EXPECT_EQ(world->getTableRegionSize(), Int3(2, 2, 2));
}

TEST_F(IndexedWorldTest, ObjectsOnTheUppermostPoint) {
    const int t = addType();
    // No cube lies under column (1, 1), so there is no top to stand on and the call fails.
    EXPECT_FALSE(world->addCustomObjectOnUppermostPoint(1, 1, 5));
    EXPECT_TRUE(world->isRegionEmpty(Float3(1.f, 0.f, 1.f)));
    world->addCubeZone(Int3(0, 0, 0), Int3(3, 2, 3), t);
    EXPECT_TRUE(world->addCustomObjectOnUppermostPoint(1, 1, 5));
    // The zone spans y 0..2, so the object is placed at y 2, on its top face.
    EXPECT_EQ(world->getObjectTypeAt(Float3(1.f, 2.f, 1.f)), 5);
}

TEST_F(IndexedWorldTest, CubeTypesAreAddedWithALogLineAndTheLastOneTakesItsZones) {
    StdoutCapture stdoutCapture;
    const bool flags[3] = {true, false, true};
    // The first cube type gets index 0 and logs a line naming only its first picture and the
    // collidable flag.
    EXPECT_EQ(world->addCubeType("top.png", "b", "c", "d", "e", "f", flags, true), 0);
    EXPECT_EQ(stdoutCapture.take(), "Add cube type with top.png, etc. and collidable = 1\n");
    addType(false);
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), 0);
    world->addCubeZone(Int3(1, 0, 0), Int3(2, 1, 1), 1);
    // Type 1 is the last type, so removing it also removes its zone at x 1; only the cell of type
    // 0 is left.
    world->removeLastCubeType();
    EXPECT_EQ(world->getNbCubeType(), 1);
    EXPECT_EQ(voxels(), (Voxels{{Cell{0, 0, 0}, 0}}));
}

TEST_F(IndexedWorldTest, SwitchingShadowsOffDropsTheVertexData) {
    const int t = addType();
    world->addCubeZone(Int3(0, 0, 0), Int3(2, 2, 2), t);
    WorldRegion* const region = regionAtAbsoluteIndex(Int3(0, 0, 0));
    // Static vertex data is loaded first, so the test can see shadows being switched off drop it.
    region->loadStatic(false, {});
    ASSERT_TRUE(region->hasStaticData());
    world->setEnableShadows(false);
    EXPECT_FALSE(world->getEnableShadows());
    EXPECT_FALSE(region->hasStaticData());
    // Turns shadows back on so the fixture ends with shadows enabled.
    world->setEnableShadows(true);
}

namespace {

// Moves every managed object one region edge along +x on its first frame.
class MovingCallback : public CustomObjectsCallback {
public:
    void onManageCustomObject(int, CustomObject* object) override {
        // Only positions below 4 are moved, so each object moves once: x 1 becomes 5 and x 2
        // becomes 6, and later frames leave them there.
        if (object->getPosition().x() < 4.f) {
            object->setPosition(object->getPosition() + Float3(4.f, 0.f, 0.f));
        }
        managed++;
    }
    int managed = 0;
};

} // namespace

TEST_F(IndexedWorldTest, ObjectsThatMoveChangeRegion) {
    MovingCallback callback;
    world->setCustomObjectsCallback(&callback);
    world->addCustomObject(Float3(1.f, 1.f, 1.f), 2, false, "");
    world->addCustomObject(Float3(2.f, 1.f, 1.f), 3, false, "");
    GLManager::getScene3D()->camera.setPosition(Float3(0.f, 0.f, 0.f));
    // Two frames. The first moves both objects from region 0 to region 1, and the second finds
    // them there, which makes four calls in all.
    world->manage();
    world->manage();
    EXPECT_EQ(world->getObjectTypeAt(Float3(5.f, 1.f, 1.f)), 2);
    EXPECT_EQ(world->getObjectTypeAt(Float3(6.f, 1.f, 1.f)), 3);
    // -1 is what the lookup returns where no object stands.
    EXPECT_EQ(world->getObjectTypeAt(Float3(1.f, 1.f, 1.f)), -1);
    EXPECT_TRUE(regionAtAbsoluteIndex(Int3(0, 0, 0))->getCustomObjects().empty());
    EXPECT_EQ(regionAtAbsoluteIndex(Int3(1, 0, 0))->getCustomObjects().size(), 2u);
    EXPECT_EQ(callback.managed, 4) << "each object runs once per frame, in its new region too";
    // The world holds the address of a local callback, so it is cleared before the callback goes
    // out of scope.
    world->setCustomObjectsCallback(nullptr);
}

// A program that makes a second world (as the picture tests do, one after
// the other) draws it with its own cube edge, not the first world's.
TEST_F(IndexedWorldTest, EachWorldTakesTheCubeEdgeOfTheSettingsAsItStarts) {
    // The fixture's world is dropped first so each pass builds a fresh one from the current
    // settings.
    world.reset();
    XMLSimple& config = deviceManager->getConfig();
    for (const double edge : {8.0, 2.0, 1.0}) {
        config.doubles["size_one_cube"] = edge;
        world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
        EXPECT_FLOAT_EQ(CubeZone::getSizeOneCube(), float(edge));
        // A region is the cube edge times the number of cubes per region, so it scales with the
        // edge in the same way.
        EXPECT_FLOAT_EQ(world->getSizeOneRegion(), float(edge) * float(cubesPerRegion()));
        world->addCubeZone(Int3(0, 0, 0), Int3(2, 1, 1), addType());
        // A box two cubes long is 2 × edge by edge by edge; for edge 2 that is 4 by 2 by 2.
        EXPECT_EQ(regionAtAbsoluteIndex(Int3(0, 0, 0))->getCubeZones().at(0).getSize(),
                  Float3(2.f * float(edge), float(edge), float(edge)));
        // The setting is changed after the world has started, to show that the running world
        // ignores the new value.
        config.doubles["size_one_cube"] = 3.0;
        EXPECT_FLOAT_EQ(CubeZone::getSizeOneCube(), float(edge)) << "the world keeps its edge while it lives";
        world.reset();
    }
}

class HalfCubeWorldTest : public IndexedWorldFixture {
protected:
    // Every world of this fixture uses a half-unit cube edge.
    float cubeEdge() const override { return 0.5f; }
};

TEST_F(HalfCubeWorldTest, CornersTakeTheIntegerPartOfIndexTimesEdge) {
    // Index 3 × 0.5 = 1.5, and the integer part gives position 1.
    world->addCustomObject(Int3(3, 0, 0), 7, false);
    EXPECT_EQ(regionAtAbsoluteIndex(Int3(0, 0, 0))->getCustomObjects().at(0).getPosition(), Float3(1.f, 0.f, 0.f));
    EXPECT_EQ(world->getCubesSizeOneRegion(), 4);
}
