#include "MathManager.h"

#include <limits>

#include "Errors.h"

namespace {

// Brings angle into [-halfTurn, halfTurn) by whole turns. A turn count
// beyond int range cannot land inside and gives 0.
float wrapAngle(float angle, float halfTurn, float fullTurn) {
    float turns = 0.f;
    if (angle >= halfTurn) {
        turns = -std::trunc((angle + halfTurn) / fullTurn);
    } else if (angle < -halfTurn) {
        turns = std::trunc((angle - halfTurn) / -fullTurn);
    }
    if (std::fabs(turns) > static_cast<float>(std::numeric_limits<int>::max())) {
        return 0.f;
    }
    const float wrapped = angle + turns * fullTurn;
    if (wrapped >= -halfTurn && wrapped < halfTurn) {
        return wrapped;
    }
    // Odd multiples of a half turn land on +halfTurn, or just past either
    // end by rounding: the angle is the half turn, given as the range's closed end.
    const float rounding = std::numeric_limits<float>::epsilon() * (std::fabs(angle) + halfTurn);
    if (rounding < halfTurn && std::fabs(wrapped) - halfTurn <= rounding) {
        return -halfTurn;
    }
    return 0.f;
}

} // namespace

float MathManager::getAngleInPiRange(float angleInRadians) {
    FATAL_CHECK(angleInRadians != std::numeric_limits< float >::infinity() &&
                angleInRadians != -std::numeric_limits< float >::infinity());
    return wrapAngle(angleInRadians, PI, PI_X2);
}

float MathManager::getAngleIn180Range(float angleInDegree) {
    FATAL_CHECK(angleInDegree != std::numeric_limits< float >::infinity() &&
                angleInDegree != -std::numeric_limits< float >::infinity());
    return wrapAngle(angleInDegree, 180.f, 360.f);
}
