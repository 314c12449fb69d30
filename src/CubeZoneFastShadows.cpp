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
    // A cube of the region or of the neighbour beside it: shade there could never be seen.
    bool isThereCube(int u, int w) const { return table.isThereCubeOrNeighbour(cell(u, w)); }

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
// shadowed cells still to swallow into a rectangle (not 0), the others (0).
struct PlaneMarks {
    uint32_t* marks;
    int minU, maxU, minW, maxW;

    size_t index(int u, int w) const {
        return static_cast<size_t>(u - minU) + static_cast<size_t>(maxU - minU) * static_cast<size_t>(w - minW);
    }
    bool isMarked(int u, int w) const { return marks[index(u, w)] != 0; }
    // The mark the cell had.
    uint32_t swallow(int u, int w) {
        const uint32_t mark = marks[index(u, w)];
        marks[index(u, w)] = 0;
        return mark;
    }
    bool isRowMarked(int uBegin, int uEnd, int w) const {
        for (int u = uBegin; u < uEnd; u++) {
            if (!isMarked(u, w)) {
                return false;
            }
        }
        return true;
    }
};

// Lets every marked cell join a rectangle.
struct AnyCellJoins {
    void start(uint32_t) {}
    bool join(uint32_t) { return true; }
    bool joinRow(const PlaneMarks&, int, int, int) { return true; }
};

// Swallows the marked cells that a rectangle grown greedily from the marked
// cell (u, w) takes: along u first, then whole rows along w, each cell or
// row as far as joining lets it; appends its two triangles. Returns the
// highest mark swallowed.
template <class Joining>
uint32_t addRectangleFrom(const LitFace& face, const ShadowPlane& plane, PlaneMarks& marks, Joining& joining,
                          std::vector<Float3>& list, int u, int w) {
    uint32_t highestMark = marks.marks[marks.index(u, w)];
    joining.start(highestMark);
    int uEnd = u;
    do {
        FAST_SHADOWS_CHECK(uEnd < marks.maxU, face.runCheck);
        highestMark = std::max(highestMark, marks.swallow(uEnd, w));
        uEnd++;
    } while (uEnd < marks.maxU && marks.isMarked(uEnd, w) && joining.join(marks.marks[marks.index(uEnd, w)]));

    int wEnd = w + 1;
    while (wEnd < marks.maxW) {
        FAST_SHADOWS_CHECK(wEnd < marks.maxW, face.rowCheck);
        if (!marks.isRowMarked(u, uEnd, wEnd) || !joining.joinRow(marks, u, uEnd, wEnd)) {
            break;
        }
        for (int i = u; i < uEnd; i++) {
            highestMark = std::max(highestMark, marks.swallow(i, wEnd));
        }
        wEnd++;
    }
    FAST_SHADOWS_CHECK(uEnd > u && uEnd <= marks.maxU, face.runEndCheck);
    FAST_SHADOWS_CHECK(wEnd > w && wEnd <= marks.maxW, face.rowEndCheck);
    plane.addRectangle(list, u, uEnd, w, wEnd);
    return highestMark;
}

// Walks the layer of cells just outside one lit face of a zone and appends
// its shadow triangles, only over cells that hold no cube of the region or
// of the neighbour beside it (in a cube they could never be seen). Shadowed cells are swallowed by rectangles grown
// greedily; a scratch copy of the layer over the face's range marks the
// cells still to swallow.
void addZoneFaceShadows(const CubesTable& table, const LitFace& face, const CubeZone& zone, const Int3& minCell,
                        const Int3& maxCell, std::vector<uint32_t>& scratch, std::vector<Float3>& list) {
    const ShadowPlane plane(table, face, maxCell[face.axis], zone.getCenter());
    const int minU = minCell[face.u], maxU = maxCell[face.u], minW = minCell[face.w], maxW = maxCell[face.w];
    scratch.assign(static_cast<size_t>(maxU - minU) * static_cast<size_t>(maxW - minW), 0);
    PlaneMarks marks{scratch.data(), minU, maxU, minW, maxW};
    AnyCellJoins anyCell;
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
                addRectangleFrom(face, plane, marks, anyCell, list, u, w);
            }
        }
    }
}

// Triangles of the region pass, three points each, with the place each
// takes in the drawing order.
struct PlacedTriangles {
    std::vector<Float3> points;
    std::vector<uint32_t> places;

    // Gives the place to the triangles added since the last call.
    void place(uint32_t at) { places.resize(points.size() / 3, at); }
};

// Shade triangles write depth as they blend, so where two of them overlap on
// the screen their order shows. The region's triangles keep the order of
// the zones' own lists: zone by zone, in a zone the lists in axis order; one
// place per zone and list. Places that hold some shade are occupied; their
// ranks count them in order.
class DrawingOrder {
public:
    explicit DrawingOrder(size_t zoneCount) : occupied(3 * zoneCount, 0), ranks(3 * zoneCount, 0) {}

    // Lists 1, 3 and 5 come one after another in a zone.
    static uint32_t placeOf(uint32_t zoneIndex, int list) { return zoneIndex * 3 + static_cast<uint32_t>(list / 2); }
    static int listAt(uint32_t place) { return static_cast<int>(place % 3) * 2 + 1; }
    uint32_t placeCount() const { return static_cast<uint32_t>(occupied.size()); }

    void occupy(uint32_t place) { occupied[place] = 1; }
    void rankOccupied() {
        uint32_t rank = 0;
        for (size_t place = 0; place < occupied.size(); place++) {
            ranks[place] = rank;
            rank += occupied[place];
        }
    }
    uint32_t rankOf(uint32_t place) const { return ranks[place]; }

private:
    std::vector<unsigned char> occupied;
    std::vector<uint32_t> ranks;
};

// A rectangle of the region pass takes the place of the last zone it lies
// in front of. So that it keeps the order the zones' own triangles had
// with every other shade triangle, it may only join cells of zones whose
// places are, with no other occupied place between them, consecutive: the
// ranks of its places form a range with none missing. A mark is the zone
// index plus one.
class OrderKeepingJoins {
public:
    OrderKeepingJoins(const DrawingOrder& order, int list, size_t rankCount)
        : order(order), list(list), stamps(rankCount + 1, 0) {}

    void start(uint32_t mark) {
        rectangle += 2;
        lowest = highest = rankOfMark(mark);
        count = 1;
        stamps[lowest] = rectangle;
    }

    bool join(uint32_t mark) {
        const uint32_t rank = rankOfMark(mark);
        if (stamps[rank] == rectangle) {
            return true;
        }
        if (!keepsRanksWhole(std::min(lowest, rank), std::max(highest, rank), count + 1)) {
            return false;
        }
        take(rank);
        return true;
    }

    // The cells [uBegin, uEnd) of row w all join, or none.
    bool joinRow(const PlaneMarks& marks, int uBegin, int uEnd, int w) {
        const uint32_t tried = rectangle + 1;
        newRanks.clear();
        uint32_t rowLowest = lowest, rowHighest = highest;
        for (int u = uBegin; u < uEnd; u++) {
            const uint32_t rank = rankOfMark(marks.marks[marks.index(u, w)]);
            if (stamps[rank] != rectangle && stamps[rank] != tried) {
                stamps[rank] = tried;
                newRanks.push_back(rank);
                rowLowest = std::min(rowLowest, rank);
                rowHighest = std::max(rowHighest, rank);
            }
        }
        const bool joins = keepsRanksWhole(rowLowest, rowHighest, count + static_cast<uint32_t>(newRanks.size()));
        for (const uint32_t rank : newRanks) {
            stamps[rank] = 0;
            if (joins) {
                take(rank);
            }
        }
        return joins;
    }

private:
    uint32_t rankOfMark(uint32_t mark) const { return order.rankOf(DrawingOrder::placeOf(mark - 1, list)); }

    static bool keepsRanksWhole(uint32_t low, uint32_t high, uint32_t distinct) { return high - low + 1 == distinct; }

    void take(uint32_t rank) {
        stamps[rank] = rectangle;
        lowest = std::min(lowest, rank);
        highest = std::max(highest, rank);
        count++;
    }

    const DrawingOrder& order;
    const int list;
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> newRanks;
    uint32_t rectangle = 0;
    uint32_t lowest = 0, highest = 0, count = 0;
};

// The shadow pass of one lit face over a whole region: the layer cells in
// front of that face of every zone drawn with shadows, marked in one grid of
// the region's layer planes, so that rectangles grow across zones. A marked
// cell is a plane, u and w packed in one key whose order is the scan order
// (plane, then u, then w), kept with the zone it lies in front of.
class RegionFacePass {
public:
    RegionFacePass(const CubesTable& table, const LitFace& face)
        : table(table), face(face), size(table.getSizeTableCubes()),
          planeCells(static_cast<size_t>(size[face.u]) * static_cast<size_t>(size[face.w])) {}

    // Half-cell triangles go straight out; shadowed cells wait for merge.
    void addZone(uint32_t zoneIndex, const Int3& minCell, const Int3& maxCell, PlacedTriangles& out,
                 DrawingOrder& order) {
        const int layer = maxCell[face.axis];
        const ShadowPlane plane(table, face, layer, Float3(0.f, 0.f, 0.f));
        const size_t before = out.points.size() + cells.size();
        for (int u = minCell[face.u]; u < maxCell[face.u]; u++) {
            for (int w = minCell[face.w]; w < maxCell[face.w]; w++) {
                if (plane.isThereCube(u, w)) {
                    continue;
                }
                if (!plane.isShadowed(u, w)) {
                    plane.addCornerTriangles(out.points, u, w);
                } else {
                    cells.push_back(MarkedCell{keyOf(layer, u, w), zoneIndex});
                }
            }
        }
        out.place(placeOf(zoneIndex));
        if (out.points.size() + cells.size() > before) {
            order.occupy(placeOf(zoneIndex));
        }
    }

    // Swallows the waiting cells into rectangles; leaves the grid of marks
    // (large enough for any face, all zero) all zero.
    void merge(std::vector<uint32_t>& marks, const DrawingOrder& order, PlacedTriangles& out) {
        marks.resize(planeCells * static_cast<size_t>(size[face.axis] + 1), 0);
        std::sort(cells.begin(), cells.end(), [](const MarkedCell& a, const MarkedCell& b) { return a.key < b.key; });
        for (const MarkedCell& cell : cells) {
            int layer, u, w;
            cellOfKey(cell.key, layer, u, w);
            PlaneMarks planeMarks = marksOf(marks, layer);
            planeMarks.marks[planeMarks.index(u, w)] = cell.zoneIndex + 1;
        }
        OrderKeepingJoins joining(order, face.list, order.placeCount());
        for (const MarkedCell& cell : cells) {
            int layer, u, w;
            cellOfKey(cell.key, layer, u, w);
            PlaneMarks planeMarks = marksOf(marks, layer);
            if (planeMarks.isMarked(u, w)) {
                const ShadowPlane plane(table, face, layer, Float3(0.f, 0.f, 0.f));
                const uint32_t lastZone = addRectangleFrom(face, plane, planeMarks, joining, out.points, u, w) - 1;
                out.place(placeOf(lastZone));
            }
        }
    }

private:
    struct MarkedCell {
        uint64_t key;
        uint32_t zoneIndex;
    };

    uint32_t placeOf(uint32_t zoneIndex) const { return DrawingOrder::placeOf(zoneIndex, face.list); }

    PlaneMarks marksOf(std::vector<uint32_t>& marks, int layer) const {
        return PlaneMarks{marks.data() + planeCells * static_cast<size_t>(layer), 0, size[face.u], 0, size[face.w]};
    }

    void cellOfKey(uint64_t key, int& layer, int& u, int& w) const {
        w = static_cast<int>(key % static_cast<uint64_t>(size[face.w]));
        const uint64_t layerAndU = key / static_cast<uint64_t>(size[face.w]);
        u = static_cast<int>(layerAndU % static_cast<uint64_t>(size[face.u]));
        layer = static_cast<int>(layerAndU / static_cast<uint64_t>(size[face.u]));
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
    std::vector<MarkedCell> cells;
};

// The triangles in the order of their places (a counting sort: places are
// few and dense), each with its list.
void putInPlaceOrder(const PlacedTriangles& placed, uint32_t placeCount, CubeZoneFastShadows::RegionShadows& out) {
    std::vector<uint32_t> next(placeCount + 1, 0);
    for (const uint32_t place : placed.places) {
        next[place + 1]++;
    }
    for (uint32_t place = 0; place < placeCount; place++) {
        next[place + 1] += next[place];
    }
    const size_t triangles = placed.places.size();
    out.points.resize(3 * triangles);
    out.lists.resize(triangles);
    for (size_t t = 0; t < triangles; t++) {
        const uint32_t place = placed.places[t];
        const size_t to = next[place]++;
        for (size_t corner = 0; corner < 3; corner++) {
            out.points[3 * to + corner] = placed.points[3 * t + corner];
        }
        out.lists[to] = static_cast<unsigned char>(DrawingOrder::listAt(place));
    }
}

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
    std::vector<uint32_t> scratch;
    for (const LitFace& face : LIT_FACES) {
        addZoneFaceShadows(cubesTable, face, zone, minCubeInt, maxCubeInt, scratch, lists[face.list]);
    }
}

void CubeZoneFastShadows::computeRegionShadows(const CubesTable& cubesTable, const std::vector<CubeZone>& zones,
                                               int typeCount, RegionShadows& shadows) {
    std::vector<Int3> cells(2 * zones.size());
    for (size_t i = 0; i < zones.size(); i++) {
        findZoneCells(cubesTable, zones[i], cells[2 * i], cells[2 * i + 1]);
    }
    PlacedTriangles placed;
    DrawingOrder order(zones.size());
    std::vector<RegionFacePass> passes;
    for (const LitFace& face : LIT_FACES) {
        passes.emplace_back(cubesTable, face);
        for (size_t i = 0; i < zones.size(); i++) {
            if (zones[i].getType() >= 0 && zones[i].getType() < typeCount) {
                passes.back().addZone(static_cast<uint32_t>(i), cells[2 * i], cells[2 * i + 1], placed, order);
            }
        }
    }
    order.rankOccupied();
    std::vector<uint32_t> marks;
    for (RegionFacePass& pass : passes) {
        pass.merge(marks, order, placed);
    }
    putInPlaceOrder(placed, order.placeCount(), shadows);
}
