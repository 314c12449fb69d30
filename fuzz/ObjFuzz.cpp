// Reads arbitrary bytes as an OBJ model with its material library, then runs
// the normals and the weld over whatever was read.
//
// The input is split at the first "#MTL\n": what comes before is the model,
// what follows is "m.mtl" in the model's folder.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FatalReportException.h"
#include "Glm.h"

namespace {

const std::string& workFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/korvel-objfuzz-XXXXXX";
        const char* const created = mkdtemp(pattern);
        return std::string(created != nullptr ? created : "/tmp");
    }();
    return folder;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("#MTL\n");
    const std::string modelPath = workFolder() + "/model.obj";
    writeFile(modelPath, input.substr(0, split));
    writeFile(workFolder() + "/m.mtl", split == std::string::npos ? std::string() : input.substr(split + 5));
    try {
        GLMmodel* const model = glmReadOBJWithoutTextures(modelPath.c_str());
        glmFacetNormals(model);
        glmVertexNormals(model, 90.f);
        glmWeld(model, 0.5f);
        glmDelete(model);
    } catch (const FatalReportException&) {
    }
    return 0;
}
