#include <cstdint>
#include <cstdio>
#include <vector>

#include "BinaryFile.h"
#include "ByteReader.h"
#include "CubeType.h"
#include "FatalReportException.h"
#include "FuzzInput.h"
#include "CubeZone.h"
#include "CustomObject.h"
#include "IndexedWorld.h"

namespace {

// One list of a region cell, as the region load reads it: its count, its
// empty additional data, then the records. (A region itself needs the
// settings that come with a window.)
bool readList(ByteReader& file, bool objects) {
    int32_t header[2];
    if (!readExactly(file, header, sizeof(header)) || header[1] != 0) {
        return false;
    }
    if (!objects) {
        std::vector<CubeZone> zones;
        CubeZone::appendRecords(file, header[0], zones);
        return true;
    }
    for (int32_t i = 0; i < header[0]; i++) {
        const CustomObject object(file);
    }
    return true;
}

// Everything the world load reads after the layout walk, from the file's
// bytes in memory as the load reads them: the cube-type records (their
// textures are not loaded: that needs a window), then each cell of the
// region table, its cube zones and its scripted objects.
void loadRecords(ByteReader& file) {
    int32_t typeCount = 0;
    if (!readExactly(file, &typeCount, sizeof(typeCount))) {
        return;
    }
    for (int32_t i = 0; i < typeCount; i++) {
        CubeTypeRecord::read(file);
    }
    int32_t table[6];
    if (!readExactly(file, table, sizeof(table))) {
        return;
    }
    const int64_t cells = int64_t(table[3]) * table[4] * table[5];
    for (int64_t i = 0; i < cells && readList(file, false) && readList(file, true); i++) {
    }
}

// The walk again with the demo's cube edge and region edge, checking every
// zone against the grid of its region; the load goes on from the walk
// without them, whatever this one finds.
void checkZonesAgainstEdges(const ByteReader& file) {
    static const IndexedWorld::Edges edges{8.f, 128.f};
    try {
        IndexedWorld::checkWorldFileLayout(file, &edges);
    } catch (const FatalReportException&) {
    }
}

} // namespace

// The whole load of a world file without a window: the header checks, the
// walk over the counts and lengths that guards the record readers (also with
// the edges in force), then the cube types, regions, zones and objects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzInputFile worldFile("world");
    if (!worldFile.write(data, size)) {
        return 0;
    }
    try {
        const FileHandle file = IndexedWorld::openWorldFile_(worldFile.path);
        const FileBytes bytes(file.get());
        ByteReader reader(bytes);
        IndexedWorld::checkWorldFileLayout(reader);
        checkZonesAgainstEdges(reader);
        loadRecords(reader);
    } catch (const FatalReportException&) {
    }
    return 0;
}
