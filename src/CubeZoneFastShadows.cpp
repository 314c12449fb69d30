#include "CubeZoneFastShadows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The cells [minCubeInt, maxCubeInt) of a zone; a zone reaching out of the
// table's cube grid is fatal.
void findZoneCells(const CubesTable& cubesTable, const CubeZone& zone, Int3& minCubeInt, Int3& maxCubeInt) {
    const Float3 centre = zone.getCenter();
    const Float3 halfSize = zone.getSize() * 0.5f;
    minCubeInt = cellOf(centre - halfSize, cubesTable.getOrigin(), cubesTable.getSizeOneCube());
    maxCubeInt = cellOf(centre + halfSize, cubesTable.getOrigin(), cubesTable.getSizeOneCube());
    FATAL_CHECK(cubesTable.isInRange(minCubeInt) && cubesTable.isInRange(maxCubeInt-Int3(1,1,1)));
}

// One layer plane of a lit face: the cells of the layer, and the triangles
// over them, with points relative to base.
class ShadowPlane {
public:
    ShadowPlane(const CubesTable& table, const LitFace& face, int layer, const Float3& base)
        : table(table), face(face), base(base), origin(table.getOrigin()), edge(table.getSizeOneCube()),
          layer(layer), layerCoordinate(coordinate(face.axis, layer) + SHADOW_LIFT) {}

    Int3 cell(int u, int w) const { return onFace<Int3>(face, u, w, layer); }
    bool isShadowed(int u, int w) const { return table.isShadowed(cell(u, w)); }
    bool isThereCube(int u, int w) const { return table.isThereCube(cell(u, w)); }

    // Half cells that turn the staircase along a shadow's edge into a diagonal.
    void addCornerTriangles(std::vector<Float3>& list, int u, int w) const {
        const float u0 = coordinate(face.u, u), u1 = coordinate(face.u, u + 1);
        const float w0 = coordinate(face.w, w), w1 = coordinate(face.w, w + 1);
        if (isShadowed(u + 1, w) && isShadowed(u, w - 1)) {
            addTriangle(list, point(u0, w0), point(u1, w0), point(u1, w1));
        }
        if (isShadowed(u - 1, w) && isShadowed(u, w + 1)) {
            addTriangle(list, point(u0, w0), point(u1, w1), point(u0, w1));
        }
    }

    // The cells [u0, u1) x [w0, w1).
    void addRectangle(std::vector<Float3>& list, int u0, int u1, int w0, int w1) const {
        const float cu0 = coordinate(face.u, u0), cu1 = coordinate(face.u, u1);
        const float cw0 = coordinate(face.w, w0), cw1 = coordinate(face.w, w1);
        addTriangle(list, point(cu0, cw0), point(cu1, cw0), point(cu1, cw1));
        addTriangle(list, point(cu0, cw0), point(cu1, cw1), point(cu0, cw1));
    }

private:
    float coordinate(int axis, int index) const { return origin[axis] + edge * index - base[axis]; }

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
    const Float3 base;
    const Float3 origin;
    const float edge;
    const int layer;
    const float layerCoordinate;
};

// Marks over the cells [minU, maxU) x [minW, maxW) of a layer plane: the
// shadowed cells still to swallow into a rectangle (1), the others (0).
struct PlaneMarks {
    unsigned char* marks;
    int minU, maxU, minW, maxW;

    size_t index(int u, int w) const {
        return static_cast<size_t>(u - minU) + static_cast<size_t>(maxU - minU) * static_cast<size_t>(w - minW);
    }
    bool isMarked(int u, int w) const { return marks[index(u, w)] == 1; }
    void swallow(int u, int w) { marks[index(u, w)] = 0; }
    bool isRowMarked(int uBegin, int uEnd, int w) const {
        for (int u = uBegin; u < uEnd; u++) {
            if (!isMarked(u, w)) {
                return false;
            }
        }
        return true;
    }
};

// Swallows the marked cells that a rectangle grown greedily from the marked
// cell (u, w) takes: along u first, then whole rows along w; appends its
// two triangles.
void addRectangleFrom(const LitFace& face, const ShadowPlane& plane, PlaneMarks& marks, std::vector<Float3>& list,
                      int u, int w) {
    int uEnd = u;
    do {
        FAST_SHADOWS_CHECK(uEnd < marks.maxU, face.runCheck);
        marks.swallow(uEnd, w);
        uEnd++;
    } while (uEnd < marks.maxU && marks.isMarked(uEnd, w));

    int wEnd = w + 1;
    while (wEnd < marks.maxW) {
        FAST_SHADOWS_CHECK(wEnd < marks.maxW, face.rowCheck);
        if (!marks.isRowMarked(u, uEnd, wEnd)) {
            break;
        }
        for (int i = u; i < uEnd; i++) {
            marks.swallow(i, wEnd);
        }
        wEnd++;
    }
    FAST_SHADOWS_CHECK(uEnd > u && uEnd <= marks.maxU, face.runEndCheck);
    FAST_SHADOWS_CHECK(wEnd > w && wEnd <= marks.maxW, face.rowEndCheck);
    plane.addRectangle(list, u, uEnd, w, wEnd);
}

// Walks the layer of cells just outside one lit face of a zone and appends
// its shadow triangles, only over cells that hold no cube (in a cube they
// could never be seen). Shadowed cells are swallowed by rectangles grown
// greedily; a scratch copy of the layer over the face's range marks the
// cells still to swallow.
void addZoneFaceShadows(const CubesTable& table, const LitFace& face, const CubeZone& zone, const Int3& minCell,
                        const Int3& maxCell, std::vector<unsigned char>& scratch, std::vector<Float3>& list) {
    const ShadowPlane plane(table, face, maxCell[face.axis], zone.getCenter());
    const int minU = minCell[face.u], maxU = maxCell[face.u], minW = minCell[face.w], maxW = maxCell[face.w];
    scratch.assign(static_cast<size_t>(maxU - minU) * static_cast<size_t>(maxW - minW), 0);
    PlaneMarks marks{scratch.data(), minU, maxU, minW, maxW};
    for (int w = minW; w < maxW; w++) {
        for (int u = minU; u < maxU; u++) {
            scratch[marks.index(u, w)] = plane.isShadowed(u, w) && !plane.isThereCube(u, w) ? 1 : 0;
        }
    }
    for (int u = minU; u < maxU; u++) {
        for (int w = minW; w < maxW; w++) {
            if (!plane.isShadowed(u, w)) {
                if (!plane.isThereCube(u, w)) {
                    plane.addCornerTriangles(list, u, w);
                }
            } else if (marks.isMarked(u, w)) {
                addRectangleFrom(face, plane, marks, list, u, w);
            }
        }
    }
}

// The shadow pass of one lit face over a whole region: the layer cells in
// front of that face of every zone drawn with shadows, marked in one grid of
// the region's layer planes, so that rectangles grow across zones. A marked
// cell is a plane, u and w packed in one key whose order is the scan order
// (plane, then u, then w).
class RegionFacePass {
public:
    RegionFacePass(const CubesTable& table, const LitFace& face, std::vector<unsigned char>& marks)
        : table(table), face(face), size(table.getSizeTableCubes()),
          planeCells(static_cast<size_t>(size[face.u]) * static_cast<size_t>(size[face.w])), marks(marks) {
        marks.resize(planeCells * static_cast<size_t>(size[face.axis] + 1), 0);
    }

    void addZone(const Int3& minCell, const Int3& maxCell, std::vector<Float3>& list) {
        const int layer = maxCell[face.axis];
        const ShadowPlane plane(table, face, layer, Float3(0.f, 0.f, 0.f));
        PlaneMarks planeMarks = marksOf(layer);
        for (int u = minCell[face.u]; u < maxCell[face.u]; u++) {
            for (int w = minCell[face.w]; w < maxCell[face.w]; w++) {
                if (plane.isThereCube(u, w)) {
                    continue;
                }
                if (!plane.isShadowed(u, w)) {
                    plane.addCornerTriangles(list, u, w);
                } else if (!planeMarks.isMarked(u, w)) {
                    planeMarks.marks[planeMarks.index(u, w)] = 1;
                    keys.push_back(keyOf(layer, u, w));
                }
            }
        }
    }

    // Leaves every mark cleared.
    void addRectangles(std::vector<Float3>& list) {
        std::sort(keys.begin(), keys.end());
        for (const uint64_t key : keys) {
            const int w = static_cast<int>(key % static_cast<uint64_t>(size[face.w]));
            const uint64_t planeAndU = key / static_cast<uint64_t>(size[face.w]);
            const int u = static_cast<int>(planeAndU % static_cast<uint64_t>(size[face.u]));
            const int layer = static_cast<int>(planeAndU / static_cast<uint64_t>(size[face.u]));
            PlaneMarks planeMarks = marksOf(layer);
            if (planeMarks.isMarked(u, w)) {
                const ShadowPlane plane(table, face, layer, Float3(0.f, 0.f, 0.f));
                addRectangleFrom(face, plane, planeMarks, list, u, w);
            }
        }
    }

private:
    PlaneMarks marksOf(int layer) {
        return PlaneMarks{marks.data() + planeCells * static_cast<size_t>(layer), 0, size[face.u], 0, size[face.w]};
    }

    uint64_t keyOf(int layer, int u, int w) const {
        return (static_cast<uint64_t>(layer) * static_cast<uint64_t>(size[face.u]) + static_cast<uint64_t>(u)) *
                   static_cast<uint64_t>(size[face.w]) +
               static_cast<uint64_t>(w);
    }

    const CubesTable& table;
    const LitFace& face;
    const Int3 size;
    const size_t planeCells;
    std::vector<unsigned char>& marks;
    std::vector<uint64_t> keys;
};

} // namespace

void CubeZoneFastShadows::computeSelfShadowing(bool* flags) {
    for (int k = 0; k < 6; k++) {
        flags[k] = (k % 2 == 0);
    }
}

void CubeZoneFastShadows::computeShadows(const CubesTable& cubesTable, const CubeZone& zone,
                                         std::vector<Float3>* lists) {
    Int3 minCubeInt, maxCubeInt;
    findZoneCells(cubesTable, zone, minCubeInt, maxCubeInt);
    for (int k = 0; k < 6; k++) {
        lists[k].clear();
    }
    std::vector<unsigned char> scratch;
    for (const LitFace& face : LIT_FACES) {
        addZoneFaceShadows(cubesTable, face, zone, minCubeInt, maxCubeInt, scratch, lists[face.list]);
    }
}

void CubeZoneFastShadows::computeRegionShadows(const CubesTable& cubesTable, const std::vector<CubeZone>& zones,
                                               int typeCount, std::vector<Float3>* lists) {
    std::vector<Int3> cells(2 * zones.size());
    for (size_t i = 0; i < zones.size(); i++) {
        findZoneCells(cubesTable, zones[i], cells[2 * i], cells[2 * i + 1]);
    }
    for (int k = 0; k < 6; k++) {
        lists[k].clear();
    }
    std::vector<unsigned char> marks;
    for (const LitFace& face : LIT_FACES) {
        RegionFacePass pass(cubesTable, face, marks);
        for (size_t i = 0; i < zones.size(); i++) {
            if (zones[i].getType() >= 0 && zones[i].getType() < typeCount) {
                pass.addZone(cells[2 * i], cells[2 * i + 1], lists[face.list]);
            }
        }
        pass.addRectangles(lists[face.list]);
    }
}
