#ifndef VELLUX_MATHMANAGER_H
#define VELLUX_MATHMANAGER_H

#include <cmath>
#include <cstdint>
#include <cstring>

// Float constants and small numeric helpers. Angles are radians here;
// callers that store degrees convert with PI_OVER_180 and ANGLE_180_OVER_PI.
class MathManager {
public:
    static constexpr float PI = 3.14159274f;
    static constexpr float PI_OVER_180 = 0.0174532924f;
    static constexpr float ANGLE_180_OVER_PI = 57.2957764f;
    static constexpr float PI_X2 = 6.28318548f;

    // A parabola through sin's zeros and extremes: close to sin on [-pi, pi] only.
    static float fastSin(float x) { return 1.2732395f * x - 0.40528473f * x * std::fabs(x); }

    static float fastSinMorePrecise(float x) {
        const float y = fastSin(x);
        return y + 0.225f * (y * std::fabs(y) - y);
    }

    // Not wrapped: valid for x in [-pi, pi/2].
    static float fastCos(float x) { return fastSin(x + 1.5707964f); }

    // Bit-pattern estimate refined by one Newton step (relative error below 0.2 %).
    static float fastInverseSqrt(float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits = 0x5f3759dfu - (bits >> 1);
        float y;
        std::memcpy(&y, &bits, sizeof y);
        return y * (1.5f - 0.5f * x * y * y);
    }

    static float accurateSqrt(float x) { return std::sqrt(x); }

    // Wrap into [-pi, pi) and [-180, 180). Infinity is fatal; not-a-number and
    // values too large to wrap give 0.
    static float getAngleInPiRange(float angleInRadians);
    static float getAngleIn180Range(float angleInDegree);
};

#endif
