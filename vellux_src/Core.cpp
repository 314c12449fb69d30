/*
 * Converts between spherical and Cartesian coordinates in radians, using the standard sin, cos,
 * acos and sqrt.
 */
#include "Core.h"

#include "MathManager.h"

Float3 Core::get3DCoordinatesFromSphericalCoordinates(float radius, float elevation, float azimuth) {
    const float cosElevation = std::cos(elevation);
    return Float3(radius * std::cos(azimuth) * cosElevation, radius * std::sin(elevation),
                  radius * std::sin(azimuth) * cosElevation);
}

Float3 Core::getSphericalCoordinatesFrom3DCoordinates(const Float3& point) {
    const float x = point.x();
    const float y = point.y();
    const float z = point.z();
    if (x == 0.f || z == 0.f) {
        return Float3(0.f, 0.f, 0.f);
    }
    const float radius = std::sqrt(x * x + y * y + z * z);
    const float polar = std::acos(y / radius);
    const float azimuthFromX = std::acos(x / std::sqrt(x * x + z * z));
    // acos gives only 0 to pi, so points with negative z take 2 pi minus it: (1, 0, -1) gives
    // pi/4, then 7 pi/4.
    const float azimuth = z >= 0.f ? azimuthFromX : MathManager::PI_X2 - azimuthFromX;
    return Float3(radius, polar, azimuth);
}
