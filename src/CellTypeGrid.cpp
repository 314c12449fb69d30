/*
 * Builds a compact copy of a cube table's ids once and answers lookups from it. copyCells tries
 * the one-byte form and falls back to ints as soon as a 257th distinct id appears. Every lookup
 * then goes through getIdAt, which reads whichever form is kept.
 */
#include "CellTypeGrid.h"

#include <algorithm>

#include "CubesTable.h"

CellTypeGrid::CellTypeGrid(const CubesTable& table)
    : size(0, 0, 0), origin(table.getOrigin()), sizeOneCube(table.getSizeOneCube()) {
    // Without a table buffer, size stays (0, 0, 0), so lookups answer -1 and the copy is NULL.
    if (table.getTableCubes() == NULL) {
        return;
    }
    size = table.getSizeTableCubes();
    copyCells(table.getTableCubes(), getCellCount());
}

size_t CellTypeGrid::getCellCount() const {
    return size_t(size.x()) * size_t(size.y()) * size_t(size.z());
}

// Cells of one id come in runs along x, so the id's index is looked up once per run.
void CellTypeGrid::copyCells(const int* ids, size_t count) {
    narrowCells.resize(count);
    size_t runIndex = 0;
    for (size_t i = 0; i < count; i++) {
        if (i == 0 || ids[i] != ids[i - 1]) {
            runIndex = indexOfId(ids[i]);
        }
        if (runIndex == MOST_NARROW_IDS) {
            keepWideCells(ids, count);
            return;
        }
        narrowCells[i] = static_cast<unsigned char>(runIndex);
    }
}

// The id's index in distinctIds, where a new id is added; MOST_NARROW_IDS
// when a new id finds no room.
size_t CellTypeGrid::indexOfId(int id) {
    const size_t index = size_t(std::find(distinctIds.begin(), distinctIds.end(), id) - distinctIds.begin());
    // With 256 ids already stored, a new id gets index 256 and is not added, which tells copyCells
    // to switch to ints.
    if (index == distinctIds.size() && index < MOST_NARROW_IDS) {
        distinctIds.push_back(id);
    }
    return index;
}

void CellTypeGrid::keepWideCells(const int* ids, size_t count) {
    // Swapping with empty vectors frees their memory, not just their contents.
    std::vector<unsigned char>().swap(narrowCells);
    std::vector<int>().swap(distinctIds);
    wideCells.assign(ids, ids + count);
}

int CellTypeGrid::getIdAt(size_t index) const {
    return wideCells.empty() ? distinctIds[narrowCells[index]] : wideCells[index];
}

int CellTypeGrid::getCubeTypeAt(const Float3& position) const {
    const Int3 cell = cellOfPosition(position, origin, sizeOneCube);
    if (!(Int3(0, 0, 0) <= cell && cell < size)) {
        return -1;
    }
    // x varies fastest: in a 4x3x2 grid, cell (1, 2, 1) is 1 + 4 * (2 + 3 * 1) = 21.
    return getIdAt(size_t(cell.x()) + size_t(size.x()) * (size_t(cell.y()) + size_t(size.y()) * size_t(cell.z())));
}

int* CellTypeGrid::getBufferCopy(Int3& copySize) const {
    copySize = size;
    const size_t count = getCellCount();
    if (count == 0) {
        return NULL;
    }
    int* const copy = new int[count];
    for (size_t i = 0; i < count; i++) {
        copy[i] = getIdAt(i);
    }
    return copy;
}
