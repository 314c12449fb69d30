#ifndef VELLUX_CUBEZONEFASTSHADOWS_H
#define VELLUX_CUBEZONEFASTSHADOWS_H

#include <vector>

#include "BasicVector.h"

class CubesTable;
class CubeZone;

// Shadow data of a zone under the fixed diagonal light (from +x, +y, +z),
// read from the shadow grid of its region's cell grid. Lists and flags are
// in axis order: -x, +x, -y, +y, -z, +z.
class CubeZoneFastShadows {
public:
    // -x, -y and -z face away from the light: set; the three others clear.
    static void computeSelfShadowing(bool* flags);

    // Fills the +z, +y and +x lists (5, 3, 1) with shadow triangles relative
    // to the zone centre; the other three lists are left empty. The zone must
    // lie in the table's cube grid.
    static void computeShadows(const CubesTable& table, const CubeZone& zone, std::vector<Float3>* lists);

    // Shadow triangles in drawing order: three points per triangle, in world
    // positions, and per triangle the list (axis order) it belongs to.
    struct RegionShadows {
        std::vector<Float3> points;
        std::vector<unsigned char> lists;
    };

    // The same shade for all the zones of a region at once, zones whose type
    // id lies in [0, typeCount): the cells covered are those the zones' own
    // lists cover, but rectangles grow across zones. The triangles keep the
    // order the zones' lists would be drawn in (zone by zone, lists in axis
    // order), so a rectangle only spans zones whose lists of its face follow
    // each other with no other shade between them, and comes in the place of
    // the last. Every zone must lie in the table's cube grid.
    static void computeRegionShadows(const CubesTable& table, const std::vector<CubeZone>& zones, int typeCount,
                                     RegionShadows& shadows);
};

#endif
