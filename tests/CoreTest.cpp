/*
 * Checks Core's vector helpers against hand-worked values. Dot and cross products, midpoints and
 * distances are compared exactly. The two spherical conversions are compared within a small
 * tolerance, component by component, through expectNear.
 */
#include <gtest/gtest.h>

#include "Core.h"
#include "MathManager.h"

namespace {

// Compares each of the three components on its own, so a failure names the component and prints
// the whole vector; trigonometric results in float rarely equal the exact expected values.
void expectNear(const Float3& actual, const Float3& expected, float tolerance) {
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i << " of " << actual;
    }
}

} // namespace

TEST(CoreTest, ProductsMiddlesAndDistances) {
    const Float3 a(1.f, 2.f, 3.f);
    const Float3 b(-4.f, 5.f, 0.5f);
    // -4 + 10 + 1.5 = 7.5, and every term is exact in float, so EXPECT_EQ can hold.
    EXPECT_EQ(Core::dotProduct(a, b), -4.f + 10.f + 1.5f);
    EXPECT_EQ(Core::crossProduct(Float3(1.f, 0.f, 0.f), Float3(0.f, 1.f, 0.f)), Float3(0.f, 0.f, 1.f));
    EXPECT_EQ(Core::crossProduct(a, b), Float3(2.f * 0.5f - 3.f * 5.f, 3.f * -4.f - 1.f * 0.5f, 1.f * 5.f - 2.f * -4.f));
    // Swapping the operands negates the product, checked as zero minus the forward result.
    EXPECT_EQ(Core::crossProduct(b, a), Float3(0.f, 0.f, 0.f) - Core::crossProduct(a, b));
    // Two-dimensional vectors give a product along z only: 2 * 7 - 3 * 5 = -1.
    EXPECT_EQ(Core::crossProduct(Float2(2.f, 3.f), Float2(5.f, 7.f)), Float3(0.f, 0.f, 2.f * 7.f - 3.f * 5.f));
    // Each component is the average of the two: (1 - 4) / 2 = -1.5, (2 + 5) / 2 = 3.5, (3 + 0.5) /
    // 2 = 1.75.
    EXPECT_EQ(Core::middleBetweenTwoPoints(a, b), Float3(-1.5f, 3.5f, 1.75f));
    // A 3-4-5 right triangle keeps the distance exact.
    EXPECT_EQ(Core::distanceBetween(Float3(1.f, 1.f, 1.f), Float3(4.f, 5.f, 1.f)), 5.f);
    EXPECT_EQ(Core::distanceBetweenInt2(Int2(-1, 2), Int2(2, -2)), 5.f);
    EXPECT_EQ(Core::distanceBetweenInt2(Int2(7, 7), Int2(7, 7)), 0.f);
}

TEST(CoreTest, CartesianFromElevationAndAzimuth) {
    const float pi = MathManager::PI;
    struct Case {
        float radius, elevation, azimuth;
        Float3 expected;
    };
    // The cases fit x = r cos(elevation) cos(azimuth), y = r sin(elevation), z = r cos(elevation)
    // sin(azimuth); at elevation -pi/2 the azimuth drops out, so 1 radian there still gives (0,
    // -2, 0).
    const Case cases[] = {
        {2.f, 0.f, 0.f, Float3(2.f, 0.f, 0.f)},
        {2.f, pi / 2, 0.f, Float3(0.f, 2.f, 0.f)},
        {2.f, 0.f, pi / 2, Float3(0.f, 0.f, 2.f)},
        {2.f, -pi / 2, 1.f, Float3(0.f, -2.f, 0.f)},
        {1.f, pi / 4, pi, Float3(-0.70710678f, 0.70710678f, 0.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The 1e-6 tolerance absorbs cos(pi/2) not being exactly zero in float.
        expectNear(Core::get3DCoordinatesFromSphericalCoordinates(c.radius, c.elevation, c.azimuth), c.expected,
                   1e-6f);
    }
}

TEST(CoreTest, SphericalFromCartesian) {
    const float pi = MathManager::PI;
    struct Case {
        Float3 point;
        Float3 expected;
    };
    // The second component is the angle from +y, not the elevation used above: y = r cos(pi/4)
    // gives pi/4, and a negative y gives 3pi/4. The azimuth runs over 0..2pi, so (1, 0, -1) gives
    // 7pi/4.
    const Case cases[] = {
        // A zero x or z gives zeros, whatever the other components.
        {Float3(0.f, 5.f, 5.f), Float3(0.f, 0.f, 0.f)},
        {Float3(3.f, 4.f, 0.f), Float3(0.f, 0.f, 0.f)},
        {Float3(-0.f, 1.f, 1.f), Float3(0.f, 0.f, 0.f)},
        {Float3(1.f, 0.f, -1.f), Float3(1.41421356f, pi / 2, 7.f * pi / 4)},
        {Float3(1.f, 0.f, 1.f), Float3(1.41421356f, pi / 2, pi / 4)},
        {Float3(-1.f, 0.f, 1.f), Float3(1.41421356f, pi / 2, 3.f * pi / 4)},
        {Float3(-1.f, 0.f, -1.f), Float3(1.41421356f, pi / 2, 5.f * pi / 4)},
        {Float3(1.f, 1.41421356f, 1.f), Float3(2.f, pi / 4, pi / 4)},
        {Float3(1.f, -1.41421356f, 1.f), Float3(2.f, 3.f * pi / 4, pi / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        expectNear(Core::getSphericalCoordinatesFrom3DCoordinates(c.point), c.expected, 1e-5f);
    }
}
