#ifndef VELLUX_CUBESTABLE_H
#define VELLUX_CUBESTABLE_H

#include <atomic>
#include <mutex>
#include <vector>

#include "BasicVector.h"
#include "CubeZone.h"

// The cell of a grid whose cell (0, 0, 0) starts at origin that holds a
// world position.
Int3 cellOfPosition(const Float3& position, const Float3& origin, float sizeOneCube);

// The cell that many cells away along an axis (0 x, 1 y, 2 z). Made from its
// three components at once: a vector written one indexed component at a time
// and then read whole stalls the processor.
inline Int3 cellMoved(const Int3& cell, int axis, int cells) {
    return Int3(cell.x() + (axis == 0 ? cells : 0), cell.y() + (axis == 1 ? cells : 0),
                cell.z() + (axis == 2 ? cells : 0));
}

// The dense cell grid of one region: a cube-type id per cell (-1 empty) and,
// when shadow casters are given, a byte shadow grid one cell larger on each
// axis (1 = in shadow) for a light along the diagonal from +x, +y, +z.
// Grids are stored x fastest: cell (x, y, z) is x + sx * (y + sy * z).
//
// The shadow grid comes in two copies: the reference, which every query
// reads and which never changes, and a working copy that the fast shadow
// pass uses as scratch and restores.
class CubesTable {
public:
    // occluders: the shadow casters, or NULL for no shadow grid.
    // neighbours: zones of the regions beside this one, whose cubes in the
    // layer of cells around the grid isThereCubeOrNeighbour tells; NULL for none.
    CubesTable(float sizeOneCube, float sizeOneRegion, const Float3& center, const std::vector<CubeZone>& zones,
               const std::vector<CubeZone*>* occluders, const std::vector<const CubeZone*>* neighbours = NULL);
    ~CubesTable();
    CubesTable(const CubesTable&) = delete;
    CubesTable& operator=(const CubesTable&) = delete;

    void computeTableCubes(const std::vector<CubeZone>& zones);

    // The cells along each edge of a region's cube grid.
    static int cellsAlongEdge(float sizeOneRegion, float sizeOneCube);
    // Whether every cube of a zone lies in the grid of the region of that
    // centre and edges; a zone without a whole cube lies in any.
    static bool doesZoneFit(const Float3& zoneCenter, const Float3& zoneSize, const Float3& regionCenter,
                            float sizeOneCube, float sizeOneRegion);

    // A new copy of the cube grid (the caller deletes it with delete[]) and
    // its size; NULL and (0, 0, 0) without a grid.
    int* getBufferCopy(Int3& size) const;

    // The cell look-ups are inline: the zone fill asks them for every cube face.
    bool isInRange(const Int3& cell) const { return Int3(0, 0, 0) <= cell && cell < sizeTableCubes; }
    bool isInRangeShadows(const Int3& cell) const { return Int3(0, 0, 0) <= cell && cell < sizeTableShadows; }
    // The cell holding a world position; it may lie outside the grids.
    Int3 getPosIntInRegion(const Float3& position) const;
    bool isThereCube(const Int3& cell) const { return getCubeTypeAt(cell) != -1; }
    // Also true in the layer of cells just outside a side of the grid where a
    // neighbouring region's cube stands (the cells beyond an edge or a corner
    // of the grid count as empty).
    bool isThereCubeOrNeighbour(const Int3& cell) const {
        return isInRange(cell) ? tableCubes[getIndexCubes(cell)] != -1
                               : !neighbourLayers.empty() && isNeighbourCube(cell);
    }
    // The cell's cube-type id; -1 when empty, out of range or without a grid.
    int getCubeTypeAt(const Int3& cell) const {
        return tableCubes == NULL || !isInRange(cell) ? -1 : tableCubes[getIndexCubes(cell)];
    }
    // Reads the reference copy.
    bool isShadowed(const Int3& cell) const {
        return tableShadowsReference != NULL && isInRangeShadows(cell) &&
               tableShadowsReference[getIndexShadows(cell)] == 1;
    }
    // Whether the face (face order) of a cube in the cell cannot be seen: the
    // cell in front of it and the four cells beside that one hold cubes. The
    // answers for the cells of the grid are worked out at the first call, for
    // all of them at once; calls may come from several threads.
    bool isCubeFaceHidden(const Int3& cell, int face) const {
        return isInRange(cell) ? (getHiddenFaces()[getIndexCubes(cell)] & (1 << face)) != 0
                               : isCubeFaceCovered(cell, face);
    }
    // Appends (a, b) for each cell first + a * (axis a) + b * (axis b),
    // 0 <= a < countA, 0 <= b < countB, where that face of a cube is not
    // hidden; a then b in increasing order.
    void findVisibleCubeFaces(const Int3& first, int axisA, int countA, int axisB, int countB, int face,
                              std::vector<Int2>& visible) const;
    // face in face order (0 +y, 1 -y, 2 +z, 3 -z, 4 -x, 5 +x).
    bool isPointShadowed(const Float3& point, int face) const;
    // What isPointShadowed answers for the points of a face (face order)
    // that lie in the cell: the same for all of them, or depending on the
    // point (the diagonal shadow border crosses the cell).
    enum CellShade { CELL_LIT, CELL_SHADOWED, CELL_MIXED };
    CellShade getCellShade(const Int3& cell, int face) const;

    float getSizeOneCube() const { return sizeOneCube; }
    float getSizeOneRegion() const { return sizeOneRegion; }
    const Float3& getCenter() const { return center; }
    const Float3& getOrigin() const { return origin; }
    const Int3& getSizeTableCubes() const { return sizeTableCubes; }
    const Int3& getSizeTableShadows() const { return sizeTableShadows; }
    const int* getTableCubes() const { return tableCubes; }
    const unsigned char* getTableShadowsReference() const { return tableShadowsReference; }
    // The scratch copy of the fast shadow pass, writable through a const table.
    unsigned char* getTableShadowsWorking() const { return tableShadows; }
    // Copies the reference over the working copy.
    void restoreWorkingShadows() const;

    int getIndexCubes(const Int3& cell) const {
        return cell.x() + sizeTableCubes.x() * (cell.y() + sizeTableCubes.y() * cell.z());
    }
    int getIndexShadows(const Int3& cell) const {
        return cell.x() + sizeTableShadows.x() * (cell.y() + sizeTableShadows.y() * cell.z());
    }

private:
    // The shadow of the cell's in-plane neighbours on the +side for a face:
    // along axis p, along axis q and along both; false for an unknown face.
    struct PlaneNeighbours {
        int p;
        int q;
        bool nextP;
        bool nextQ;
        bool nextBoth;
    };
    bool getPlaneNeighbours(const Int3& cell, int face, PlaneNeighbours& out) const;
    // The cells of a zone's cubes on this grid (they may lie beyond it);
    // false for a zone without a whole cube.
    bool findZoneCells(const CubeZone& zone, Int3& first, Int3& count) const;
    void markNeighbourCubes(const std::vector<const CubeZone*>& zones);
    void markNeighbourZone(const Int3& first, const Int3& count);
    bool isNeighbourCube(const Int3& cell) const;
    size_t neighbourIndex(int side, const Int3& cell) const;
    void fillCells(const Int3& first, const Int3& count, int type);
    const unsigned char* getHiddenFaces() const {
        return hiddenFacesReady.load(std::memory_order_acquire) ? hiddenFaces.data() : computeHiddenFaces();
    }
    const unsigned char* computeHiddenFaces() const;
    // Calls visit(x, y, z, index) for every cell of the cube grid, in index order.
    template <typename Visit> void forEachCell(Visit visit) const;
    bool isCubeFaceCovered(const Int3& cell, int face) const;

    int* tableCubes;
    Int3 sizeTableCubes;
    float sizeOneCube;
    float sizeOneRegion;
    Float3 center;
    unsigned char* tableShadows;
    Int3 sizeTableShadows;
    unsigned char* tableShadowsReference;
    // The neighbours' cubes in the layer just outside each side of the grid
    // (-x, +x, -y, +y, -z, +z), a byte per cell; empty without neighbours.
    std::vector<unsigned char> neighbourLayers;
    Float3 origin;
    // Per cell of the cube grid, bit f: face f of a cube there is hidden.
    mutable std::vector<unsigned char> hiddenFaces;
    mutable std::atomic<bool> hiddenFacesReady;
    mutable std::mutex hiddenFacesMutex;
};

// A new shadow grid (the caller deletes it with delete[]) of
// (region edge / cube edge + 1) cells per axis, and its size: every cell in
// the shadow of the occluders, the light coming along the diagonal from
// +x, +y, +z.
unsigned char* getTableShadows(const std::vector<CubeZone*>& occluders, Int3& size, float sizeOneRegion,
                               const Float3& center, float sizeOneCube = CubeZone::getSizeOneCube());

#endif
