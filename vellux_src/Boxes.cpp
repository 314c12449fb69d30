/*
 * Implements the 2D pixel boxes: printing a PositionBox, turning a point about a centre, building
 * an AdvancedBox's corners and testing it against points and other boxes. The tests read only
 * corners, so they see whatever calculate last set; the point test relies on the corner cycle
 * calculate produces.
 */
#include "Boxes.h"

#include <algorithm>
#include <cmath>

#include "Errors.h"
#include "MathManager.h"

std::ostream& operator<<(std::ostream& out, const PositionBox& box) {
    return out << "PositionBox (x0=" << box.x0 << ";y0=" << box.y0 << ";x1=" << box.x1 << ";y1=" << box.y1 << ")";
}

// Works in polar form: the point's angle from the centre plus the turn, at the distance 1 /
// fastInverseSqrt gives; each coordinate is rounded to the nearest pixel, and shiftX is added
// after the turn, so it is not turned.
Int2 getRotatedPoint(int x, int y, float angle, int centreX, int centreY, int shiftX) {
    const float dx = static_cast<float>(x - centreX);
    const float dy = static_cast<float>(y - centreY);
    const float direction = std::atan2(dy, dx) + angle;
    const float distance = 1.f / MathManager::fastInverseSqrt(dx * dx + dy * dy);
    return Int2(centreX + shiftX + static_cast<int>(std::round(distance * std::cos(direction))),
                centreY + static_cast<int>(std::round(distance * std::sin(direction))));
}

void AdvancedBox::calculate(const Int2& position, const Int2& size, const Int2& hotSpot, float angle, int shiftTop,
                            int shiftBottom) {
    // Example: position (100, 50), size (20, 10), hot spot (10, 5) give left 90, right 110, top
    // 45, bottom 55; at angle 0 with no shifts the corners come out near (110, 55), (90, 55), (90,
    // 45), (110, 45).
    const int left = position.x() - hotSpot.x();
    const int right = left + size.x();
    const int top = position.y() - hotSpot.y();
    const int bottom = top + size.y();
    const float radians = angle * MathManager::PI / 180.f;
    // Bottom corners take shiftBottom and top corners shiftTop after the turn, so the slant runs
    // along screen x whatever the angle.
    corners[0] = getRotatedPoint(right, bottom, radians, position.x(), position.y(), shiftBottom);
    corners[1] = getRotatedPoint(left, bottom, radians, position.x(), position.y(), shiftBottom);
    corners[2] = getRotatedPoint(left, top, radians, position.x(), position.y(), shiftTop);
    corners[3] = getRotatedPoint(right, top, radians, position.x(), position.y(), shiftTop);
}

namespace {

// True when the corners form an axis-aligned rectangle in calculate's order with positive width
// and height, letting the point test use plain strict comparisons instead of angles.
bool isUnturned(const Int2* c) {
    return c[0].y() == c[1].y() && c[1].x() == c[2].x() && c[3].x() == c[0].x() && c[1].x() < c[3].x() &&
           c[2].y() < c[0].y();
}

// Angle of the corner seen from the point, with y turned upwards.
float angleSeenFrom(const Int2& point, const Int2& corner) {
    return std::atan2(static_cast<float>(-(corner.y() - point.y())), static_cast<float>(corner.x() - point.x()));
}

bool isBetween(float value, int a, int b) {
    return value >= static_cast<float>(std::min(a, b)) && value <= static_cast<float>(std::max(a, b));
}

float slopeOf(const Int2& from, const Int2& to) {
    // Callers pass only non-vertical edges here, so the divisor is never zero.
    return static_cast<float>(to.y() - from.y()) / static_cast<float>(to.x() - from.x());
}

// Whether the edges a0-a1 and b0-b1 cross, from the crossing point of their
// lines truncated to whole pixels, bounds included. Parallel edges never cross.
bool edgesCross(const Int2& a0, const Int2& a1, const Int2& b0, const Int2& b1) {
    const bool aVertical = a0.x() == a1.x();
    const bool bVertical = b0.x() == b1.x();
    float x;
    float y;
    if (aVertical && bVertical) {
        return false;
    } else if (aVertical) {
        x = static_cast<float>(a0.x());
        y = static_cast<float>(b0.y()) + slopeOf(b0, b1) * (x - static_cast<float>(b0.x()));
    } else if (bVertical) {
        x = static_cast<float>(b0.x());
        y = static_cast<float>(a0.y()) + slopeOf(a0, a1) * (x - static_cast<float>(a0.x()));
    } else {
        const float slopeA = slopeOf(a0, a1);
        const float slopeB = slopeOf(b0, b1);
        if (slopeA == slopeB) {
            return false;
        }
        // Solves a0.y + slopeA (x - a0.x) = b0.y + slopeB (x - b0.x) for x.
        x = (static_cast<float>(b0.y() - a0.y()) + slopeA * static_cast<float>(a0.x()) -
             slopeB * static_cast<float>(b0.x())) / (slopeA - slopeB);
        y = static_cast<float>(a0.y()) + slopeA * (x - static_cast<float>(a0.x()));
    }
    // Truncation goes toward zero: a crossing at (10.7, -4.2) is checked as (10, -4).
    x = std::trunc(x);
    y = std::trunc(y);
    return isBetween(x, a0.x(), a1.x()) && isBetween(x, b0.x(), b1.x()) && isBetween(y, a0.y(), a1.y()) &&
           isBetween(y, b0.y(), b1.y());
}

} // namespace

// Inside when every edge, walked in corner order, turns clockwise as seen from
// the point: each next corner at a strictly smaller angle.
bool AdvancedBox::isThereIntersectionSlow(const Int2& point) const {
    if (isUnturned(corners)) {
        return corners[1].x() < point.x() && point.x() < corners[3].x() && corners[2].y() < point.y() &&
               point.y() < corners[0].y();
    }
    for (unsigned j = 0; j < 4; j++) {
        float anglePointBox1 = angleSeenFrom(point, corners[j]);
        float anglePointBox2 = angleSeenFrom(point, corners[(j + 1) % 4]);
        // Unwraps across ±π so the two angles differ by at most π: 170° and -170° become -190° and
        // -170°, the angle rises, and the point is rejected.
        if (anglePointBox1 > anglePointBox2 + MathManager::PI) {
            anglePointBox1 -= MathManager::PI_X2;
        } else if (anglePointBox2 > anglePointBox1 + MathManager::PI) {
            anglePointBox2 -= MathManager::PI_X2;
        }
        FATAL_CHECK(anglePointBox1 <= anglePointBox2 + MathManager::PI);
        FATAL_CHECK(anglePointBox2 <= anglePointBox1 + MathManager::PI);
        // An edge whose angle does not strictly fall rejects the point, even when the two angles
        // are equal.
        if (anglePointBox1 <= anglePointBox2) {
            return false;
        }
    }
    return true;
}

bool AdvancedBox::isThereIntersectionSlow(const AdvancedBox& other) const {
    // Tests both ways, since either box may hold all of the other's corners.
    for (const Int2& corner : corners) {
        if (other.isThereIntersectionSlow(corner)) {
            return true;
        }
    }
    for (const Int2& corner : other.corners) {
        if (isThereIntersectionSlow(corner)) {
            return true;
        }
    }
    return false;
}

bool AdvancedBox::isThereIntersectionFast(const AdvancedBox& other) const {
    for (unsigned i = 0; i < 4; i++) {
        for (unsigned j = 0; j < 4; j++) {
            if (edgesCross(corners[i], corners[(i + 1) % 4], other.corners[j], other.corners[(j + 1) % 4])) {
                return true;
            }
        }
    }
    return false;
}
