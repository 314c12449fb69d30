#ifndef VELLUX_DATAPACK_H
#define VELLUX_DATAPACK_H

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BinaryFile.h"

// A read-only archive of resource files stored end to end in one file. Each
// entry is the file's path and a zero byte, its size (unsigned, little-endian,
// sizeFieldWidth bytes) and its bytes; there is no header, padding or trailer.
// A later entry of the same path hides an earlier one.
class DataPack {
public:
    // Orders paths byte by byte, as zero-terminated strings.
    struct ltstr {
        using is_transparent = void;
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
        bool operator()(const std::string& a, const std::string& b) const { return (*this)(a.c_str(), b.c_str()); }
        bool operator()(const std::string& a, const char* b) const { return (*this)(a.c_str(), b); }
        bool operator()(const char* a, const std::string& b) const { return (*this)(a, b.c_str()); }
    };

    // The platform's unsigned long: 8 bytes on 64-bit Linux, 4 on 32-bit Linux and Windows.
    static constexpr unsigned DEFAULT_SIZE_FIELD_WIDTH = sizeof(unsigned long);

    // Opens and indexes a pack; a missing or damaged pack is fatal.
    DataPack(const char* packPath, bool verbose, unsigned sizeFieldWidth = DEFAULT_SIZE_FIELD_WIDTH);
    ~DataPack();
    DataPack(const DataPack&) = delete;
    DataPack& operator=(const DataPack&) = delete;

    // The pack's own stream positioned at the first byte of path's data, with
    // size set to its length; NULL when the pack has no such path. The caller
    // reads the file completely before the next lookup and never closes the stream.
    FILE* getFileDescriptor(const char* path, unsigned long& size, bool verbose);

    // Writes a pack of the given files, in that order.
    static void saveFilesInDataPack(const std::vector<std::string>& paths, const char* packPath, bool verbose,
                                    unsigned sizeFieldWidth = DEFAULT_SIZE_FIELD_WIDTH);

    // When set, the image and sound loaders read their files from this pack.
    static DataPack* defaultDataPack;

private:
    bool readPath(std::string& path);
    bool readSize(unsigned long long& size);
    bool indexEntry(long sizeDataPack, bool verbose);

    FileHandle stream;
    // Path to the offset of its entry's size field.
    std::map<std::string, long, ltstr> index;
    const unsigned sizeFieldWidth;
};

#endif
