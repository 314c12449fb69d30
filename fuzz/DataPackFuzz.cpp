#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DataPack.h"
#include "FatalReportException.h"

namespace {

// The pack file of this fuzzing process, removed at exit.
struct PackFile {
    const std::string path = "/tmp/korvel-datapack-fuzz-" + std::to_string(getpid()) + ".pack";
    ~PackFile() { std::remove(path.c_str()); }
};

void readEntry(DataPack& pack, const char* path) {
    unsigned long size = 0;
    FILE* const stream = pack.getFileDescriptor(path, size, false);
    if (stream != nullptr) {
        std::vector<char> bytes(size);
        std::fread(bytes.data(), 1, size, stream);
    }
}

} // namespace

// The first byte picks the size field's width (odd: 4 bytes, even: 8); the
// rest is the pack.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PackFile packFile;
    if (size == 0) {
        return 0;
    }
    const unsigned width = (data[0] & 1) != 0 ? 4 : 8;
    FILE* const out = std::fopen(packFile.path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);
    try {
        DataPack pack(packFile.path.c_str(), false, width);
        for (const char* path : {"a", "images/a.png", ""}) {
            readEntry(pack, path);
        }
    } catch (const FatalReportException&) {
    }
    return 0;
}
