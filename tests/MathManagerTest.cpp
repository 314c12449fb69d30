/*
 * Checks the float angle and trigonometry helpers of MathManager: the stored constants, wrapping
 * of degrees into [-180, 180) and radians into [-pi, pi), what NaN, huge and infinite inputs give,
 * and the error bounds of the fast sine, cosine and inverse square root. Most tests run a table or
 * a sweep of inputs through one static function and compare with exact values or with the standard
 * library within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MathManager.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// Infinities are fatal to both wrappers, so INF is used only in the death test; NaN is an ordinary
// input that wraps to 0.
const float INF = std::numeric_limits<float>::infinity();
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

} // namespace

// EXPECT_EQ compares exactly, so each constant must equal its double expression rounded once to
// float; the degree factor is instead built from the float PI.
TEST(MathManagerTest, ConstantsAreTheSinglePrecisionValues) {
    EXPECT_EQ(MathManager::PI, static_cast<float>(M_PI));
    EXPECT_EQ(MathManager::PI_OVER_180, static_cast<float>(M_PI / 180.0));
    EXPECT_EQ(MathManager::ANGLE_180_OVER_PI, 180.f / MathManager::PI);
    EXPECT_EQ(MathManager::PI_X2, static_cast<float>(2.0 * M_PI));
}

TEST(MathManagerTest, AngleIn180RangeWrapsIntoTheHalfOpenRange) {
    struct Case {
        float in;
        float out;
    };
    // Worked case: 1e6 minus 2777 turns of 360 leaves 280, which is past 180 and so becomes -80.
    // Exactly 180 goes to -180 because the upper end is open.
    const Case cases[] = {
        {0.f, 0.f},       {179.5f, 179.5f},   {180.f, -180.f},  {-180.f, -180.f}, {540.f, -180.f},
        {-190.f, 170.f},  {190.f, -170.f},    {359.f, -1.f},    {360.f, 0.f},     {-360.f, 0.f},
        {725.f, 5.f},     {-725.f, -5.f},     {1e6f, -80.f},
        // Odd multiples of 180 end on -180, the closed end of the range.
        {-540.f, -180.f}, {-900.f, -180.f},   {-3780.f, -180.f}, {3780.f, -180.f},
        {NOT_A_NUMBER, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(MathManager::getAngleIn180Range(c.in), c.out);
    }
}

TEST(MathManagerTest, AngleInPiRangeWrapsIntoTheHalfOpenRange) {
    const float pi = MathManager::PI;
    struct Case {
        float in;
        float out;
    };
    // 3.5 is just above pi, so one turn is taken off; -3.5 is just below -pi, so one turn is
    // added.
    const Case cases[] = {
        {pi, -pi}, {-pi, -pi}, {3.5f, 3.5f - MathManager::PI_X2}, {-3.5f, -3.5f + MathManager::PI_X2},
        {1.f, 1.f}, {NOT_A_NUMBER, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(MathManager::getAngleInPiRange(c.in), c.out, 1e-5f);
    }
    // Odd multiples of pi: one float step lands on, or by rounding just past,
    // an end of the range; the answer is still the half turn, never 0.
    for (const float odd : {3.f, -3.f, 5.f, -5.f, 99.f, -101.f}) {
        const float wrapped = MathManager::getAngleInPiRange(odd * pi);
        EXPECT_GE(wrapped, -pi) << odd;
        EXPECT_LT(wrapped, pi) << odd;
        EXPECT_NEAR(std::fabs(wrapped), pi, 1e-5f) << odd;
    }
    // Equal sines show the result differs from the input by whole turns only; ASSERT stops at the
    // first bad angle instead of reporting hundreds.
    for (float angle = -100.f; angle < 100.f; angle += 0.37f) {
        const float wrapped = MathManager::getAngleInPiRange(angle);
        ASSERT_GE(wrapped, -pi) << angle;
        ASSERT_LT(wrapped, pi) << angle;
        ASSERT_NEAR(std::sin(wrapped), std::sin(angle), 1e-4f) << angle;
    }
}

// At these magnitudes both functions give exactly 0 rather than a wrapped angle, for either sign
// and for the largest finite float.
TEST(MathManagerTest, AnglesTooLargeToWrapGiveZero) {
    for (const float huge : {1e30f, -1e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(MathManager::getAngleIn180Range(huge), 0.f);
        EXPECT_EQ(MathManager::getAngleInPiRange(huge), 0.f);
    }
}

TEST(MathManagerDeathTest, InfiniteAnglesAreFatal) {
    // These texts must match the failed condition in the fatal report character for character,
    // blanks inside the template brackets included.
    const char* degrees = "angleInDegree != std::numeric_limits< float >::infinity() && "
                          "angleInDegree != -std::numeric_limits< float >::infinity()";
    const char* radians = "angleInRadians != std::numeric_limits< float >::infinity() && "
                          "angleInRadians != -std::numeric_limits< float >::infinity()";
    for (const float infinite : {INF, -INF}) {
        EXPECT_EXIT(MathManager::getAngleIn180Range(infinite), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/MathManager", degrees, nullptr)));
        EXPECT_EXIT(MathManager::getAngleInPiRange(infinite), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/MathManager", radians, nullptr)));
    }
}

TEST(MathManagerTest, FastSineAndCosineFollowTheirPolynomials) {
    EXPECT_EQ(MathManager::fastSin(0.f), 0.f);
    EXPECT_NEAR(MathManager::fastSin(MathManager::PI / 2), 1.f, 1e-6f);
    EXPECT_NEAR(MathManager::fastSin(-MathManager::PI / 2), -1.f, 1e-6f);
    EXPECT_NEAR(MathManager::fastSin(MathManager::PI), 0.f, 1e-6f);
    EXPECT_NEAR(MathManager::fastCos(0.f), 1.f, 1e-6f);
    EXPECT_NEAR(MathManager::fastCos(-MathManager::PI / 2), 0.f, 1e-6f);
    EXPECT_NEAR(MathManager::fastSinMorePrecise(MathManager::PI / 2), 1.f, 1e-6f);
    // Within the range they approximate sin and cos; the refined form is closer.
    for (float x = -MathManager::PI; x <= MathManager::PI; x += 0.01f) {
        ASSERT_NEAR(MathManager::fastSin(x), std::sin(x), 0.06f) << x;
        ASSERT_NEAR(MathManager::fastSinMorePrecise(x), std::sin(x), 0.0011f) << x;
    }
    // fastCos is checked only from -pi up to pi/2, a narrower span than fastSin's.
    for (float x = -MathManager::PI; x <= MathManager::PI / 2; x += 0.01f) {
        ASSERT_NEAR(MathManager::fastCos(x), std::cos(x), 0.06f) << x;
    }
    // No wrapping: outside the range the parabola runs away.
    EXPECT_LT(MathManager::fastSin(2.f * MathManager::PI), -2.f);
}

TEST(MathManagerTest, FastInverseSqrtTakesOneNewtonStep) {
    // The expected 0.499, not 0.5, leaves the single refinement step slightly low at 4.
    EXPECT_NEAR(MathManager::fastInverseSqrt(4.f), 0.499f, 0.0005f);
    // Multiplying by 1.7 gives about 44 values over ten decades; each estimate times the true root
    // must be within 0.2 percent of 1.
    for (float x = 0.001f; x < 1e7f; x *= 1.7f) {
        ASSERT_NEAR(MathManager::fastInverseSqrt(x) * std::sqrt(x), 1.f, 0.002f) << x;
    }
    // accurateSqrt must match std::sqrt bit for bit.
    EXPECT_EQ(MathManager::accurateSqrt(2.f), std::sqrt(2.f));
}
