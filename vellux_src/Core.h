#ifndef VELLUX_CORE_H
#define VELLUX_CORE_H

#include <cmath>

#include "BasicVector.h"

// Vector helpers: products, middle points, distances and spherical
// coordinates. Angles are radians.
class Core {
public:
    static float dotProduct(const Float3& a, const Float3& b) {
        return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
    }

    static Float3 crossProduct(const Float3& a, const Float3& b) {
        return Float3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
    }

    // The z of the 3D product of the two vectors laid in the xy plane.
    static Float3 crossProduct(const Float2& a, const Float2& b) {
        return Float3(0.f, 0.f, a.x() * b.y() - a.y() * b.x());
    }

    static Float3 middleBetweenTwoPoints(const Float3& a, const Float3& b) {
        return Float3((a.x() + b.x()) * 0.5f, (a.y() + b.y()) * 0.5f, (a.z() + b.z()) * 0.5f);
    }

    static float distanceBetween(const Float3& a, const Float3& b) {
        const Float3 d = b - a;
        return std::sqrt(dotProduct(d, d));
    }

    static float distanceBetweenInt2(const Int2& a, Int2 b) {
        const float dx = static_cast<float>(b.x() - a.x());
        const float dy = static_cast<float>(b.y() - a.y());
        return std::sqrt(dx * dx + dy * dy);
    }

    // elevation: above the xz plane; azimuth: in that plane, from +x toward +z.
    static Float3 get3DCoordinatesFromSphericalCoordinates(float radius, float elevation, float azimuth);

    // (radius, polar angle from +y, azimuth in [0, 2 pi) from +x toward +z);
    // (0, 0, 0) when x or z is exactly 0. Not the inverse of the function above.
    static Float3 getSphericalCoordinatesFrom3DCoordinates(const Float3& point);
};

#endif
