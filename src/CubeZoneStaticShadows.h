#ifndef VELLUX_CUBEZONESTATICSHADOWS_H
#define VELLUX_CUBEZONESTATICSHADOWS_H

#include <vector>

#include "BasicVector.h"

class CubeZone;

// Shadows that a point light casts on the faces of one zone from the zones
// around it, computed ahead of time. Lists and flags are in axis order:
// -x, +x, -y, +y, -z, +z; points are relative to the zone centre.
class CubeZoneStaticShadows {
public:
    // Replaces the six lists and six flags of the zone. The occluder list may
    // hold the zone itself, which casts nothing on itself.
    static void computeShadows(const std::vector<CubeZone*>& zones, CubeZone* zone, std::vector<Float3>* lists,
                               bool* flags, Float3 light);

    // Appends the shadowed part of one square of a face (plane coordinates,
    // see computeShadows) to out; true when the square held shadow.
    static bool discretiseInSquaresShadowRecursive(std::vector<Float3>& out, float depth,
                                                   const std::vector<Float2>& triangles, int face,
                                                   float minHoriz, float maxHoriz, float minVert, float maxVert);

    // A point within 0.1 of the shadow border on the segment from a point
    // in shadow to a point out of it.
    static Float2 fastFindShadowBorder(const std::vector<Float2>& triangles, Float2 inside, Float2 outside);

    // Even-odd test of a point against a polygon.
    static bool isPointInsidePolygon(const Float2* points, int count, Float2 point);
};

#endif
