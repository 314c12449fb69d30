/*
 * Reads and writes the data pack. The constructor walks the pack entry by entry and records, for
 * each path, where its size field starts. getFileDescriptor seeks back to that field, rereads the
 * size and leaves the one shared stream at the data. A truncated last entry stops the walk at its
 * start, so the final check that the whole file was indexed fails. saveFilesInDataPack writes the
 * same layout: the path with its zero byte, the size field, then the bytes.
 */
#include "DataPack.h"

#include "Errors.h"

DataPack* DataPack::defaultDataPack = nullptr;

namespace {

void checkSizeFieldWidth(unsigned sizeFieldWidth) {
    FATAL_CHECK(sizeFieldWidth == 4 || sizeFieldWidth == 8, "DataPack: the size field is 4 or 8 bytes wide");
}

// Writes exactly sizeFieldWidth bytes of size, lowest byte first, into the pack.
void writeSize(FILE* pack, unsigned long long size, unsigned sizeFieldWidth) {
    unsigned char field[8];
    encodeLittleEndian(size, field, sizeFieldWidth);
    std::fwrite(field, 1, sizeFieldWidth, pack);
}

void copyBytes(FILE* from, FILE* to) {
    // Copies in 64 KiB chunks until fread returns 0, which happens at end of file or on a read
    // error.
    std::vector<char> buffer(1 << 16);
    size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), from)) > 0) {
        std::fwrite(buffer.data(), 1, count, to);
    }
}

// Leaves the file back at its start, so a caller can read or copy it from the first byte.
long fileLength(FILE* file) {
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return length;
}

} // namespace

DataPack::DataPack(const char* packPath, bool verbose, unsigned sizeFieldWidth)
    : sizeFieldWidth(sizeFieldWidth) {
    checkSizeFieldWidth(sizeFieldWidth);
    if (verbose) {
        std::printf("Parsing dataPack %s ... \n", packPath);
    }
    stream = openFile(packPath, "rb");
    if (!stream) {
        FATAL_ERROR(("Datapack file missing: " + std::string(packPath)).c_str());
    }
    FILE* const fd = stream.get();
    const long sizeDataPack = fileLength(fd);
    // When every entry is whole, each indexEntry leaves the stream at the next entry's path, and
    // the loop ends exactly at the pack's end.
    while (ftell(fd) < sizeDataPack) {
        const long entryStart = ftell(fd);
        if (!indexEntry(sizeDataPack, verbose)) {
            // A damaged entry: the pack is only whole up to its start.
            std::fseek(fd, entryStart, SEEK_SET);
            break;
        }
    }
    // After a damaged entry the position is that entry's start, short of sizeDataPack, so this
    // check ends the program. An empty pack of length 0 passes with no entries.
    FATAL_CHECK(ftell(fd) == sizeDataPack);
    if (verbose) {
        std::printf("... end parsing dataPack.\n");
    }
}

DataPack::~DataPack() = default;

bool DataPack::readPath(std::string& path) {
    int c;
    // Reads up to and including the zero byte, which is not added to path; EOF before it means the
    // pack ends inside the path. A lone zero byte gives an empty path.
    while ((c = std::getc(stream.get())) != 0) {
        if (c == EOF) {
            return false;
        }
        path += static_cast<char>(c);
    }
    return true;
}

bool DataPack::readSize(unsigned long long& size) {
    unsigned char field[8];
    // Only the first sizeFieldWidth bytes of field are filled and decoded.
    if (!readExactly(stream.get(), field, sizeFieldWidth)) {
        return false;
    }
    size = decodeLittleEndian<unsigned long long>(field, sizeFieldWidth);
    return true;
}

// Reads one entry at the stream's position and indexes it; false when the
// pack ends inside the entry.
bool DataPack::indexEntry(long sizeDataPack, bool verbose) {
    std::string path;
    if (!readPath(path)) {
        return false;
    }
    // offset is the position of the size field, the place getFileDescriptor seeks back to.
    const long offset = std::ftell(stream.get());
    unsigned long long size;
    if (!readSize(size)) {
        return false;
    }
    const long dataStart = offset + static_cast<long>(sizeFieldWidth);
    // Rejects data that would run past the pack's end. Example: in a pack of 100 bytes with a
    // width of 8 and the size field at 10, dataStart is 18, so at most 82 data bytes fit.
    if (size > static_cast<unsigned long long>(sizeDataPack - dataStart)) {
        return false;
    }
    if (verbose) {
        std::printf("  Found file %s (%llu bytes; offset %ld).\n", path.c_str(), size, offset);
    }
    // operator[] overwrites the stored offset when a path repeats.
    index[path] = offset;
    // Skips over the data to the next entry's path.
    std::fseek(stream.get(), dataStart + static_cast<long>(size), SEEK_SET);
    return true;
}

FILE* DataPack::getFileDescriptor(const char* path, unsigned long& size, bool verbose) {
    // The transparent ltstr lets find take the const char* without building a std::string.
    const auto entry = index.find(path);
    if (entry == index.end()) {
        if (verbose) {
            std::printf("DataPack::getFileDescriptor: Didn't found file %s, returning null.\n", path);
        }
        return nullptr;
    }
    // Rereading the size moves the shared stream to the data's first byte. Any stream handed out
    // earlier is moved too.
    std::fseek(stream.get(), entry->second, SEEK_SET);
    unsigned long long fieldSize = 0;
    const bool sizeRead = readSize(fieldSize);
    FATAL_CHECK(sizeRead, "DataPack::getFileDescriptor: the pack changed since it was opened");
    size = static_cast<unsigned long>(fieldSize);
    if (verbose) {
        std::printf("DataPack::getFileDescriptor: Found file %s with size %lu at offset %ld\n", path, size,
                    entry->second);
    }
    return stream.get();
}

void DataPack::saveFilesInDataPack(const std::vector<std::string>& paths, const char* packPath, bool verbose,
                                   unsigned sizeFieldWidth) {
    checkSizeFieldWidth(sizeFieldWidth);
    // "wb" empties any existing file at packPath.
    const FileHandle pack = openFile(packPath, "wb");
    FATAL_CHECK(pack != nullptr, ("saveFilesInDataPack: cannot create " + std::string(packPath)).c_str());
    for (const std::string& path : paths) {
        if (verbose) {
            std::printf("Adding file %s ... ", path.c_str());
            std::fflush(stdout);
        }
        // size() + 1 also writes the terminating zero byte that readPath stops at.
        std::fwrite(path.c_str(), 1, path.size() + 1, pack.get());
        const FileHandle input = openFile(path, "rb");
        FILE* const tmpFd = input.get();
        // This is checked only after the path was written, so a missing input ends the program
        // with a partial pack on disk.
        FATAL_CHECK(tmpFd != NULL, "saveFilesInDataPack problem");
        // fileLength rewinds the input, so copyBytes starts at its first byte.
        writeSize(pack.get(), static_cast<unsigned long long>(fileLength(tmpFd)), sizeFieldWidth);
        copyBytes(tmpFd, pack.get());
        if (verbose) {
            std::printf("done.\n");
        }
    }
}
