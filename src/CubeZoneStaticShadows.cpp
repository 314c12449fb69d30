/*
 * Computes, for one box-shaped zone, the shadow triangles that the other zones cast on its faces
 * from a point light; points are relative to the zone centre. computeShadows sets a flag per face
 * from the side of its plane the light is on, then projects every occluder's eight corners from
 * the light onto each face plane. For each face whose flag is clear, it flattens the projected
 * triangles to the face's two in-plane axes and covers the face with squares. Each square is split
 * recursively into quads or corner triangles where it meets shadow, with border points found by
 * bisection. Last, triangles that lie inside a zone once pushed slightly outward are dropped.
 */
#include "CubeZoneStaticShadows.h"

#include <algorithm>
#include <cmath>

#include "CubeZone.h"
#include "Errors.h"

namespace {

// Faces are covered with squares of this side, centred half a side in from
// the face's low edge.
const float SQUARE_SIDE = 10.f;
// Must stay half of SQUARE_SIDE: coverFaceWithSquares steps by one and offsets by the other.
const float HALF_SQUARE_SIDE = 5.f;
// Squares at least this large on both sides are always split.
const float SUBDIVISION_THRESHOLD = 10.f;
// Squares with a side below this are never split.
const float SMALLEST_SIDE = 1.f;
// Square corners are tested this far inside the square.
const float CORNER_INSET = 0.001f;
// Border searches stop when the segment is this short on both axes.
const float BORDER_TOLERANCE = 0.1f;
// A face's triangles are pushed this far out before the cover test.
const float COVER_OFFSET = 0.1f;

// Axis-aligned box in world coordinates, min <= max on each axis.
struct Box {
    Float3 min;
    Float3 max;
};

Box boxOf(const CubeZone& zone) {
    const Float3 halfSize = zone.getSize() * 0.5f;
    return {zone.getCenter() - halfSize, zone.getCenter() + halfSize};
}

// Signs (+1 high, -1 low) of the eight corners on x, y and z, in corner order.
const int CORNER_SIGNS[8][3] = {
    {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1},
};

// Picks min or max per axis from the corner's signs, e.g. corner 1 (-1, 1, 1) gives (min.x, max.y,
// max.z).
Float3 cornerOf(const Box& box, int corner) {
    Float3 c;
    for (unsigned a = 0; a < 3; a++) {
        c[a] = CORNER_SIGNS[corner][a] > 0 ? box.max[a] : box.min[a];
    }
    return c;
}

// The six faces of a box as twelve triangles of corner numbers: -x, +x, -y, +y, -z, +z.
const int BOX_TRIANGLES[36] = {
    1, 7, 4, 1, 6, 7,
    0, 2, 5, 0, 5, 3,
    2, 4, 7, 2, 7, 5,
    0, 6, 1, 0, 3, 6,
    3, 5, 7, 3, 7, 6,
    0, 1, 4, 0, 4, 2,
};

// Face numbers follow axis order, so face 3 (+y) has axis 1 and is a high side.
int axisOf(int face) { return face / 2; }
bool isHighSide(int face) { return face % 2 == 1; }
// In-plane axes: x faces use (y, z), y faces use (x, z), z faces use (x, y); spacePoint inverts
// this mapping.
int horizontalAxisOf(int face) { return face < 2 ? 1 : 0; }
int verticalAxisOf(int face) { return face < 4 ? 2 : 1; }

// A set flag means the light is not strictly outside that face's plane. E.g. a box spanning x in
// [0, 10] with light.x = 3 gets both flags[0] and flags[1] set, so neither x face is shaded.
void setFlagsByLightSide(const Box& zone, const Float3& light, bool* flags) {
    for (int a = 0; a < 3; a++) {
        flags[2 * a] = zone.min[a] <= light[a];
        flags[2 * a + 1] = light[a] <= zone.max[a];
    }
}

// A corner lying behind a face's plane on this axis, seen from the light,
// moves onto that plane when the occluder reaches across it.
float pulledOntoPlanes(float corner, int axis, const Box& zone, const Box& occluder, const Float3& light) {
    // Only an occluder that reaches the plane moves the corner. E.g. zone.max = 10, light = 20,
    // occluder spanning [5, 12]: a corner at 5 becomes 10.
    float pulled = corner;
    if (corner < zone.max[axis] && zone.max[axis] < light[axis] && zone.max[axis] <= occluder.max[axis]) {
        pulled = zone.max[axis];
    }
    if (light[axis] < zone.min[axis] && zone.min[axis] < pulled && occluder.min[axis] <= zone.min[axis]) {
        pulled = zone.min[axis];
    }
    return pulled;
}

// Projects the eight corners of an occluder from the light onto the plane of
// each face of the zone; a face gets the occluder's twelve triangles only
// when every corner lies between the light and its plane.
void projectOccluder(const Box& zone, const Float3& centre, const Box& occluder, const Float3& light,
                     std::vector<Float3>* shadowTrianglesForEachFace) {
    // Every face receives exactly eight projected points per occluder, usable or not, so they can
    // be indexed by corner number below.
    std::vector<Float3> tmpShadowTrianglesForEachFace[6];
    bool unusable[6] = {false, false, false, false, false, false};
    for (int corner = 0; corner < 8; corner++) {
        const Float3 c = cornerOf(occluder, corner);
        Float3 pulled = c;
        // Only x and z are pulled; y keeps the occluder's own coordinate.
        pulled.x() = pulledOntoPlanes(c.x(), 0, zone, occluder, light);
        pulled.z() = pulledOntoPlanes(c.z(), 2, zone, occluder, light);
        for (int face = 0; face < 6; face++) {
            const int a = axisOf(face);
            const float plane = isHighSide(face) ? zone.max[a] : zone.min[a];
            // A corner is usable for a high face when plane <= pulled <= light, and for a low face
            // when light <= pulled <= plane; one unusable corner discards the whole occluder for
            // that face.
            const bool beyond = isHighSide(face) ? (pulled[a] < plane || light[a] < pulled[a])
                                                 : (pulled[a] < light[a] || plane < pulled[a]);
            unusable[face] = unusable[face] || beyond;
            // t is the ratio that brings the pulled coordinate onto the plane; the other two
            // coordinates move along the ray from the light through the unpulled corner by that
            // same ratio.
            const float t = (plane - light[a]) / (pulled[a] - light[a]);
            Float3 projected;
            for (int b = 0; b < 3; b++) {
                projected[b] = (b == a) ? plane : light[b] + t * (c[b] - light[b]);
            }
            tmpShadowTrianglesForEachFace[face].push_back(projected - centre);
        }
    }
    for (int i = 0; i < 6; i++) {
        FATAL_CHECK(tmpShadowTrianglesForEachFace[i].size()==8);
        if (unusable[i]) {
            continue;
        }
        // Each usable face gains 36 points (twelve triangles) per occluder, which is why the
        // callers check sizes in multiples of six.
        for (const int corner : BOX_TRIANGLES) {
            shadowTrianglesForEachFace[i].push_back(tmpShadowTrianglesForEachFace[i][corner]);
        }
    }
}

Float3 spacePoint(const Float2& planePoint, float depth, int face) {
    switch (face) {
        case 0:
        case 1:
            return Float3(depth, planePoint.x(), planePoint.y());
        case 2:
        case 3:
            return Float3(planePoint.x(), depth, planePoint.y());
        case 4:
        case 5:
            return Float3(planePoint.x(), planePoint.y(), depth);
        default:
            FATAL_CHECK(false);
            return Float3();
    }
}

// Lifts three plane points back into space at the given depth on the face's normal axis.
void appendTriangle(std::vector<Float3>& out, float depth, int face, const Float2& a, const Float2& b,
                    const Float2& c) {
    out.push_back(spacePoint(a, depth, face));
    out.push_back(spacePoint(b, depth, face));
    out.push_back(spacePoint(c, depth, face));
}

// Corners are numbered A, B, C, D = 0, 1, 2, 3 around the square.
void appendQuad(std::vector<Float3>& out, float depth, int face, const Float2* corners) {
    const Float2& a = corners[0];
    const Float2& b = corners[1];
    const Float2& c = corners[2];
    const Float2& d = corners[3];
    // Corners come in order (minH, minV), (maxH, minV), (maxH, maxV), (minH, maxV); faces 0, 3 and
    // 4 get the opposite winding from the other three.
    if (face == 0 || face == 3 || face == 4) {
        appendTriangle(out, depth, face, a, c, b);
        appendTriangle(out, depth, face, a, d, c);
    } else {
        appendTriangle(out, depth, face, b, c, a);
        appendTriangle(out, depth, face, c, d, a);
    }
}

// The triangle at a lone corner inside the shadow, in both windings so that
// it shows whichever way the face is seen.
void appendCornerTriangle(std::vector<Float3>& out, float depth, int face, const Float2* corners, int inside) {
    // Indexed by the shaded corner: each entry holds that corner and its two neighbours, which
    // cutAtBorder has moved onto the border.
    static const int CORNER_TRIANGLES[4][3] = {{0, 3, 1}, {0, 2, 1}, {1, 3, 2}, {0, 3, 2}};
    const int* t = CORNER_TRIANGLES[inside];
    appendTriangle(out, depth, face, corners[t[0]], corners[t[1]], corners[t[2]]);
    appendTriangle(out, depth, face, corners[t[2]], corners[t[1]], corners[t[0]]);
}

// Triangles are a flat list, three points each; one or two trailing points are ignored.
bool isInsideAnyTriangle(const std::vector<Float2>& triangles, const Float2& point) {
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        if (CubeZoneStaticShadows::isPointInsidePolygon(&triangles[i], 3, point)) {
            return true;
        }
    }
    return false;
}

// inside must start all false. Corners already found are not tested again, and the scan stops once
// all four are in.
int markCornersInside(const std::vector<Float2>& triangles, const Float2* corners, bool* inside) {
    int nbPointsInside = 0;
    for (size_t i = 0; i + 2 < triangles.size() && nbPointsInside < 4; i += 3) {
        for (int c = 0; c < 4; c++) {
            if (!inside[c] && CubeZoneStaticShadows::isPointInsidePolygon(&triangles[i], 3, corners[c])) {
                inside[c] = true;
                nbPointsInside++;
            }
        }
    }
    return nbPointsInside;
}

// Moves every outside corner next to an inside one onto the shadow border
// along their common edge; the corners are taken as they were before.
void cutAtBorder(const std::vector<Float2>& triangles, const bool* inside, Float2* corners) {
    // Borders are searched from the unmoved corners, so one corner's move cannot bend another
    // corner's segment.
    const Float2 original[4] = {corners[0], corners[1], corners[2], corners[3]};
    for (int c = 0; c < 4; c++) {
        if (!inside[c]) {
            continue;
        }
        for (const int neighbour : {(c + 1) % 4, (c + 3) % 4}) {
            if (!inside[neighbour]) {
                corners[neighbour] =
                    CubeZoneStaticShadows::fastFindShadowBorder(triangles, original[c], original[neighbour]);
            }
        }
    }
}

// True only for exactly two shaded corners that share an edge; two diagonal corners give false.
bool areAdjacentPair(const bool* inside) {
    for (int c = 0; c < 4; c++) {
        if (inside[c] && inside[(c + 1) % 4] && !inside[(c + 2) % 4] && !inside[(c + 3) % 4]) {
            return true;
        }
    }
    return false;
}

void coverFaceWithSquares(std::vector<Float3>& out, float depth, const std::vector<Float2>& triangles, int face,
                          float halfHoriz, float halfVert) {
    // h is a square's centre, starting half a side in from the low edge, and a square near the
    // high edge is clipped to it. E.g. half-width 15 gives squares [-15, -5], [-5, 5] and [5, 15].
    for (float h = HALF_SQUARE_SIDE - halfHoriz; h < halfHoriz; h += SQUARE_SIDE) {
        const float maxHoriz = h > halfHoriz - HALF_SQUARE_SIDE ? halfHoriz : h + HALF_SQUARE_SIDE;
        for (float v = HALF_SQUARE_SIDE - halfVert; v < halfVert; v += SQUARE_SIDE) {
            const float maxVert = v > halfVert - HALF_SQUARE_SIDE ? halfVert : v + HALF_SQUARE_SIDE;
            CubeZoneStaticShadows::discretiseInSquaresShadowRecursive(out, depth, triangles, face,
                                                                      h - HALF_SQUARE_SIDE, maxHoriz,
                                                                      v - HALF_SQUARE_SIDE, maxVert);
        }
    }
}

void shadowLitFace(std::vector<Float3>& out, const std::vector<Float3>& triangleVectorTmp, int face,
                   const Float3& halfSize) {
    // Point counts come in whole triangles of whole occluder boxes.
    FATAL_CHECK(triangleVectorTmp.size() % 6 == 0);
    std::vector<Float2> triangleVectorTmp2;
    triangleVectorTmp2.reserve(triangleVectorTmp.size());
    const int horizontal = horizontalAxisOf(face);
    const int vertical = verticalAxisOf(face);
    // Points are relative to the zone centre, so the face spans plus or minus halfSize on both
    // in-plane axes and lies at plus or minus halfSize on its normal axis.
    for (const Float3& p : triangleVectorTmp) {
        triangleVectorTmp2.push_back(Float2(p[horizontal], p[vertical]));
    }
    FATAL_CHECK(triangleVectorTmp2.size() % 3 == 0);
    const int a = axisOf(face);
    const float depth = isHighSide(face) ? halfSize[a] : -halfSize[a];
    coverFaceWithSquares(out, depth, triangleVectorTmp2, face, halfSize[horizontal], halfSize[vertical]);
}

// All three points must lie in the same zone; a triangle that straddles two zones is kept.
bool isInsideOneZone(const std::vector<CubeZone*>& zones, const Float3* points) {
    for (const CubeZone* zone : zones) {
        if (zone->isThere3DIntersectionPoint(points[0]) && zone->isThere3DIntersectionPoint(points[1]) &&
            zone->isThere3DIntersectionPoint(points[2])) {
            return true;
        }
    }
    return false;
}

// Drops the triangles of a face that a solid zone covers.
void removeCoveredTriangles(const std::vector<CubeZone*>& zones, const Float3& centre, int face,
                            std::vector<Float3>& list) {
    // The offset is only set on the face's normal axis, pointing out of the face by COVER_OFFSET.
    Float3 offset;
    offset[axisOf(face)] = isHighSide(face) ? COVER_OFFSET : -COVER_OFFSET;
    // Kept triangles are compacted in place, in their original order, and the list is then cut to
    // their length.
    size_t kept = 0;
    for (size_t i = 0; i + 2 < list.size(); i += 3) {
        const Float3 pushed[3] = {centre + list[i] + offset, centre + list[i + 1] + offset,
                                  centre + list[i + 2] + offset};
        if (isInsideOneZone(zones, pushed)) {
            continue;
        }
        for (size_t p = 0; p < 3; p++) {
            list[kept++] = list[i + p];
        }
    }
    list.resize(kept);
}

} // namespace

void CubeZoneStaticShadows::computeShadows(const std::vector<CubeZone*>& zones, CubeZone* zone,
                                           std::vector<Float3>* lists, bool* flags, Float3 light) {
    const Box box = boxOf(*zone);
    const Float3 centre = zone->getCenter();
    // Lists are cleared and flags overwritten, so the outputs never carry results from an earlier
    // call.
    for (int k = 0; k < 6; k++) {
        lists[k].clear();
    }
    setFlagsByLightSide(box, light, flags);

    std::vector<Float3> shadowTrianglesForEachFace[6];
    for (const CubeZone* occluder : zones) {
        if (occluder != zone) {
            projectOccluder(box, centre, boxOf(*occluder), light, shadowTrianglesForEachFace);
        }
    }
    FATAL_CHECK(shadowTrianglesForEachFace[0].size() % 6 == 0);

    const Float3 halfSize = zone->getSize() * 0.5f;
    // Only faces with a clear flag are turned into triangles; flagged faces keep empty lists.
    for (int l = 0; l < 6; l++) {
        if (!flags[l]) {
            shadowLitFace(lists[l], shadowTrianglesForEachFace[l], l, halfSize);
        }
    }
    for (int k = 0; k < 6; k++) {
        removeCoveredTriangles(zones, centre, k, lists[k]);
    }
}

bool CubeZoneStaticShadows::discretiseInSquaresShadowRecursive(std::vector<Float3>& out, float depth,
                                                               const std::vector<Float2>& triangles, int face,
                                                               float minHoriz, float maxHoriz, float minVert,
                                                               float maxVert) {
    FATAL_CHECK(minHoriz < maxHoriz && minVert < maxVert);
    // Corners are tested CORNER_INSET inside the square, away from its exact edges.
    Float2 corners[4] = {
        Float2(minHoriz + CORNER_INSET, minVert + CORNER_INSET),
        Float2(maxHoriz - CORNER_INSET, minVert + CORNER_INSET),
        Float2(maxHoriz - CORNER_INSET, maxVert - CORNER_INSET),
        Float2(minHoriz + CORNER_INSET, maxVert - CORNER_INSET),
    };
    const float width = maxHoriz - minHoriz;
    const float height = maxVert - minVert;
    const bool large = width >= SUBDIVISION_THRESHOLD && height >= SUBDIVISION_THRESHOLD;
    const bool tiny = width < SMALLEST_SIDE || height < SMALLEST_SIDE;

    bool inside[4] = {false, false, false, false};
    // The choice follows from the count of shaded corners. Zero returns false, even when shadow
    // crosses the square's middle. Four emits the whole square, however large.
    const int nbPointsInside = markCornersInside(triangles, corners, inside);
    if (nbPointsInside == 0) {
        return false;
    }
    if (nbPointsInside == 4) {
        appendQuad(out, depth, face, corners);
        return true;
    }
    // Large squares are always split, and a square with three shaded corners is split until a side
    // drops below SMALLEST_SIDE. E.g. a 10 by 10 square splits into 5, 2.5 and 1.25 sides; a 0.625
    // side is tiny and is emitted as is.
    if (large || (nbPointsInside == 3 && !tiny)) {
        const float midHoriz = (minHoriz + maxHoriz) * 0.5f;
        const float midVert = (minVert + maxVert) * 0.5f;
        bool allShadowed = true;
        allShadowed &= discretiseInSquaresShadowRecursive(out, depth, triangles, face, minHoriz, midHoriz,
                                                          minVert, midVert);
        allShadowed &= discretiseInSquaresShadowRecursive(out, depth, triangles, face, midHoriz, maxHoriz,
                                                          minVert, midVert);
        allShadowed &= discretiseInSquaresShadowRecursive(out, depth, triangles, face, minHoriz, midHoriz,
                                                          midVert, maxVert);
        allShadowed &= discretiseInSquaresShadowRecursive(out, depth, triangles, face, midHoriz, maxHoriz,
                                                          midVert, maxVert);
        // True only when all four quarters held shadow.
        return allShadowed;
    }
    if (nbPointsInside == 1) {
        cutAtBorder(triangles, inside, corners);
        int lone = 0;
        while (!inside[lone]) {
            lone++;
        }
        appendCornerTriangle(out, depth, face, corners, lone);
        return true;
    }
    // Two adjacent shaded corners cut the square at the border; two diagonal corners, or three on
    // a tiny square, emit the whole square.
    if (areAdjacentPair(inside)) {
        cutAtBorder(triangles, inside, corners);
    }
    appendQuad(out, depth, face, corners);
    return true;
}

Float2 CubeZoneStaticShadows::fastFindShadowBorder(const std::vector<Float2>& triangles, Float2 inside,
                                                   Float2 outside) {
    // Bisection: each step halves the bracket, keeping one end in shadow and the other out. E.g. a
    // 5-long segment along x shrinks to 0.078 after six halvings and returns the middle of that
    // bracket.
    for (;;) {
        const Float2 middle((inside.x() + outside.x()) * 0.5f, (inside.y() + outside.y()) * 0.5f);
        if (std::fabs(outside.x() - inside.x()) < BORDER_TOLERANCE &&
            std::fabs(outside.y() - inside.y()) < BORDER_TOLERANCE) {
            return middle;
        }
        if (isInsideAnyTriangle(triangles, middle)) {
            inside = middle;
        } else {
            outside = middle;
        }
    }
}

bool CubeZoneStaticShadows::isPointInsidePolygon(const Float2* points, int count, Float2 point) {
    if (count < 1) {
        return false;
    }
    bool inside = false;
    // Crossing count of a ray toward +x. An edge counts when point.y lies in (min y, max y], so a
    // shared vertex is counted once, the edge is not horizontal, and the point lies at or left of
    // the edge at that height. E.g. for the triangle (0, 0), (4, 0), (0, 4), the point (1, 1)
    // crosses only the sloped edge, at x = 3, and is inside.
    for (int i = 1; i <= count; i++) {
        const Float2& p1 = points[i - 1];
        const Float2& p2 = points[i % count];
        if (point.y() > std::min(p1.y(), p2.y()) && point.y() <= std::max(p1.y(), p2.y()) &&
            point.x() <= std::max(p1.x(), p2.x()) && p1.y() != p2.y() &&
            (p1.x() == p2.x() ||
             point.x() <= p1.x() + (point.y() - p1.y()) * (p2.x() - p1.x()) / (p2.y() - p1.y()))) {
            inside = !inside;
        }
    }
    return inside;
}
