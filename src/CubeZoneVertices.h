#ifndef VELLUX_CUBEZONEVERTICES_H
#define VELLUX_CUBEZONEVERTICES_H

#include <vector>

#include "BasicVector.h"
#include "CubeZone.h"

class CubesTable;
class CubeType;
class Image;

// Appends shadow triangles given by three points each, in world positions,
// and the list (axis order) of each: a triangle is moved off its face as the
// triangles of that list of a zone are.
void addRegionShadowTriangles(const std::vector<Float3>& points, const std::vector<unsigned char>& lists,
                              int shadowTexture, BatchTable& out);

// The texture coordinate ranges of a zone: each face takes one pair, (start
// low, start high) or (end low, end high), and two of the three components.
// The first flag repeats the texture once per cube instead of stretching it
// over the face; without the second the texture spans eight cubes and follows
// the world grid, so that neighbouring zones continue each other.
void computeTexCoordRanges(Float3& startLow, Float3& startHigh, Float3& endLow, Float3& endHigh,
                           const CubeType& type, const Float3& size, const Float3& center, float sizeOneCube);

// The near form of a zone's faces: every face cut into small quads whose
// depth follows a bump map, parts hidden by the region's cubes dropped, open
// edges chamfered.
class CubeZoneVertices {
public:
    // Tessellates face `face` (face order) of the zone of half size halfSize
    // centred at center and appends its quads: four vertices and four texture
    // coordinates per quad, and whether the quad lies in the region's shadow.
    // faceBumpmap may be NULL; a bump map of 2 pixels or less on a side gives
    // way to defaultBumpmap. Touches no GL and no shared state.
    // With mergeSlots (scratch space of the caller: empty or all zero, and
    // left all zero), the quads level with the face are merged into
    // rectangles of one shade, and the quads chamfered on one open side only
    // into strips of one shade along that side: fewer quads over the same
    // surface, with the same texture mapping.
    static void getVerticesAndTexCoordFace(const Image* defaultBumpmap, const Image* faceBumpmap,
                                           const Float3& startLow, const Float3& startHigh, const Float3& endLow,
                                           const Float3& endHigh, const Float3& halfSize, const Float3& center,
                                           int face, float sizeOneCube, const CubesTable& table,
                                           std::vector<Float3>& vertices, std::vector<Float2>& texCoord,
                                           std::vector<bool>& areShadowedQuad,
                                           std::vector<unsigned char>* mergeSlots = nullptr);
};

#endif
