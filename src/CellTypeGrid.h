#ifndef VELLUX_CELLTYPEGRID_H
#define VELLUX_CELLTYPEGRID_H

#include <vector>

#include "BasicVector.h"

class CubesTable;

// The cube-type id of every cell of a region, copied from the cube grid of a
// cell grid and kept for the region's queries once its faces are built. A
// region holds few distinct ids, so a cell is one byte, an index into the
// list of those ids; a region of more than 256 distinct ids (the empty -1
// counting as one) keeps one int per cell instead. Same layout, cells and
// answers as the cube grid it comes from.
class CellTypeGrid {
public:
    explicit CellTypeGrid(const CubesTable& table);

    // The id of the cell holding a world position; -1 when the cell is
    // empty or lies outside the grid, or without a grid.
    int getCubeTypeAt(const Float3& position) const;
    // A new copy of every cell's id (the caller deletes it with delete[]) and
    // the grid's size; NULL and (0, 0, 0) without a grid.
    int* getBufferCopy(Int3& size) const;

private:
    static const size_t MOST_NARROW_IDS = 256;

    void copyCells(const int* ids, size_t count);
    size_t indexOfId(int id);
    void keepWideCells(const int* ids, size_t count);
    size_t getCellCount() const;
    int getIdAt(size_t index) const;

    Int3 size;
    Float3 origin;
    float sizeOneCube;
    // Cell -> index into distinctIds; empty when the cells are wide.
    std::vector<int> distinctIds;
    std::vector<unsigned char> narrowCells;
    std::vector<int> wideCells;
};

#endif
