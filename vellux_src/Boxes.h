#ifndef VELLUX_BOXES_H
#define VELLUX_BOXES_H

#include <ostream>

#include "BasicVector.h"

// Rectangles in the 2D layer's pixel coordinates: x to the right, y down.

// An axis-aligned box.
class PositionBox {
public:
    PositionBox() : x0(0), y0(0), x1(0), y1(0) {}
    PositionBox(int left, int top, int right, int bottom) : x0(left), y0(top), x1(right), y1(bottom) {}

    int x0;
    int y0;
    int x1;
    int y1;
};

std::ostream& operator<<(std::ostream& out, const PositionBox& box);

// The point (x, y) turned by angle radians about (centreX, centreY), then
// moved by shiftX along x. With y down, a positive angle turns clockwise.
Int2 getRotatedPoint(int x, int y, float angle, int centreX, int centreY, int shiftX);

// A rectangle turned about a point, kept as its four consecutive corners,
// named for the unturned rectangle: bottom-right, bottom-left, top-left,
// top-right.
class AdvancedBox {
public:
    // The rectangle of size whose top-left corner lies at position - hotSpot,
    // turned by angle degrees about position; shiftTop and shiftBottom then
    // slant it by moving its top and bottom edges along x.
    void calculate(const Int2& position, const Int2& size, const Int2& hotSpot, float angle, int shiftTop,
                   int shiftBottom);

    // Whether the point lies strictly inside the box.
    bool isThereIntersectionSlow(const Int2& point) const;
    // Whether a corner of either box lies inside the other. Misses two boxes
    // crossed like a plus sign.
    bool isThereIntersectionSlow(const AdvancedBox& other) const;
    // Whether an edge of this box crosses an edge of the other. Misses a box
    // lying wholly inside the other.
    bool isThereIntersectionFast(const AdvancedBox& other) const;

    const Int2& bottomRight() const { return corners[0]; }
    const Int2& bottomLeft() const { return corners[1]; }
    const Int2& topLeft() const { return corners[2]; }
    const Int2& topRight() const { return corners[3]; }

    Int2 corners[4];
};

#endif
