/*
 * Tests a table of regions of edge 100 that finds the region of a real position, grows to take
 * elements placed outside it and shrinks when asked. Each test gets a fresh WorldIndexator built
 * after the cube edge is set in the configuration. regionAtAbsolute subtracts the table origin
 * from an absolute region index, so tests can check that a region stays the same object while the
 * origin moves. The cases cover border arithmetic, box placement, growth and shrink, occluder
 * queries, and hooks that change the table while manage and draw run over it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "CustomObject.h"
#include "DeviceManager.h"
#include "GlHarness.h"
#include "Scene3D.h"
#include "WorldIndexator.h"
#include "WorldRegion.h"

namespace {

// With the cube edge of 10 set in SetUp, a region is 10 cubes wide.
const float REGION_EDGE = 100.f;

// Sends both the manage and the draw callback to one function; onHook must be set before
// registration, as calling an empty std::function throws.
class HookCallback : public CustomObjectsCallback {
public:
    std::function<void(CustomObject*)> onHook;

    void onManageCustomObject(int, CustomObject* object) override { onHook(object); }
    void onDrawCustomObject(int, CustomObject* object) override { onHook(object); }
};

} // namespace

// A region table of edge 100 (cube edge 10) without cube types: placement,
// growth and shrink need none.
class WorldIndexatorTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        deviceManager->getConfig().doubles["size_one_cube"] = 10.0;
        table = std::make_unique<WorldIndexator>(REGION_EDGE);
    }
    void TearDown() override {
        // The hooks object lives inside a test, so the general callback is cleared to leave no
        // pointer to it for later tests.
        table.reset();
        setGeneralCustomObjectsCallback(NULL);
        GlTest::TearDown();
    }

    // Example: with origin (-1, -1, -1), absolute (-1, 0, 0) is table index (0, 1, 1).
    const WorldRegion& regionAtAbsolute(const Int3& absolute) const {
        return *table->getWorldRegionFromTableRegionIndex(absolute - table->getTableRegionOrigin());
    }

    std::unique_ptr<WorldIndexator> table;
};

TEST_F(WorldIndexatorTest, NewTableCoversMinusOneAndZeroOnEveryAxis) {
    EXPECT_EQ(table->getTableRegionOrigin(), Int3(-1, -1, -1));
    EXPECT_EQ(table->getTableRegionSize(), Int3(2, 2, 2));
    struct Case {
        Float3 position;
        Int3 tableIndex;
    };
    // Positions floor to regions: -0.001 lies in region -1, giving index 0; 100 lies in region 1,
    // giving index 2 past the 2-wide table; -100.001 lies in region -2, giving index -1. Indices
    // outside the table are returned as they are.
    const Case cases[] = {
        {Float3(0.f, 0.f, 0.f), Int3(1, 1, 1)},
        {Float3(-0.001f, 0.f, 0.f), Int3(0, 1, 1)},
        {Float3(99.9f, -100.f, -0.5f), Int3(1, 0, 0)},
        {Float3(100.f, 0.f, -100.001f), Int3(2, 1, -1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table->getTableRegionIndexFromRealPosition(c.position), c.tableIndex) << c.position;
    }
    EXPECT_EQ(table->getRealPositionRegionCenterFromTableRegionIndex(Int3(0, 1, 1)), Float3(-50.f, 50.f, 50.f));
    EXPECT_EQ(regionAtAbsolute(Int3(-1, 0, 0)).getCenter(), Float3(-50.f, 50.f, 50.f));
    // A position outside the table counts as empty, and removing from there reports false.
    EXPECT_TRUE(table->isRegionEmpty(Float3(5000.f, 0.f, 0.f)));
    EXPECT_FALSE(table->removeCustomObject(Float3(5000.f, 0.f, 0.f), true));
}

TEST_F(WorldIndexatorTest, BoxPlacementAcrossRegionBorders) {
    struct Case {
        const char* what;
        Float3 center;
        Float3 size;
        bool placed;
        Int3 absolute;
    };
    // A box from 90 to 110 crosses the border at 100 by a whole cube and is refused; one from
    // 0.005 to 100.005 overshoots by less than a cube and is kept. A point on a border goes to the
    // region above it.
    const Case cases[] = {
        {"one region edge from a border", Float3(50.f, 50.f, 50.f), Float3(100.f, 100.f, 100.f), true, Int3(0, 0, 0)},
        {"below the origin", Float3(-50.f, 5.f, -50.f), Float3(100.f, 10.f, 100.f), true, Int3(-1, 0, -1)},
        {"crossing by rounding only", Float3(50.005f, 5.f, 5.f), Float3(100.f, 10.f, 10.f), true, Int3(0, 0, 0)},
        {"crossing by a cube", Float3(100.f, 5.f, 5.f), Float3(20.f, 10.f, 10.f), false, Int3()},
        {"a point on a border", Float3(100.f, 0.f, 0.f), Float3(0.f, 0.f, 0.f), true, Int3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so growth from one case cannot change the next.
        table.reset();
        table = std::make_unique<WorldIndexator>(REGION_EDGE);
        const bool placed = table->addElement(CubeZone(c.center, c.size, 0));
        EXPECT_EQ(placed, c.placed) << c.what;
        if (placed) {
            EXPECT_EQ(regionAtAbsolute(c.absolute).getCubeZones().size(), 1u) << c.what;
        } else {
            EXPECT_EQ(table->getTableRegionSize(), Int3(2, 2, 2)) << c.what << ": table unchanged";
        }
    }
}

TEST_F(WorldIndexatorTest, GrowsOnOneSideKeepingAbsoluteIndicesThenShrinksBack) {
    ASSERT_TRUE(table->addElement(CubeZone(Float3(-50.f, 50.f, 50.f), Float3(10.f, 10.f, 10.f), 0)));
    const WorldRegion* before = &regionAtAbsolute(Int3(-1, 0, 0));

    // x 250 is region 2 and z -150 is region -2, so x spans -1 to 2 (size 4) and z spans -2 to 0
    // (size 3).
    ASSERT_TRUE(table->addElement(CustomObject(Float3(250.f, 50.f, -150.f), 3, false, "")));
    EXPECT_EQ(table->getTableRegionOrigin(), Int3(-1, -1, -2));
    EXPECT_EQ(table->getTableRegionSize(), Int3(4, 2, 3));
    EXPECT_EQ(&regionAtAbsolute(Int3(-1, 0, 0)), before) << "regions keep their absolute index";
    EXPECT_EQ(regionAtAbsolute(Int3(2, 0, -2)).getCustomObjects().size(), 1u);
    EXPECT_EQ(regionAtAbsolute(Int3(2, 0, -2)).getCenter(), Float3(250.f, 50.f, -150.f));

    EXPECT_TRUE(table->removeCustomObject(Float3(250.f, 50.f, -150.f), false));
    // Removing an object does not shrink the table; only removeUnusedRegions does.
    table->removeUnusedRegions();
    EXPECT_EQ(table->getTableRegionOrigin(), Int3(-1, -1, -1));
    EXPECT_EQ(table->getTableRegionSize(), Int3(2, 2, 2));
    EXPECT_EQ(&regionAtAbsolute(Int3(-1, 0, 0)), before);

    // Far from the origin: the shrink keeps the box of what is left.
    ASSERT_TRUE(table->addElement(CubeZone(Float3(-350.f, 5.f, 5.f), Float3(10.f, 10.f, 10.f), 0)));
    // x -350 is region -4 and x -550 is region -6; once the latter goes, the table keeps regions
    // -4 to 0 on x.
    ASSERT_TRUE(table->addElement(CubeZone(Float3(-550.f, 5.f, 5.f), Float3(10.f, 10.f, 10.f), 0)));
    EXPECT_EQ(table->getTableRegionOrigin(), Int3(-6, -1, -1));
    EXPECT_TRUE(table->removeCubeZone(Float3(-550.f, 5.f, 5.f), false));
    table->removeUnusedRegions();
    EXPECT_EQ(table->getTableRegionOrigin(), Int3(-4, -1, -1));
    EXPECT_EQ(table->getTableRegionSize(), Int3(5, 2, 2));
}

TEST_F(WorldIndexatorTest, OccludersOfARegionForLoadingAndForStaticShadows) {
    // One zone per region of the table, grown to x and z in [-1, 1].
    int id = 0;
    for (int x = -1; x <= 1; x++) {
        for (int y = -1; y <= 0; y++) {
            for (int z = -1; z <= 1; z++) {
                // Ids follow the x, y, z loop order, so the type of absolute (x, y, z) is (x+1)*6
                // + (y+1)*3 + (z+1).
                const Float3 center(100.f * x + 50.f, 100.f * y + 50.f, 100.f * z + 50.f);
                ASSERT_TRUE(table->addElement(CubeZone(center, Float3(10.f, 10.f, 10.f), id++)));
            }
        }
    }
    const auto typesOf = [](const std::vector<CubeZone*>& zones) {
        std::vector<int> types;
        for (const CubeZone* zone : zones) {
            types.push_back(zone->getType());
        }
        return types;
    };
    // Type of absolute (x, y, z) = (x+1)*6 + (y+1)*3 + (z+1); table index (1, *, 1) is absolute (0, *, 0).
    EXPECT_EQ(typesOf(table->getAllOcclusiveObjectsForOneRegion(Int3(1, 0, 1), true)),
              (std::vector<int>{7, 13, 8, 14, 10, 16, 11, 17}));
    // Without the flag the query returns the region, its -x and -z neighbours and the same three
    // one level up (types 7, 1, 6, 10, 4, 9), in that order.
    EXPECT_EQ(typesOf(table->getAllOcclusiveObjectsForOneRegion(Int3(1, 0, 1), false)),
              (std::vector<int>{7, 1, 6, 10, 4, 9}));
    // In the table's corner column only the two stacked zones there, types 14 and 17, are found.
    EXPECT_EQ(typesOf(table->getAllOcclusiveObjectsForOneRegion(Int3(2, 1, 2), true)), (std::vector<int>{14, 17}));
}

// Hooks that create objects beyond the table (it grows), remove them and
// ask for the table to shrink while manage and draw run over its regions.
TEST_F(WorldIndexatorTest, HooksMayGrowAndShrinkTheTableDuringManageAndDraw) {
    HookCallback hooks;
    int calls = 0;
    hooks.onHook = [&](CustomObject* object) {
        // The far x cycles through 1000 to 1400, past the table, so each call grows it; calls
        // counts the calls.
        const Float3 far(1000.f + 100.f * (calls % 5), 50.f, 50.f);
        calls++;
        table->addElement(CustomObject(far, 1, false, ""));
        table->addElement(CustomObject(object->getPosition() + Float3(1.f, 0.f, 0.f), 2, false, ""));
        table->removeCustomObject(far, false);
        table->removeCustomObject(object->getPosition(), true);
        table->removeUnusedRegions();
        object->setPosition(object->getPosition() + Float3(-30.f, 0.f, 0.f));
    };
    setGeneralCustomObjectsCallback(&hooks);
    for (int i = 0; i < 4; i++) {
        table->addElement(CustomObject(Float3(20.f * i, 50.f, 50.f), 0, false, ""));
    }
    deviceManager->getConfig().doubles["max_view_distance_detailed_in_region_units"] = 0.0;
    GLManager::getScene3D()->camera.setPosition(Float3(50.f, 50.f, 50.f));
    for (int frame = 0; frame < 6; frame++) {
        table->manage(300.f);
        table->draw(300.f, false);
    }
    // Each far object is removed by its own hook, so after the deferred shrinks the table stops
    // below region 10 on x.
    EXPECT_GT(calls, 10);
    EXPECT_LT(table->getTableRegionOrigin().x() + table->getTableRegionSize().x(), 10)
        << "the shrinks asked for during the frames took place at their end";
}
