#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FatalReportException.h"
#include "IndexedWorld.h"

namespace {

// The world file of this fuzzing process, removed at exit.
struct WorldFile {
    const std::string path = "/tmp/korvel-world-fuzz-" + std::to_string(getpid()) + ".dat";
    ~WorldFile() { std::remove(path.c_str()); }
};

} // namespace

// The header checks and the walk over the counts and lengths that guards the
// record readers; both run without a window.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const WorldFile worldFile;
    FILE* const out = std::fopen(worldFile.path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    FILE* file = nullptr;
    try {
        file = IndexedWorld::openWorldFile_(worldFile.path);
        IndexedWorld::checkWorldFileLayout(file);
    } catch (const FatalReportException&) {
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    return 0;
}
