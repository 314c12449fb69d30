/*
 * Tests of the static shadow geometry on cube-zone faces: point-in-polygon, the search for a
 * shadow border along a segment, recursive cutting of a face square into shadow triangles, and the
 * per-face flags set by computeShadows. A shadow is a flat list of Float2 in which each three
 * points form one triangle. The output triangles are Float3 on the face plane at a given depth,
 * with corners pulled 0.001 inside the square. The death tests check the fatal reports for an
 * empty square and for a face number outside 0 to 5.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CubeZone.h"
#include "CubeZoneStaticShadows.h"
#include "TestFiles.h"

using testing::ExitedWithCode;
using testing::Pointwise;

namespace {

// Two points equal to a ten-thousandth on every axis.
MATCHER(NearPoint, "") {
    // The difference of the tuple's two points is compared per axis.
    const Float3 d = std::get<0>(arg) - std::get<1>(arg);
    return std::fabs(d.x()) < 1e-4f && std::fabs(d.y()) < 1e-4f && std::fabs(d.z()) < 1e-4f;
}

using Points = std::vector<Float3>;

// Triangles of the face plane whose union is the half plane x + y < sum,
// within 1000 units of the origin.
std::vector<Float2> shadowBelowDiagonal(float sum) {
    // The edge from (sum + 1000, -1000) to (-1000, sum + 1000) lies on x + y = sum, because the
    // coordinates of both ends add up to sum.
    return {Float2(-1000.f, -1000.f), Float2(sum + 1000.f, -1000.f), Float2(-1000.f, sum + 1000.f)};
}

// Puts depth last, with a default of 5, so that the calls in the tests stay short.
bool discretise(std::vector<Float3>& out, const std::vector<Float2>& shadow, int face, float minHoriz,
                float maxHoriz, float minVert, float maxVert, float depth = 5.f) {
    return CubeZoneStaticShadows::discretiseInSquaresShadowRecursive(out, depth, shadow, face, minHoriz, maxHoriz,
                                                                     minVert, maxVert);
}

} // namespace

TEST(StaticShadowsTest, PointInsidePolygonIsAnEvenOddTestWithHalfOpenRows) {
    const Float2 triangle[3] = {Float2(0, 0), Float2(10, 0), Float2(0, 10)};
    const Float2 flatTop[3] = {Float2(0, 0), Float2(10, 10), Float2(0, 10)};
    // A U shape: its notch, between x = 3 and x = 7 above y = 3, is outside.
    const Float2 u[8] = {Float2(0, 0), Float2(10, 0), Float2(10, 10), Float2(7, 10),
                         Float2(7, 3), Float2(3, 3), Float2(3, 10), Float2(0, 10)};
    struct Case {
        const char* name;
        const Float2* points;
        int count;
        Float2 point;
        bool inside;
    };
    // Points on the lower horizontal edge count as outside and points on the upper one as inside,
    // so rows are half-open. A count of 0 is never inside.
    const Case cases[] = {
        {"no point", triangle, 0, Float2(1, 1), false},
        {"inside a triangle", triangle, 3, Float2(2, 3), true},
        {"beyond the slanted edge", triangle, 3, Float2(6, 6), false},
        {"left of the triangle", triangle, 3, Float2(-1, 3), false},
        {"on the bottom horizontal edge", triangle, 3, Float2(2, 0), false},
        {"on the top horizontal edge", flatTop, 3, Float2(2, 10), true},
        {"in the U's left arm", u, 8, Float2(1, 8), true},
        {"in the U's notch", u, 8, Float2(5, 8), false},
        {"in the U's base", u, 8, Float2(5, 1), true},
        {"right of the U", u, 8, Float2(11, 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CubeZoneStaticShadows::isPointInsidePolygon(c.points, c.count, c.point), c.inside) << c.name;
    }
}

TEST(StaticShadowsTest, ShadowBorderIsFoundWithinATenthOnTheSegment) {
    const std::vector<Float2> shadow = shadowBelowDiagonal(4.f);
    struct Case {
        Float2 inside;
        Float2 outside;
    };
    const Case cases[] = {
        {Float2(0, 0), Float2(10, 0)},
        {Float2(0, 3), Float2(0, 10)},
        {Float2(1, 1), Float2(9, 9)},
        {Float2(-20, 0), Float2(0, 30)},
    };
    for (const Case& c : cases) {
        // The border point returned lies on the segment from the inside point to the outside
        // point.
        const Float2 border = CubeZoneStaticShadows::fastFindShadowBorder(shadow, c.inside, c.outside);
        EXPECT_NEAR(border.x() + border.y(), 4.f, 0.1f) << c.inside << " to " << c.outside;
        const float alongX = c.outside.x() - c.inside.x(), alongY = c.outside.y() - c.inside.y();
        // A cross product of zero shows that the border point is collinear with the segment.
        EXPECT_NEAR((border.x() - c.inside.x()) * alongY, (border.y() - c.inside.y()) * alongX, 1e-2f)
            << "off the segment";
    }
    // Both ends lie in shadow (x + y is about 2), yet a segment this short yields its midpoint, (1
    // + 1.05) / 2 = 1.025.
    const Float2 shortSegment =
        CubeZoneStaticShadows::fastFindShadowBorder(shadow, Float2(1.f, 1.f), Float2(1.05f, 1.05f));
    EXPECT_FLOAT_EQ(shortSegment.x(), 1.025f);
    EXPECT_FLOAT_EQ(shortSegment.y(), 1.025f);
}

// Square [0, 10] x [0, 10] wholly in shadow: two triangles over its corners
// pulled 0.001 in, placed on the face's plane at depth 5 and wound by face.
TEST(StaticShadowsTest, SquareWhollyInShadowIsTwoTrianglesWoundByFace) {
    const float lo = 0.001f, hi = 9.999f, d = 5.f;
    struct Case {
        int face;
        std::vector<Float3> expected;
    };
    // Faces 0 and 1 fix x at the depth, 2 and 3 fix y, and 4 and 5 fix z. An odd face lists its
    // triangles with the opposite winding to the even face on the same axis.
    const Case cases[] = {
        {0, {Float3(d, lo, lo), Float3(d, hi, hi), Float3(d, hi, lo), Float3(d, lo, lo), Float3(d, lo, hi),
             Float3(d, hi, hi)}},
        {1, {Float3(d, hi, lo), Float3(d, hi, hi), Float3(d, lo, lo), Float3(d, hi, hi), Float3(d, lo, hi),
             Float3(d, lo, lo)}},
        {2, {Float3(hi, d, lo), Float3(hi, d, hi), Float3(lo, d, lo), Float3(hi, d, hi), Float3(lo, d, hi),
             Float3(lo, d, lo)}},
        {3, {Float3(lo, d, lo), Float3(hi, d, hi), Float3(hi, d, lo), Float3(lo, d, lo), Float3(lo, d, hi),
             Float3(hi, d, hi)}},
        {4, {Float3(lo, lo, d), Float3(hi, hi, d), Float3(hi, lo, d), Float3(lo, lo, d), Float3(lo, hi, d),
             Float3(hi, hi, d)}},
        {5, {Float3(hi, lo, d), Float3(hi, hi, d), Float3(lo, lo, d), Float3(hi, hi, d), Float3(lo, hi, d),
             Float3(lo, lo, d)}},
    };
    for (const Case& c : cases) {
        std::vector<Float3> out;
        // With sum 100 every corner is in shadow, and the call returns true.
        EXPECT_TRUE(discretise(out, shadowBelowDiagonal(100.f), c.face, 0.f, 10.f, 0.f, 10.f, d));
        EXPECT_THAT(out, Pointwise(NearPoint(), c.expected)) << "face " << c.face;
    }
}

TEST(StaticShadowsTest, SquareOutOfShadowAddsNothing) {
    // The point already in the list must stay: the call only appends.
    std::vector<Float3> out = {Float3(1, 2, 3)};
    // The shadow x + y < -1 reaches no corner of the square.
    EXPECT_FALSE(discretise(out, shadowBelowDiagonal(-1.f), 5, 0.f, 10.f, 0.f, 10.f));
    // An empty shadow list adds nothing.
    EXPECT_FALSE(discretise(out, {}, 5, 0.f, 10.f, 0.f, 10.f));
    EXPECT_THAT(out, Pointwise(NearPoint(), Points{Float3(1, 2, 3)}));
}

// Only the corner (0, 0) of a 10 x 10 square is in the shadow x + y < 4:
// the square is split first, three quarters hold no shadow (so the square
// reports false) and the quarter at the corner gets the corner triangle,
// cut at the border, in both windings.
TEST(StaticShadowsTest, LargeSquareWithOneCornerInShadowIsSplitBeforeItIsCut) {
    std::vector<Float3> out;
    // False despite the six points added, because the whole square was not in shadow.
    EXPECT_FALSE(discretise(out, shadowBelowDiagonal(4.f), 5, 0.f, 10.f, 0.f, 10.f));
    ASSERT_EQ(out.size(), 6u);
    const Float3 corner(0.001f, 0.001f, 5.f);
    EXPECT_THAT(Points{out[0]}, Pointwise(NearPoint(), Points{corner}));
    const Float3& cutOnVertical = out[1];
    const Float3& cutOnHorizontal = out[2];
    EXPECT_FLOAT_EQ(cutOnVertical.x(), 0.001f);
    EXPECT_NEAR(cutOnVertical.y(), 4.f, 0.1f);
    EXPECT_NEAR(cutOnHorizontal.x(), 4.f, 0.1f);
    EXPECT_FLOAT_EQ(cutOnHorizontal.y(), 0.001f);
    // The same triangle is added a second time in the reverse order.
    EXPECT_THAT(Points(out.begin() + 3, out.end()), Pointwise(NearPoint(), Points{out[2], out[1], out[0]}))
        << "second winding";
}

TEST(StaticShadowsTest, SmallSquareWithTwoCornersInShadowIsCutAlongItsSides) {
    // Wholly in shadow below y = 2, over x in [0, 5].
    const std::vector<Float2> band = {Float2(-100, 2), Float2(100, 2), Float2(0, -1000)};
    std::vector<Float3> out;
    // Unlike the 10 × 10 square above, this 5 × 5 square with two corners in shadow is cut
    // directly instead of being split.
    EXPECT_TRUE(discretise(out, band, 5, 0.f, 5.f, 0.f, 5.f));
    ASSERT_EQ(out.size(), 6u);
    // Face 5: (B, C, A) then (C, D, A), with C and D moved down to the border.
    const Float3 a(0.001f, 0.001f, 5.f), b(4.999f, 0.001f, 5.f);
    EXPECT_THAT((Points{out[0], out[2], out[5]}), Pointwise(NearPoint(), (Points{b, a, a})));
    // Both triangles share corner C, moved onto the border at x = 4.999.
    for (const size_t i : {1u, 3u}) {
        EXPECT_FLOAT_EQ(out[i].x(), 4.999f);
        EXPECT_NEAR(out[i].y(), 2.f, 0.1f);
    }
    EXPECT_THAT(Points{out[1]}, Pointwise(NearPoint(), Points{out[3]}));
    EXPECT_FLOAT_EQ(out[4].x(), 0.001f);
    EXPECT_NEAR(out[4].y(), 2.f, 0.1f);
}

TEST(StaticShadowsTest, ThreeCornersInShadowSplitTheSquareUnlessItIsTiny) {
    // Square [0, 5]^2 under x + y < 8: only (5, 5) is out; split into
    // quarters, the two first of which lie wholly in shadow.
    std::vector<Float3> split;
    // Only the output is checked here, not the returned value.
    discretise(split, shadowBelowDiagonal(8.f), 5, 0.f, 5.f, 0.f, 5.f);
    // The two other quarters add triangles after the first twelve points.
    ASSERT_GT(split.size(), 12u);
    // Each quarter is pulled in by itself, which is why the inner edges lie at 2.499 and 2.501.
    const Points firstTwoQuarters = {
        Float3(2.499f, 0.001f, 5), Float3(2.499f, 2.499f, 5), Float3(0.001f, 0.001f, 5),
        Float3(2.499f, 2.499f, 5), Float3(0.001f, 2.499f, 5), Float3(0.001f, 0.001f, 5),
        Float3(4.999f, 0.001f, 5), Float3(4.999f, 2.499f, 5), Float3(2.501f, 0.001f, 5),
        Float3(4.999f, 2.499f, 5), Float3(2.501f, 2.499f, 5), Float3(2.501f, 0.001f, 5)};
    EXPECT_THAT(Points(split.begin(), split.begin() + 12), Pointwise(NearPoint(), firstTwoQuarters));

    // A square of side 0.5 with three corners in shadow is kept whole.
    std::vector<Float3> tiny;
    // Under x + y < 8.3 the corners sum to 7.5, 8, 8 and 8.5, so only (4.25, 4.25) is out.
    EXPECT_TRUE(discretise(tiny, shadowBelowDiagonal(8.3f), 5, 3.75f, 4.25f, 3.75f, 4.25f));
    const Points wholeTinySquare = {Float3(4.249f, 3.751f, 5), Float3(4.249f, 4.249f, 5), Float3(3.751f, 3.751f, 5),
                                    Float3(4.249f, 4.249f, 5), Float3(3.751f, 4.249f, 5), Float3(3.751f, 3.751f, 5)};
    EXPECT_THAT(tiny, Pointwise(NearPoint(), wholeTinySquare));
}

TEST(StaticShadowsTest, TwoOppositeCornersInShadowKeepTheSquareWhole) {
    // The first triangle holds x + y < 1 near (0, 0); the second holds x + y > 9 near (6, 6).
    // Corners (0, 0) and (5, 5) are in shadow, while (5, 0) and (0, 5), each summing to 5, are
    // not.
    const std::vector<Float2> corners = {Float2(-1, -1), Float2(2, -1), Float2(-1, 2),
                                         Float2(6, 6), Float2(3, 6), Float2(6, 3)};
    std::vector<Float3> out;
    EXPECT_TRUE(discretise(out, corners, 5, 0.f, 5.f, 0.f, 5.f));
    const Points wholeSquare = {Float3(4.999f, 0.001f, 5), Float3(4.999f, 4.999f, 5), Float3(0.001f, 0.001f, 5),
                                Float3(4.999f, 4.999f, 5), Float3(0.001f, 4.999f, 5), Float3(0.001f, 0.001f, 5)};
    EXPECT_THAT(out, Pointwise(NearPoint(), wholeSquare));
}

TEST(StaticShadowsDeathTest, EmptySquareOrUnknownFaceIsFatal) {
    const std::string emptySquare = testfiles::fatalReportPattern(
        "src/CubeZoneStaticShadows", "minHoriz < maxHoriz && minVert < maxVert", nullptr);
    std::vector<Float3> out;
    // A square with zero width and one with an inverted vertical range both fail the same
    // condition.
    EXPECT_EXIT(discretise(out, shadowBelowDiagonal(100.f), 5, 2.f, 2.f, 0.f, 10.f), ExitedWithCode(1),
                testing::ContainsRegex(emptySquare));
    EXPECT_EXIT(discretise(out, shadowBelowDiagonal(100.f), 5, 0.f, 10.f, 3.f, 1.f), ExitedWithCode(1),
                testing::ContainsRegex(emptySquare));
    // Face 6 is outside 0 to 5 and reaches a fatal report with condition false.
    EXPECT_EXIT(discretise(out, shadowBelowDiagonal(100.f), 6, 0.f, 10.f, 0.f, 10.f), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("src/CubeZoneStaticShadows", "false", nullptr)));
}

// A zone of 20 x 10 x 20 at the origin: a face is marked shadowed when the
// light is on its plane or behind it. With no other zone every list is empty.
TEST(StaticShadowsTest, FlagsFollowTheLightsSideOfEachFace) {
    struct Case {
        const char* name;
        Float3 light;
        bool flags[6];
    };
    // Together these cases fix the faces as 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z. The -x plane lies
    // at x = -10, so the zone spans -10 to 10 in x and z.
    const Case cases[] = {
        {"high, toward -x and -z", Float3(-3000, 10000, -3000), {false, true, true, false, false, true}},
        {"low, toward +x and +z", Float3(3000, -10000, 3000), {true, false, false, true, true, false}},
        {"straight above", Float3(0, 10000, 0), {true, true, true, false, true, true}},
        {"on the -x plane", Float3(-10, 10000, -3000), {true, true, true, false, false, true}},
        {"on the +z plane", Float3(-3000, 10000, 10), {false, true, true, false, true, true}},
    };
    CubeZone zone(Float3(0, 0, 0), Float3(20, 10, 20), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Float3> lists[6];
        for (std::vector<Float3>& list : lists) {
            // The lists are filled beforehand to show that computeShadows empties them.
            list.assign(3, Float3(1, 2, 3));
        }
        bool flags[6] = {};
        // The only zone passed is the lit zone itself, so nothing casts a shadow on it.
        CubeZoneStaticShadows::computeShadows({&zone}, &zone, lists, flags, c.light);
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(flags[k], c.flags[k]) << "flag " << k;
            EXPECT_TRUE(lists[k].empty()) << "list " << k;
        }
    }
}
