/*
 * Times the glm OBJ reader on generated square grids, with and without the facet and vertex
 * normals computed after reading. gridModel writes (side + 1)² vertices, one texture coordinate
 * per vertex and a single normal, then one quad per cell.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Glm.h"

namespace {

// A height field of side x side quads with normals and texture coordinates,
// written once per side.
std::string gridModel(int side) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korvel-grid-" + std::to_string(side) + ".obj");
    std::ofstream out(path);
    for (int z = 0; z <= side; z++) {
        for (int x = 0; x <= side; x++) {
            // The height varies as (x·z mod 7)·0.1; x=3, z=4 gives 0.5.
            out << "v " << x << ' ' << (x * z % 7) * 0.1f << ' ' << z << "\n";
            out << "vt " << static_cast<float>(x) / side << ' ' << static_cast<float>(z) / side << "\n";
        }
    }
    out << "vn 0 1 0\ng ground\n";
    for (int z = 0; z < side; z++) {
        for (int x = 0; x < side; x++) {
            // The index is 1-based and shared by v and vt. With side=2 and x=z=0, a=1 and b=4,
            // giving the face 1 4 5 2.
            const int a = z * (side + 1) + x + 1;
            const int b = a + side + 1;
            out << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << b + 1 << '/' << b + 1 << "/1 " << a + 1
                << '/' << a + 1 << "/1\n";
        }
    }
    return path.string();
}

// Reading alone, then with the normals a loaded model gets.
void BM_ObjRead(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::string path = gridModel(side);
    const bool withNormals = state.range(1) != 0;
    for (auto _ : state) {
        GLMmodel* const model = glmReadOBJWithoutTextures(path.c_str());
        if (withNormals) {
            glmFacetNormals(model);
            glmVertexNormals(model, 90.f);
        }
        benchmark::DoNotOptimize(model->numtriangles);
        glmDelete(model);
    }
    // Two triangles per quad, so items count triangles.
    state.SetItemsProcessed(state.iterations() * 2 * side * side);
    std::remove(path.c_str());
}
BENCHMARK(BM_ObjRead)->ArgsProduct({{50, 224}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
