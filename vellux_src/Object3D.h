#ifndef VELLUX_OBJECT3D_H
#define VELLUX_OBJECT3D_H

#include "BasicVector.h"

// Anything of the 3D world that draws itself at the current matrix and
// answers segment tests.
class Object3D {
public:
    Object3D() = default;

    // Whether the point is inside the object.
    virtual bool isThere3DIntersectionPoint(const Float3& point) const;
    // Whether the segment p1 -> p2 meets the object; hit is written only on a hit.
    virtual bool isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const = 0;
    virtual bool isThere3DIntersection2(const Float3& p1, const Float3& p2, Float3& hit) const;
    virtual ~Object3D() = default;
    // Draws the object at the current model-view matrix.
    virtual void drawNoPos() const = 0;

    // Where the owner keeps the object; drawing ignores it.
    Float3 position;
};

#endif
