/*
 * Gives the optional intersection tests a default answer of no hit.
 */
#include "Object3D.h"

bool Object3D::isThere3DIntersectionPoint(const Float3&) const {
    return false;
}

bool Object3D::isThere3DIntersection2(const Float3&, const Float3&, Float3&) const {
    return false;
}
