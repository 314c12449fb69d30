#include "CubesTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Errors.h"

namespace {

// The axis of each face's normal and its sign, in face order.
const int FACE_NORMAL_AXIS[6] = {1, 1, 2, 2, 0, 0};
const int FACE_NORMAL_SIGN[6] = {1, -1, 1, -1, -1, 1};

size_t cellCount(const Int3& size) {
    return size_t(size.x()) * size_t(size.y()) * size_t(size.z());
}

// Cubes of a zone along one axis. Zones are whole numbers of cubes long; the
// small tolerance keeps a size that float rounding put a hair above a whole
// number from counting one cube more.
float cubesAlong(float zoneSize, float sizeOneCube) {
    return std::max(0.f, std::ceil(zoneSize / sizeOneCube - 1e-3f));
}

// The cell of a zone's first cube on one axis: the cell holding the cube's
// centre, half a cube edge above the zone's minimum (relative to the region
// centre). Taking the centre, half a cell away from any cell border, keeps
// float rounding from moving a cube into its neighbour's cell when the cube
// edge is not a whole number; the cubes after it take the following cells.
float firstZoneCell(float start, float sizeOneCube, float sizeOneRegion) {
    return std::floor((start + sizeOneRegion / 2.f) / sizeOneCube + 0.5f);
}

// The cells of a zone's cubes in the grid of a region: the first one and the
// count along each axis, kept in floats so that a zone far beyond the grid
// is told apart without overflow.
void zoneCellsInGrid(const Float3& zoneCenter, const Float3& zoneSize, const Float3& regionCenter, float sizeOneCube,
                     float sizeOneRegion, Float3& first, Float3& count) {
    const Float3 start = zoneCenter - zoneSize / 2.f - regionCenter;
    for (unsigned axis = 0; axis < 3; axis++) {
        count[axis] = cubesAlong(zoneSize[axis], sizeOneCube);
        first[axis] = firstZoneCell(start[axis], sizeOneCube, sizeOneRegion);
    }
}

// Marks the shadow line that leaves cell (x, y, z) toward -x, -y, -z. A start
// beyond the grid's top layer first moves back along the diagonal until its
// largest index is the top layer. The line stops at the first cell already
// in shadow: the line that marked it went on from there.
void castShadowLine(unsigned char* grid, const Int3& sizeTableShadows, int i2, int j2, int k2) {
    const int m = sizeTableShadows.x();
    if (i2 >= m - 1 || j2 >= m - 1 || k2 >= m - 1) {
        const int back = std::max(i2 - m, std::max(j2 - m, k2 - m)) + 1;
        i2 -= back;
        j2 -= back;
        k2 -= back;
    }
    FATAL_CHECK(i2 < sizeTableShadows.x() && j2 < sizeTableShadows.y() && k2 < sizeTableShadows.z());
    if (i2 < 0 || j2 < 0 || k2 < 0) {
        return;
    }
    // One step along the diagonal is one cell back on each axis.
    const size_t diagonalStep = 1 + size_t(m) + size_t(m) * size_t(m);
    unsigned char* cell = grid + size_t(i2) + size_t(m) * (size_t(j2) + size_t(m) * size_t(k2));
    for (int steps = std::min(i2, std::min(j2, k2)) + 1; steps > 0; steps--, cell -= diagonalStep) {
        if (*cell == 1) {
            return;
        }
        *cell = 1;
    }
}

// Casts from every cell of a box of cells on its -x, -y or -z side; the line
// of any other cell of the box passes through one of these. Only the lines
// that cross the grid are cast: from a cell with no negative index whose
// indices differ by less than the grid's edge.
void castBoxShadow(unsigned char* grid, const Int3& sizeTableShadows, const Int3& first, const Int3& count) {
    const int m = sizeTableShadows.x();
    for (int i = std::max(0, -first.x()); i < count.x(); i++) {
        const int x = first.x() + i;
        // 0 <= y and |x - y| < m
        const int jEnd = std::min(count.y(), x + m - first.y());
        for (int j = std::max(0, std::max(-first.y(), x - (m - 1) - first.y())); j < jEnd; j++) {
            const int y = first.y() + j;
            const int lastK = (i == 0 || j == 0) ? count.z() : std::min(1, count.z());
            const int zFirst = std::max(first.z(), std::max(0, std::max(x, y) - (m - 1)));
            const int zEnd = std::min(first.z() + lastK, std::min(x, y) + m);
            for (int z = zFirst; z < zEnd; z++) {
                castShadowLine(grid, sizeTableShadows, x, y, z);
            }
        }
    }
}

} // namespace

unsigned char* getTableShadows(const std::vector<CubeZone*>& occluders, Int3& sizeTableShadows, float sizeOneRegion,
                               const Float3& center, float sizeOneCube) {
    const int m = CubesTable::cellsAlongEdge(sizeOneRegion, sizeOneCube) + 1;
    sizeTableShadows = Int3(m, m, m);
    unsigned char* grid = new unsigned char[cellCount(sizeTableShadows)]();

    const float halfRegion = sizeOneRegion / 2.f;
    const Float3 origin = center - Float3(halfRegion, halfRegion, halfRegion);
    for (const CubeZone* zone : occluders) {
        const Float3 first = (zone->getCenter() - zone->getSize() / 2.f - origin) / sizeOneCube;
        const Float3 count = zone->getSize() / sizeOneCube;
        castBoxShadow(grid, sizeTableShadows, Int3(int(first.x()), int(first.y()), int(first.z())),
                      Int3(int(count.x()), int(count.y()), int(count.z())));
    }
    return grid;
}

CubesTable::CubesTable(float parSizeOneCube, float parSizeOneRegion, const Float3& parCenter,
                       const std::vector<CubeZone>& zones, const std::vector<CubeZone*>* occluders,
                       const std::vector<const CubeZone*>* neighbours)
    : tableCubes(NULL),
      sizeTableCubes(0, 0, 0),
      sizeOneCube(parSizeOneCube),
      sizeOneRegion(parSizeOneRegion),
      center(parCenter),
      tableShadows(NULL),
      sizeTableShadows(0, 0, 0),
      tableShadowsReference(NULL),
      origin(parCenter - Float3(parSizeOneRegion / 2.f, parSizeOneRegion / 2.f, parSizeOneRegion / 2.f)),
      hiddenFacesReady(false) {
    if (zones.empty()) {
        return;
    }
    computeTableCubes(zones);
    if (neighbours != NULL && !neighbours->empty()) {
        markNeighbourCubes(*neighbours);
    }
    if (occluders != NULL) {
        tableShadows = getTableShadows(*occluders, sizeTableShadows, sizeOneRegion, center, sizeOneCube);
        const size_t cells = cellCount(sizeTableShadows);
        tableShadowsReference = new unsigned char[cells];
        memcpy(tableShadowsReference, tableShadows, cells);
    }
}

CubesTable::~CubesTable() {
    delete[] tableCubes;
    delete[] tableShadows;
    delete[] tableShadowsReference;
}

void CubesTable::computeTableCubes(const std::vector<CubeZone>& zones) {
    const int n = cellsAlongEdge(sizeOneRegion, sizeOneCube);
    delete[] tableCubes;
    sizeTableCubes = Int3(n, n, n);
    tableCubes = new int[cellCount(sizeTableCubes)];
    std::fill(tableCubes, tableCubes + cellCount(sizeTableCubes), -1);

    for (const CubeZone& zone : zones) {
        Int3 first;
        Int3 count;
        if (!findZoneCells(zone, first, count)) {
            continue;
        }
        Int3 posIntInRegion = first;
        FATAL_CHECK(isInRange(posIntInRegion));
        posIntInRegion = first + count - Int3(1, 1, 1);
        FATAL_CHECK(isInRange(posIntInRegion));
        fillCells(first, count, zone.getType());
    }
    hiddenFacesReady.store(false, std::memory_order_release);
}

template <typename Visit> void CubesTable::forEachCell(Visit visit) const {
    int index = 0;
    for (int z = 0; z < sizeTableCubes.z(); z++) {
        for (int y = 0; y < sizeTableCubes.y(); y++) {
            for (int x = 0; x < sizeTableCubes.x(); x++) {
                visit(x, y, z, index++);
            }
        }
    }
}

// A cube with cubes on all four sides across an axis hides the faces turned
// to it of the cubes before and after it along that axis. The work is done
// on grids with one empty cell more on each side, so that no look-up needs a
// range check.
const unsigned char* CubesTable::computeHiddenFaces() const {
    const std::lock_guard<std::mutex> lock(hiddenFacesMutex);
    if (hiddenFacesReady.load(std::memory_order_acquire)) {
        return hiddenFaces.data();
    }
    const Int3 padded = sizeTableCubes + Int3(2, 2, 2);
    const int stride[3] = {1, padded.x(), padded.x() * padded.y()};
    const auto paddedIndex = [&](int x, int y, int z) { return (x + 1) + stride[1] * (y + 1) + stride[2] * (z + 1); };
    std::vector<unsigned char> solid(cellCount(padded), 0);
    forEachCell([&](int x, int y, int z, int index) {
        solid[size_t(paddedIndex(x, y, z))] = tableCubes[index] != -1 ? 1 : 0;
    });
    // Bit a: the cell holds a cube with cubes on all four sides across axis a.
    std::vector<unsigned char> crosses(cellCount(padded), 0);
    forEachCell([&](int x, int y, int z, int) {
        const unsigned char* const at = &solid[size_t(paddedIndex(x, y, z))];
        const int alongX = at[-stride[0]] & at[stride[0]];
        const int alongY = at[-stride[1]] & at[stride[1]];
        const int alongZ = at[-stride[2]] & at[stride[2]];
        const int bits = (alongY & alongZ) | (alongX & alongZ) << 1 | (alongX & alongY) << 2;
        crosses[size_t(at - solid.data())] = static_cast<unsigned char>(*at != 0 ? bits : 0);
    });
    hiddenFaces.assign(cellCount(sizeTableCubes), 0);
    forEachCell([&](int x, int y, int z, int index) {
        const unsigned char* const at = &crosses[size_t(paddedIndex(x, y, z))];
        int bits = 0;
        for (int face = 0; face < 6; face++) {
            const int axis = FACE_NORMAL_AXIS[face];
            bits |= ((at[FACE_NORMAL_SIGN[face] * stride[axis]] >> axis) & 1) << face;
        }
        hiddenFaces[size_t(index)] = static_cast<unsigned char>(bits);
    });
    hiddenFacesReady.store(true, std::memory_order_release);
    return hiddenFaces.data();
}

void CubesTable::findVisibleCubeFaces(const Int3& first, int axisA, int countA, int axisB, int countB, int face,
                                      std::vector<Int2>& visible) const {
    if (countA <= 0 || countB <= 0) {
        return;
    }
    Int3 last = first;
    last[axisA] += countA - 1;
    last[axisB] += countB - 1;
    if (!isInRange(first) || !isInRange(last)) {
        for (int a = 0; a < countA; a++) {
            for (int b = 0; b < countB; b++) {
                if (!isCubeFaceHidden(cellMoved(cellMoved(first, axisA, a), axisB, b), face)) {
                    visible.push_back(Int2(a, b));
                }
            }
        }
        return;
    }
    const int stride[3] = {1, sizeTableCubes.x(), sizeTableCubes.x() * sizeTableCubes.y()};
    const unsigned char* const cells = getHiddenFaces() + getIndexCubes(first);
    const unsigned char bit = static_cast<unsigned char>(1 << face);
    for (int a = 0; a < countA; a++) {
        for (int b = 0; b < countB; b++) {
            if ((cells[a * stride[axisA] + b * stride[axisB]] & bit) == 0) {
                visible.push_back(Int2(a, b));
            }
        }
    }
}

bool CubesTable::isCubeFaceCovered(const Int3& cell, int face) const {
    const int axis = FACE_NORMAL_AXIS[face];
    const Int3 front = cellMoved(cell, axis, FACE_NORMAL_SIGN[face]);
    const int across = (axis + 1) % 3;
    const int other = (axis + 2) % 3;
    return isThereCube(front) && isThereCube(cellMoved(front, across, -1)) && isThereCube(cellMoved(front, across, 1)) &&
           isThereCube(cellMoved(front, other, -1)) && isThereCube(cellMoved(front, other, 1));
}

int CubesTable::cellsAlongEdge(float sizeOneRegion, float sizeOneCube) {
    return int(sizeOneRegion / sizeOneCube);
}

bool CubesTable::doesZoneFit(const Float3& zoneCenter, const Float3& zoneSize, const Float3& regionCenter,
                             float sizeOneCube, float sizeOneRegion) {
    Float3 first;
    Float3 count;
    zoneCellsInGrid(zoneCenter, zoneSize, regionCenter, sizeOneCube, sizeOneRegion, first, count);
    if (!(count.x() > 0.f && count.y() > 0.f && count.z() > 0.f)) {
        return true;
    }
    const float cells = float(cellsAlongEdge(sizeOneRegion, sizeOneCube));
    bool fits = true;
    for (unsigned axis = 0; axis < 3; axis++) {
        fits = fits && first[axis] >= 0.f && first[axis] + count[axis] <= cells;
    }
    return fits;
}

bool CubesTable::findZoneCells(const CubeZone& zone, Int3& first, Int3& count) const {
    Float3 firstCell;
    Float3 cubes;
    zoneCellsInGrid(zone.getCenter(), zone.getSize(), center, sizeOneCube, sizeOneRegion, firstCell, cubes);
    count = Int3(int(cubes.x()), int(cubes.y()), int(cubes.z()));
    first = Int3(int(firstCell.x()), int(firstCell.y()), int(firstCell.z()));
    return count.x() > 0 && count.y() > 0 && count.z() > 0;
}

void CubesTable::markNeighbourCubes(const std::vector<const CubeZone*>& zones) {
    const size_t layerCells = size_t(sizeTableCubes.x()) * size_t(sizeTableCubes.x());
    neighbourLayers.assign(6 * layerCells, 0);
    for (const CubeZone* zone : zones) {
        Int3 first;
        Int3 count;
        if (findZoneCells(*zone, first, count)) {
            markNeighbourZone(first, count);
        }
    }
}

// Marks the cells of a zone's box that lie in the layer just outside a side.
void CubesTable::markNeighbourZone(const Int3& first, const Int3& count) {
    const int n = sizeTableCubes.x();
    for (int side = 0; side < 6; side++) {
        const int axis = side / 2;
        const int layer = side % 2 == 0 ? -1 : n;
        if (layer < first[axis] || layer >= first[axis] + count[axis]) {
            continue;
        }
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        Int3 cell;
        cell[axis] = layer;
        for (cell[b] = std::max(0, first[b]); cell[b] < std::min(n, first[b] + count[b]); cell[b]++) {
            for (cell[a] = std::max(0, first[a]); cell[a] < std::min(n, first[a] + count[a]); cell[a]++) {
                neighbourLayers[neighbourIndex(side, cell)] = 1;
            }
        }
    }
}

size_t CubesTable::neighbourIndex(int side, const Int3& cell) const {
    const int axis = side / 2;
    const int n = sizeTableCubes.x();
    const size_t inLayer = size_t(cell[(axis + 1) % 3]) + size_t(n) * size_t(cell[(axis + 2) % 3]);
    return size_t(side) * size_t(n) * size_t(n) + inLayer;
}

bool CubesTable::isNeighbourCube(const Int3& cell) const {
    if (neighbourLayers.empty()) {
        return false;
    }
    const int n = sizeTableCubes.x();
    int side = -1;
    for (int axis = 0; axis < 3; axis++) {
        if (cell[axis] >= 0 && cell[axis] < n) {
            continue;
        }
        if (side >= 0 || cell[axis] < -1 || cell[axis] > n) {
            return false;
        }
        side = 2 * axis + (cell[axis] == n ? 1 : 0);
    }
    return side >= 0 && neighbourLayers[neighbourIndex(side, cell)] != 0;
}

void CubesTable::fillCells(const Int3& first, const Int3& count, int type) {
    for (int z = first.z(); z < first.z() + count.z(); z++) {
        for (int y = first.y(); y < first.y() + count.y(); y++) {
            int* row = tableCubes + getIndexCubes(Int3(first.x(), y, z));
            std::fill(row, row + count.x(), type);
        }
    }
}

int* CubesTable::getBufferCopy(Int3& size) const {
    size = sizeTableCubes;
    if (tableCubes == NULL) {
        return NULL;
    }
    const size_t cells = cellCount(sizeTableCubes);
    int* copy = new int[cells];
    std::copy(tableCubes, tableCubes + cells, copy);
    return copy;
}

namespace {

// int(std::floor(a)) for a in the range of int, without the library call.
int floorToInt(float a) {
    const int truncated = int(a);
    return a < float(truncated) ? truncated - 1 : truncated;
}

} // namespace

// Component by component: the same quotients as (position - origin) / sizeOneCube, without the vector copies.
Int3 cellOfPosition(const Float3& position, const Float3& origin, float sizeOneCube) {
    return Int3(floorToInt((position.x() - origin.x()) / sizeOneCube),
                floorToInt((position.y() - origin.y()) / sizeOneCube),
                floorToInt((position.z() - origin.z()) / sizeOneCube));
}

Int3 CubesTable::getPosIntInRegion(const Float3& position) const {
    return cellOfPosition(position, origin, sizeOneCube);
}

bool CubesTable::isPointShadowed(const Float3& point, int face) const {
    const Int3 c = getPosIntInRegion(point);
    if (isShadowed(c)) {
        return true;
    }
    // The fraction comes from the same quotient as the cell, so both agree.
    const Float3 cells = (point - origin) / sizeOneCube;
    const Float3 commaCoord(cells.x() - float(c.x()), cells.y() - float(c.y()), cells.z() - float(c.z()));
    FATAL_CHECK(commaCoord >= Float3(0.f,0.f,0.f) && commaCoord < Float3(1.f,1.f,1.f));

    // The diagonal border of a shadow crossing the cell, from the two
    // in-plane neighbours on the +side and the one between them.
    PlaneNeighbours n;
    if (!getPlaneNeighbours(c, face, n)) {
        return false;
    }
    return (n.nextP && commaCoord[n.p] > commaCoord[n.q]) || (n.nextQ && commaCoord[n.p] < commaCoord[n.q]) ||
           n.nextBoth;
}

CubesTable::CellShade CubesTable::getCellShade(const Int3& cell, int face) const {
    if (isShadowed(cell)) {
        return CELL_SHADOWED;
    }
    PlaneNeighbours n;
    if (!getPlaneNeighbours(cell, face, n)) {
        return CELL_LIT;
    }
    if (n.nextBoth) {
        return CELL_SHADOWED;
    }
    return n.nextP || n.nextQ ? CELL_MIXED : CELL_LIT;
}

bool CubesTable::getPlaneNeighbours(const Int3& cell, int face, PlaneNeighbours& out) const {
    switch (face) {
    case 0:
    case 1:
        out.p = 0;
        out.q = 2;
        break;
    case 2:
    case 3:
        out.p = 0;
        out.q = 1;
        break;
    case 4:
    case 5:
        out.p = 1;
        out.q = 2;
        break;
    default:
        return false;
    }
    const Int3 nextP = cellMoved(cell, out.p, 1);
    const Int3 nextQ = cellMoved(cell, out.q, 1);
    const Int3 nextBoth = cellMoved(nextP, out.q, 1);
    out.nextP = isShadowed(nextP);
    out.nextQ = isShadowed(nextQ);
    out.nextBoth = isShadowed(nextBoth);
    return true;
}

void CubesTable::restoreWorkingShadows() const {
    if (tableShadows != NULL) {
        memcpy(tableShadows, tableShadowsReference, cellCount(sizeTableShadows));
    }
}
