#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CubeZone.h"
#include "CubeZoneStaticShadows.h"
#include "CubeTypesFixture.h"
#include "GlHarness.h"

// Scenes of zones under a point light. The cover test looks the zones' cube
// types up, so the cube-type list (and with it the window) must exist.
class StaticShadowsTest : public CubeTypesFixture {
protected:
    static constexpr int MINUS_X = 0, PLUS_Y = 3;

    void SetUp() override {
        CubeTypesFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        solid = addPlainType(true);
        ghost = addPlainType(false);
    }

    struct Result {
        std::vector<Float3> lists[6];
        bool flags[6];
    };

    // Shadows on the first zone of the scene, every zone being an occluder.
    static Result shadowsOnFirst(std::vector<CubeZone>& scene, const Float3& light) {
        std::vector<CubeZone*> occluders;
        for (CubeZone& zone : scene) {
            occluders.push_back(&zone);
        }
        Result result;
        CubeZoneStaticShadows::computeShadows(occluders, &scene[0], result.lists, result.flags, light);
        return result;
    }

    // True when a triangle of the list covers the point (horizontal,
    // vertical) of the face's plane: y, z for the x faces, x, z for the y faces.
    static bool covers(const std::vector<Float3>& list, int face, float horizontal, float vertical) {
        const bool xFace = face < 2;
        for (size_t i = 0; i + 2 < list.size(); i += 3) {
            Float2 triangle[3];
            for (int p = 0; p < 3; p++) {
                const Float3& point = list[i + p];
                triangle[p] = Float2(xFace ? point.y() : point.x(), point.z());
            }
            if (CubeZoneStaticShadows::isPointInsidePolygon(triangle, 3, Float2(horizontal, vertical))) {
                return true;
            }
        }
        return false;
    }

    int solid = -1;
    int ghost = -1;
};

namespace {

// Ground 60 x 10 x 60 centred on the origin (top face at y = 5) and a
// 10-unit block floating over its centre, 45 units above it.
std::vector<CubeZone> groundAndBlock(int type) {
    return {CubeZone(Float3(0, 0, 0), Float3(60, 10, 60), type), CubeZone(Float3(0, 55, 0), Float3(10, 10, 10), type)};
}

} // namespace

// Straight above, the block's shadow lies under it, a hair larger; from
// high on the -x, -z side it falls about 15 units toward +x and +z.
TEST_F(StaticShadowsTest, ShadowOfAFloatingBlockFallsAwayFromTheLight) {
    struct Case {
        const char* name;
        Float3 light;
        std::vector<Float2> inShadow;
        std::vector<Float2> lit;
    };
    const Case cases[] = {
        {"straight above", Float3(0, 10000, 0),
         {Float2(0.3f, 0.3f), Float2(4.4f, 4.4f), Float2(-4.6f, 0.3f), Float2(0.3f, 4.6f)},
         {Float2(5.6f, 0.3f), Float2(0.3f, -5.6f), Float2(15.3f, 15.3f), Float2(-25.3f, 25.3f)}},
        {"high on the -x, -z side", Float3(-3000, 10000, -3000),
         {Float2(15.3f, 15.3f), Float2(12.3f, 17.7f), Float2(18.2f, 13.6f)},
         {Float2(0.3f, 0.3f), Float2(5.3f, 5.3f), Float2(25.3f, 25.3f), Float2(15.3f, 5.3f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CubeZone> scene = groundAndBlock(solid);
        const Result result = shadowsOnFirst(scene, c.light);
        EXPECT_FALSE(result.flags[PLUS_Y]);
        const std::vector<Float3>& top = result.lists[PLUS_Y];
        ASSERT_FALSE(top.empty());
        ASSERT_EQ(top.size() % 3, 0u);
        for (const Float3& point : top) {
            EXPECT_FLOAT_EQ(point.y(), 5.f);
            EXPECT_LE(std::max(std::fabs(point.x()), std::fabs(point.z())), 30.f);
        }
        for (const Float2& point : c.inShadow) {
            EXPECT_TRUE(covers(top, PLUS_Y, point.x(), point.y())) << point;
        }
        for (const Float2& point : c.lit) {
            EXPECT_FALSE(covers(top, PLUS_Y, point.x(), point.y())) << point;
        }
    }
}

// Ground 40 x 10 x 40, top at y = 5, light straight above. An occluder
// counts for a face only with all eight corners between the light and the
// face's plane: one sunk into the ground casts nothing on the top face; a
// pillar standing on it casts around its foot, and what lies under the
// foot is dropped as covered.
TEST_F(StaticShadowsTest, OccluderCastsOnTheTopFaceOnlyWhollyAboveItsPlane) {
    struct Case {
        const char* name;
        Float3 centre;
        Float3 size;
        bool casts;
    };
    const Case cases[] = {
        {"floating block", Float3(0, 20, 0), Float3(10, 10, 10), true},
        {"pillar standing on the face", Float3(0, 505, 0), Float3(10, 1000, 10), true},
        {"pillar sunk into the ground", Float3(0, 500, 0), Float3(10, 1000, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CubeZone> scene = {CubeZone(Float3(0, 0, 0), Float3(40, 10, 40), solid),
                                       CubeZone(c.centre, c.size, solid)};
        const std::vector<Float3> top = shadowsOnFirst(scene, Float3(0, 10000, 0)).lists[PLUS_Y];
        EXPECT_EQ(!top.empty(), c.casts);
        const bool standing = c.centre.y() - c.size.y() / 2 == 5.f;
        for (size_t i = 0; standing && i < top.size(); i += 3) {
            const bool underTheFoot = std::all_of(top.begin() + i, top.begin() + i + 3, [](const Float3& p) {
                return std::fabs(p.x()) <= 5.f && std::fabs(p.z()) <= 5.f;
            });
            EXPECT_FALSE(underTheFoot) << "triangle " << i / 3 << " lies under the pillar";
        }
    }
}

// Wall x in [0, 10], y and z in [-20, 20], lit on its -x face from far on
// the -x side and above. A slab above the wall's top reaches from x = -10
// across the face's plane to x = 5: its corners beyond the plane are pulled
// onto it, so the slab casts a strip over the top of the -x face.
TEST_F(StaticShadowsTest, OccluderReachingAcrossASidePlaneCastsWithItsCornersPulledOntoIt) {
    std::vector<CubeZone> scene = {CubeZone(Float3(5, 0, 0), Float3(10, 40, 40), solid),
                                   CubeZone(Float3(-2.5f, 30, 0), Float3(15, 10, 10), solid)};
    const Result result = shadowsOnFirst(scene, Float3(-10000, 10000, 0));
    EXPECT_FALSE(result.flags[MINUS_X]);
    const std::vector<Float3>& side = result.lists[MINUS_X];
    ASSERT_FALSE(side.empty());
    for (const Float3& point : side) {
        EXPECT_FLOAT_EQ(point.x(), -5.f);
        EXPECT_GE(point.y(), 14.9f);
        EXPECT_LE(std::fabs(point.z()), 5.1f);
    }
    EXPECT_TRUE(covers(side, MINUS_X, 17.3f, 0.3f));
    EXPECT_TRUE(covers(side, MINUS_X, 19.2f, -3.7f));
    EXPECT_FALSE(covers(side, MINUS_X, 12.3f, 0.3f));
    EXPECT_FALSE(covers(side, MINUS_X, 17.3f, 8.3f));
}

// A zone whose top face is W units wide along x and 20 deep, wholly in the
// shadow of a wide slab above: squares of 10 are laid from the low edge
// while their centre lies in the face, the last one cut at the edge.
TEST_F(StaticShadowsTest, FacesOfOddWidthsAreCoveredBySquaresCentredInThem) {
    struct Case {
        float width;
        size_t points;
        float lowX, highX;
    };
    const Case cases[] = {
        {5.f, 0, 0.f, 0.f},
        {6.f, 12, -2.999f, 2.999f},
        {10.f, 12, -4.999f, 4.999f},
        {15.f, 12, -7.499f, 2.499f},
        {16.f, 24, -7.999f, 7.999f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        std::vector<CubeZone> scene = {CubeZone(Float3(0, 0, 0), Float3(c.width, 10, 20), solid),
                                       CubeZone(Float3(0, 55, 0), Float3(100, 10, 100), solid)};
        const std::vector<Float3> top = shadowsOnFirst(scene, Float3(0, 10000, 0)).lists[PLUS_Y];
        ASSERT_EQ(top.size(), c.points);
        if (top.empty()) {
            continue;
        }
        for (const int axis : {0, 2}) {
            const auto [low, high] = std::minmax_element(
                top.begin(), top.end(), [axis](const Float3& a, const Float3& b) { return a[axis] < b[axis]; });
            EXPECT_NEAR((*low)[axis], axis == 0 ? c.lowX : -9.999f, 1e-4f) << "axis " << axis;
            EXPECT_NEAR((*high)[axis], axis == 0 ? c.highX : 9.999f, 1e-4f) << "axis " << axis;
        }
    }
}

// Ground 40 x 10 x 40 wholly shadowed by a slab above: 16 squares, 32
// triangles on the top face. Zones standing on the face hide what lies under
// them, pushed 0.1 up: a triangle is dropped only when one collidable zone
// holds all three of its points.
TEST_F(StaticShadowsTest, TrianglesUnderOneSolidZoneAreDropped) {
    struct Cover {
        float minX, maxX;
        bool collidable;
    };
    struct Case {
        const char* name;
        std::vector<Cover> covers;
        size_t triangles;
    };
    const Case cases[] = {
        {"nothing on the face", {}, 32},
        {"one solid zone over the -x half", {{-20, 0, true}}, 16},
        {"two solid zones meeting at x = -5", {{-20, -5, true}, {-5, 0, true}}, 24},
        {"a zone one passes through over the -x half", {{-20, 0, false}}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CubeZone> scene = {CubeZone(Float3(0, 0, 0), Float3(40, 10, 40), solid),
                                       CubeZone(Float3(0, 55, 0), Float3(100, 10, 100), solid)};
        for (const Cover& cover : c.covers) {
            scene.push_back(CubeZone(Float3((cover.minX + cover.maxX) / 2, 10, 0),
                                     Float3(cover.maxX - cover.minX, 10, 40), cover.collidable ? solid : ghost));
        }
        const std::vector<Float3> top = shadowsOnFirst(scene, Float3(0, 10000, 0)).lists[PLUS_Y];
        EXPECT_EQ(top.size(), 3 * c.triangles);
        for (const Cover& cover : c.covers) {
            for (size_t i = 0; cover.collidable && c.covers.size() == 1 && i < top.size(); i++) {
                EXPECT_GT(top[i].x(), cover.maxX) << "point " << i << " lies under the zone";
            }
        }
    }
}
