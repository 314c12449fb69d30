#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CellTypeGrid.h"
#include "CubeZone.h"
#include "CubesTable.h"

namespace {

// A region of 8 cubes per axis with a cube edge that has no exact float form.
const float EDGE = 0.7f;
const int CUBES = 8;
const Float3 CENTER(3.f, -10.f, 100.f);

Float3 regionOrigin() {
    const float half = EDGE * CUBES / 2.f;
    return CENTER - Float3(half, half, half);
}

CubeZone cubeInCell(int index, int type) {
    const Int3 cell(index % CUBES, (index / CUBES) % CUBES, index / (CUBES * CUBES));
    const Float3 low = regionOrigin() + Float3(float(cell.x()), float(cell.y()), float(cell.z())) * EDGE;
    return CubeZone(low + Float3(EDGE, EDGE, EDGE) / 2.f, Float3(EDGE, EDGE, EDGE), type);
}

// One cube in each of the first cells of the grid, each of its own type,
// far apart ids among them; the other cells stay empty.
std::vector<CubeZone> zonesOfDistinctTypes(int distinct) {
    std::vector<CubeZone> zones;
    for (int i = 0; i < distinct; i++) {
        zones.push_back(cubeInCell(i, i * 1000 + 17));
    }
    return zones;
}

} // namespace

// The compact grid answers like the cube grid it is copied from, at every
// cell and around the region, whether its cells fit in a byte or not.
TEST(CellTypeGridTest, AnswersLikeTheCubeGrid) {
    // With the empty cells, 255 types make 256 distinct ids, the most a byte tells apart.
    for (const int distinct : {0, 3, 255, 256, 400}) {
        const CubesTable table(EDGE, EDGE * CUBES, CENTER, zonesOfDistinctTypes(distinct), nullptr);
        const CellTypeGrid grid(table);
        const std::string label = std::to_string(distinct) + " distinct types";

        Int3 tableSize;
        Int3 gridSize;
        const std::unique_ptr<int[]> tableCells(table.getBufferCopy(tableSize));
        const std::unique_ptr<int[]> gridCells(grid.getBufferCopy(gridSize));
        ASSERT_EQ(gridSize, tableSize) << label;
        ASSERT_EQ(gridCells == nullptr, tableCells == nullptr) << label;
        const size_t count = size_t(tableSize.x()) * size_t(tableSize.y()) * size_t(tableSize.z());
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(gridCells[i], tableCells[i]) << label << ", cell " << i;
        }

        // Points a third of a cube apart from one cube before the region to
        // one cube after it, cell borders among them.
        const Float3 first = regionOrigin() - Float3(EDGE, EDGE, EDGE);
        for (int x = 0; x < 3 * (CUBES + 2); x++) {
            for (int y = 0; y < 3 * (CUBES + 2); y++) {
                for (int z = 0; z < 3 * (CUBES + 2); z++) {
                    const Float3 point = first + Float3(float(x), float(y), float(z)) * (EDGE / 3.f);
                    ASSERT_EQ(grid.getCubeTypeAt(point), table.getCubeTypeAt(table.getPosIntInRegion(point)))
                        << label << ", point " << x << " " << y << " " << z;
                }
            }
        }
    }
}
