#include "CubeZoneFastShadows.h"

#include <cmath>

#include "CubeZone.h"
#include "CubesTable.h"
#include "Errors.h"

// Invariants whose condition text depends on the face being walked.
#define FAST_SHADOWS_CHECK(holds, text) \
    do { if (!(holds)) { VELLUX_FATAL(text, nullptr); } } while (0)

namespace {

// Lit faces are lifted this far off the zone along their own axis.
const float SHADOW_LIFT = 0.4f;

// One lit face: u and w span its plane (u in the outer loop), axis is its
// own axis, list its shadow list; the +y face winds its triangles the other
// way. The texts are those of the rectangle invariants on this face.
struct LitFace {
    int u;
    int w;
    int axis;
    int list;
    bool reversedWinding;
    const char* runCheck;
    const char* rowCheck;
    const char* runEndCheck;
    const char* rowEndCheck;
};

const LitFace LIT_FACES[3] = {
    {0, 1, 2, 5, false, "next_i < maxCubeInt.x()", "next_j < maxCubeInt.y()",
     "next_i > i && next_i <= maxCubeInt.x()", "next_j > j && next_j <= maxCubeInt.y()"},
    {0, 2, 1, 3, true, "next_i < maxCubeInt.x()", "next_k < maxCubeInt.z()",
     "next_i > i && next_i <= maxCubeInt.x()", "next_k > k && next_k <= maxCubeInt.z()"},
    {1, 2, 0, 1, false, "next_j < maxCubeInt.y()", "next_k < maxCubeInt.z()",
     "next_j > j && next_j <= maxCubeInt.y()", "next_k > k && next_k <= maxCubeInt.z()"},
};

// A cell index or a point given by its two in-plane components and its
// component along the face's own axis.
template <class Vector, class T>
Vector onFace(const LitFace& face, T u, T w, T alongAxis) {
    Vector v;
    v[face.u] = u;
    v[face.w] = w;
    v[face.axis] = alongAxis;
    return v;
}

Int3 cellOf(const Float3& position, const Float3& origin, float edge) {
    Int3 cell;
    for (unsigned a = 0; a < 3; a++) {
        cell[a] = static_cast<int>(std::floor((position[a] - origin[a]) / edge));
    }
    return cell;
}

// Walks the layer of cells just outside one lit face of a zone and appends
// its shadow triangles, only over cells that hold no cube of the region or
// of the neighbour beside it (in a cube they could never be seen). Shadowed
// cells are swallowed by rectangles grown greedily; a scratch copy of the
// layer over the face's range marks the cells still to swallow.
class LitFacePass {
public:
    LitFacePass(const CubesTable& table, const LitFace& face, const Float3& centre, const Int3& minCell,
                const Int3& maxCell, std::vector<unsigned char>& scratch)
        : table(table), face(face), centre(centre), origin(table.getOrigin()), edge(table.getSizeOneCube()),
          minU(minCell[face.u]), maxU(maxCell[face.u]), minW(minCell[face.w]), maxW(maxCell[face.w]),
          layer(maxCell[face.axis]), layerCoordinate(coordinate(face.axis, layer) + SHADOW_LIFT),
          notSwallowed(scratch) {}

    void run(std::vector<Float3>& list) {
        fillScratch();
        for (int u = minU; u < maxU; u++) {
            for (int w = minW; w < maxW; w++) {
                if (!table.isShadowed(cell(u, w))) {
                    if (!table.isThereCubeOrNeighbour(cell(u, w))) {
                        addCornerTriangles(list, u, w);
                    }
                } else if (isNotSwallowed(u, w)) {
                    addRectangleFrom(list, u, w);
                }
            }
        }
    }

private:
    Int3 cell(int u, int w) const { return onFace<Int3>(face, u, w, layer); }

    float coordinate(int axis, int index) const { return origin[axis] + edge * index - centre[axis]; }

    void fillScratch() {
        notSwallowed.assign(static_cast<size_t>(maxU - minU) * static_cast<size_t>(maxW - minW), 0);
        for (int w = minW; w < maxW; w++) {
            for (int u = minU; u < maxU; u++) {
                notSwallowed[scratchIndex(u, w)] = isShadeShown(cell(u, w)) ? 1 : 0;
            }
        }
    }

    // A shadowed cell gets shade unless a cube fills it: the shade would lie inside that cube.
    bool isShadeShown(const Int3& c) const { return table.isShadowed(c) && !table.isThereCubeOrNeighbour(c); }

    size_t scratchIndex(int u, int w) const {
        return static_cast<size_t>(u - minU) + static_cast<size_t>(maxU - minU) * static_cast<size_t>(w - minW);
    }

    bool isNotSwallowed(int u, int w) const { return notSwallowed[scratchIndex(u, w)] == 1; }
    void swallow(int u, int w) { notSwallowed[scratchIndex(u, w)] = 0; }

    // Half cells that turn the staircase along a shadow's edge into a diagonal.
    void addCornerTriangles(std::vector<Float3>& list, int u, int w) const {
        const float u0 = coordinate(face.u, u), u1 = coordinate(face.u, u + 1);
        const float w0 = coordinate(face.w, w), w1 = coordinate(face.w, w + 1);
        if (table.isShadowed(cell(u + 1, w)) && table.isShadowed(cell(u, w - 1))) {
            addTriangle(list, point(u0, w0), point(u1, w0), point(u1, w1));
        }
        if (table.isShadowed(cell(u - 1, w)) && table.isShadowed(cell(u, w + 1))) {
            addTriangle(list, point(u0, w0), point(u1, w1), point(u0, w1));
        }
    }

    void addRectangleFrom(std::vector<Float3>& list, int u, int w) {
        int uEnd = u;
        do {
            FAST_SHADOWS_CHECK(uEnd < maxU, face.runCheck);
            swallow(uEnd, w);
            uEnd++;
        } while (uEnd < maxU && isNotSwallowed(uEnd, w));

        int wEnd = w + 1;
        while (wEnd < maxW) {
            FAST_SHADOWS_CHECK(wEnd < maxW, face.rowCheck);
            if (!isRowNotSwallowed(u, uEnd, wEnd)) {
                break;
            }
            for (int i = u; i < uEnd; i++) {
                swallow(i, wEnd);
            }
            wEnd++;
        }
        FAST_SHADOWS_CHECK(uEnd > u && uEnd <= maxU, face.runEndCheck);
        FAST_SHADOWS_CHECK(wEnd > w && wEnd <= maxW, face.rowEndCheck);

        const float u0 = coordinate(face.u, u), u1 = coordinate(face.u, uEnd);
        const float w0 = coordinate(face.w, w), w1 = coordinate(face.w, wEnd);
        addTriangle(list, point(u0, w0), point(u1, w0), point(u1, w1));
        addTriangle(list, point(u0, w0), point(u1, w1), point(u0, w1));
    }

    bool isRowNotSwallowed(int uBegin, int uEnd, int w) const {
        for (int u = uBegin; u < uEnd; u++) {
            if (!isNotSwallowed(u, w)) {
                return false;
            }
        }
        return true;
    }

    Float3 point(float uCoordinate, float wCoordinate) const {
        return onFace<Float3>(face, uCoordinate, wCoordinate, layerCoordinate);
    }

    void addTriangle(std::vector<Float3>& list, const Float3& a, const Float3& b, const Float3& c) const {
        list.push_back(a);
        list.push_back(face.reversedWinding ? c : b);
        list.push_back(face.reversedWinding ? b : c);
    }

    const CubesTable& table;
    const LitFace& face;
    const Float3 centre;
    const Float3 origin;
    const float edge;
    const int minU, maxU, minW, maxW;
    const int layer;
    const float layerCoordinate;
    std::vector<unsigned char>& notSwallowed;
};

} // namespace

void CubeZoneFastShadows::computeSelfShadowing(bool* flags) {
    for (int k = 0; k < 6; k++) {
        flags[k] = (k % 2 == 0);
    }
}

void CubeZoneFastShadows::computeShadows(const CubesTable& cubesTable, const CubeZone& zone,
                                         std::vector<Float3>* lists) {
    const Float3 centre = zone.getCenter();
    const Float3 halfSize = zone.getSize() * 0.5f;
    const Float3 origin = cubesTable.getOrigin();
    const float edge = cubesTable.getSizeOneCube();
    const Int3 minCubeInt = cellOf(centre - halfSize, origin, edge);
    const Int3 maxCubeInt = cellOf(centre + halfSize, origin, edge);
    FATAL_CHECK(cubesTable.isInRange(minCubeInt) && cubesTable.isInRange(maxCubeInt-Int3(1,1,1)));

    for (int k = 0; k < 6; k++) {
        lists[k].clear();
    }
    std::vector<unsigned char> scratch;
    for (const LitFace& face : LIT_FACES) {
        LitFacePass(cubesTable, face, centre, minCubeInt, maxCubeInt, scratch).run(lists[face.list]);
    }
}
