/*
 * Tests CubeZone's box geometry, its lookups of cube types, its reading of the device settings and
 * its two shadow entry points, against a live type list from the fixture. SetUp adds one
 * collidable and one non-collidable plain type, whose ids `solid` and `ghost` the tests give to
 * their zones, and TearDown turns the static enableShadows flag back on after tests that switch it
 * off. The settings tests show the cube edge is read once and kept, while fast_shadows is read
 * again on each save.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "CubesTable.h"
#include "DeviceManager.h"
#include "CubeTypesFixture.h"
#include "GlHarness.h"

using testing::ExitedWithCode;

namespace {

const bool ALL_FLAGS[3] = {true, true, true};

// The stream position after saving is the number of bytes written, so record sizes can be compared
// without parsing the record.
long recordSize(const CubeZone& zone) {
    FILE* file = tmpfile();
    zone.saveToFile(file);
    const long size = ftell(file);
    fclose(file);
    return size;
}

} // namespace

class CubeZoneGlTest : public CubeTypesFixture {
protected:
    void SetUp() override {
        CubeTypesFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // With only these two types in the list, id 2 used below is just past its end.
        solid = addPlainType(true);
        ghost = addPlainType(false);
    }

    void TearDown() override {
        // enableShadows is static, so it is reset here to keep one test's setting out of the next.
        CubeZone::enableShadows = true;
        CubeTypesFixture::TearDown();
    }

    int solid = -1;
    int ghost = -1;
};

TEST_F(CubeZoneGlTest, PointTestIncludesTheBoxBounds) {
    // Centre (10, 20, 30) with size (2, 4, 6) gives half sizes 1, 2, 3 and bounds x 9..11, y
    // 18..22, z 27..33; the cases sit on these bounds or just past them.
    const CubeZone zone(Float3(10.f, 20.f, 30.f), Float3(2.f, 4.f, 6.f), solid);
    struct Case {
        const char* label;
        Float3 point;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"centre", Float3(10.f, 20.f, 30.f), true},
        {"on a face", Float3(11.f, 20.f, 30.f), true},
        {"on an edge", Float3(9.f, 22.f, 30.f), true},
        {"on a corner", Float3(11.f, 18.f, 33.f), true},
        {"on the opposite corner", Float3(9.f, 22.f, 27.f), true},
        {"just beyond a face", Float3(11.001f, 20.f, 30.f), false},
        {"beyond on y only", Float3(10.f, 17.9f, 30.f), false},
        {"beyond on z only", Float3(10.f, 20.f, 33.01f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zone.isThere3DIntersectionPoint(c.point), c.inside) << c.label;
    }
}

TEST_F(CubeZoneGlTest, NonCollidableZoneHasNoPointInsideButMarksItsType) {
    const CubeZone zone(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), ghost);
    types->initUnused();
    // Even the centre is not inside a non-collidable zone, yet the type was fetched, which marks
    // it used.
    EXPECT_FALSE(zone.isThere3DIntersectionPoint(Float3(0.f, 0.f, 0.f)));
    EXPECT_TRUE(types->cubeTypes[unsigned(ghost)]->used);
    EXPECT_FALSE(types->cubeTypes[unsigned(solid)]->used);
}

TEST_F(CubeZoneGlTest, PointTestWithABadTypeIdIsFatal) {
    // -1 fails a sign check here, unlike getCubeType where it wraps to a large unsigned value.
    const CubeZone negative(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), -1);
    EXPECT_EXIT(negative.isThere3DIntersectionPoint(Float3(0.f, 0.f, 0.f)), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("src/CubeZone", "id >= 0", nullptr)));
    const CubeZone beyond(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), 2);
    EXPECT_EXIT(beyond.isThere3DIntersectionPoint(Float3(0.f, 0.f, 0.f)), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("src/CubeZone", "id < cubeTypes.size()", nullptr)));
}

TEST_F(CubeZoneGlTest, ManageMarksOnlyTypesInTheList) {
    types->initUnused();
    CubeZone(Float3(0.f, 0.f, 0.f), Float3(1.f, 1.f, 1.f), ghost).manage();
    EXPECT_TRUE(types->cubeTypes[unsigned(ghost)]->used);
    EXPECT_FALSE(types->cubeTypes[unsigned(solid)]->used);
    // Ids 2 and -1 are outside the list; manage passes over them without a fatal exit and marks
    // nothing.
    CubeZone(Float3(0.f, 0.f, 0.f), Float3(1.f, 1.f, 1.f), 2).manage();
    CubeZone(Float3(0.f, 0.f, 0.f), Float3(1.f, 1.f, 1.f), -1).manage();
    EXPECT_FALSE(types->cubeTypes[unsigned(solid)]->used);
}

TEST_F(CubeZoneGlTest, CubeEdgeIsReadOnceFromTheSettings) {
    XMLSimple& config = deviceManager->getConfig();
    config.doubles["size_one_cube"] = 10.0;
    EXPECT_FLOAT_EQ(CubeZone::getSizeOneCube(), 10.f);
    // The first read fixed 10; the 5.0 written after it is not seen.
    config.doubles["size_one_cube"] = 5.0;
    EXPECT_FLOAT_EQ(CubeZone::getSizeOneCube(), 10.f) << "later changes of the setting have no effect";
}

TEST_F(CubeZoneGlTest, AbsentCubeEdgeReadsAsZeroAndStays) {
    XMLSimple& config = deviceManager->getConfig();
    config.doubles.erase("size_one_cube");
    // Reading the absent key gives 0 and adds the key, and that 0 then stays even after 10 is
    // written.
    EXPECT_EQ(CubeZone::getSizeOneCube(), 0.f);
    EXPECT_EQ(config.doubles.count("size_one_cube"), 1u) << "reading the absent key adds it";
    config.doubles["size_one_cube"] = 10.0;
    EXPECT_EQ(CubeZone::getSizeOneCube(), 0.f);
}

TEST_F(CubeZoneGlTest, SavingReadsTheFastShadowsSettingEachTime) {
    CubeZone zone(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), solid);
    for (int i = 0; i < 6; i++) {
        // Six points on face 1 only.
        zone.shadowTriangles[1].push_back(Float3(5.f, float(i), 0.f));
    }
    XMLSimple& config = deviceManager->getConfig();
    config.bools["fast_shadows"] = true;
    // With fast shadows on, the record is 56 bytes; with them off it grows by 6 * 12, twelve bytes
    // for each of the six points.
    EXPECT_EQ(recordSize(zone), 56);
    config.bools["fast_shadows"] = false;
    EXPECT_EQ(recordSize(zone), 56 + 6 * 12);
    config.bools.erase("fast_shadows");
    EXPECT_EQ(recordSize(zone), 56 + 6 * 12) << "an absent setting reads as off";
}

TEST_F(CubeZoneGlTest, SegmentWalkStopsWithinTheSegment) {
    const CubeZone zone(Float3(0.f, 0.f, 0.f), Float3(4.f, 4.f, 4.f), solid);
    Float3 hit(99.f, 99.f, 99.f);
    // A box of edge 4 at the origin spans x -2..2; walking from x 10 to x -10, the hit is reported
    // at -2, on the second point's side.
    EXPECT_TRUE(zone.isThere3DIntersection(Float3(10.f, 0.f, 0.f), Float3(-10.f, 0.f, 0.f), hit));
    EXPECT_FLOAT_EQ(hit.x(), -2.f);
    EXPECT_FLOAT_EQ(hit.y(), 0.f);

    struct Case {
        const char* label;
        Float3 first;
        Float3 second;
        int type;
    };
    const std::vector<Case> misses = {
        {"line passes beside the box", Float3(10.f, 50.f, 0.f), Float3(-10.f, 50.f, 0.f), solid},
        {"segment ends before the box", Float3(-5.f, 0.f, 0.f), Float3(-10.f, 0.f, 0.f), solid},
        {"first not beyond second on x", Float3(-10.f, 0.f, 0.f), Float3(10.f, 0.f, 0.f), solid},
        {"one point", Float3(0.f, 0.f, 0.f), Float3(0.f, 0.f, 0.f), solid},
        {"type not collidable", Float3(10.f, 0.f, 0.f), Float3(-10.f, 0.f, 0.f), ghost},
    };
    for (const Case& c : misses) {
        const CubeZone box(Float3(0.f, 0.f, 0.f), Float3(4.f, 4.f, 4.f), c.type);
        hit = Float3(99.f, 99.f, 99.f);
        EXPECT_FALSE(box.isThere3DIntersection(c.first, c.second, hit)) << c.label;
        // On a miss the hit argument is left as it was.
        EXPECT_EQ(hit, Float3(99.f, 99.f, 99.f)) << c.label;
    }
}

TEST_F(CubeZoneGlTest, FastShadowEntryPointSetsFlagsEvenWithShadowsOff) {
    // A caster over the zone's +y layer leaves shadow on that layer.
    std::vector<CubeZone> zones = {CubeZone(Float3(-5.f, -5.f, -5.f), Float3(10.f, 10.f, 10.f), solid),
                                   CubeZone(Float3(5.f, 15.f, 5.f), Float3(10.f, 10.f, 10.f), solid)};
    std::vector<CubeZone*> occluders = {&zones[0], &zones[1]};
    const CubesTable table(10.f, 40.f, Float3(0.f, 0.f, 0.f), zones, &occluders);
    const bool selfShadowing[6] = {true, false, true, false, true, false};

    struct Case {
        bool enabled;
        bool triangles;
        bool expectTriangles;
    };
    // The face flags must match selfShadowing in every case, shadows off included; points appear
    // only with shadows on and triangles asked for.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", triangles " << c.triangles);
        CubeZone::enableShadows = c.enabled;
        // Each case works on a fresh copy of zones[0], so points from an earlier case cannot be
        // counted again.
        CubeZone zone = zones[0];
        zone.calculateFastShadows(table, c.triangles);
        size_t points = 0;
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(zone.faceShadowed[k], selfShadowing[k]);
            points += zone.shadowTriangles[k].size();
        }
        EXPECT_EQ(points > 0, c.expectTriangles);
    }
}

TEST_F(CubeZoneGlTest, StaticShadowEntryPointDoesNothingWithShadowsOff) {
    CubeZone zone(Float3(0.f, 0.f, 0.f), Float3(100.f, 100.f, 100.f), solid);
    CubeZone roof(Float3(0.f, 200.f, 0.f), Float3(400.f, 10.f, 400.f), solid);
    const std::vector<CubeZone*> occluders = {&zone, &roof};
    const Float3 light(-3000.f, 10000.f, -3000.f);

    CubeZone::enableShadows = false;
    // With shadows off, both face flags and triangles stay empty.
    zone.calculateStaticShadows(occluders, light);
    for (int k = 0; k < 6; k++) {
        EXPECT_FALSE(zone.faceShadowed[k]);
        EXPECT_TRUE(zone.shadowTriangles[k].empty());
    }

    CubeZone::enableShadows = true;
    zone.calculateStaticShadows(occluders, light);
    // Face 1 is +x and face 3 is +y, as the messages give them.
    EXPECT_TRUE(zone.faceShadowed[1]) << "+x looks away from the light";
    EXPECT_FALSE(zone.shadowTriangles[3].empty()) << "the roof shades the +y face";
}
