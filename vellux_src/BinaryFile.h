#ifndef VELLUX_BINARYFILE_H
#define VELLUX_BINARYFILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

// A stream that is closed when its owner goes out of scope, on every path.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> FileHandle;

// fopen's stream, owned; empty when the file cannot be opened.
inline FileHandle openFile(const std::string& path, const char* mode) {
    return FileHandle(std::fopen(path.c_str(), mode));
}

// Bytes from the file's position to its end; 0 when that cannot be told.
inline long bytesLeftInFile(FILE* file) {
    // The size from the file system and the position from the stream: no
    // seek, so the stream keeps its read buffer.
    struct stat status;
    const long position = std::ftell(file);
    if (position < 0 || fstat(fileno(file), &status) != 0 || status.st_size <= position) {
        return 0;
    }
    return long(status.st_size - position);
}

// Reads exactly size bytes; false when the file ends first.
inline bool readExactly(FILE* file, void* destination, size_t size) {
    return size == 0 || std::fread(destination, 1, size, file) == size;
}

// The byte order of the files: an unsigned value in width bytes, the lowest
// first; width is at most the value's size.
template <class Unsigned>
void encodeLittleEndian(Unsigned value, unsigned char* bytes, size_t width = sizeof(Unsigned)) {
    static_assert(std::is_unsigned<Unsigned>::value, "the codec works on unsigned values");
    for (size_t i = 0; i < width; i++) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

template <class Unsigned>
Unsigned decodeLittleEndian(const unsigned char* bytes, size_t width = sizeof(Unsigned)) {
    static_assert(std::is_unsigned<Unsigned>::value, "the codec works on unsigned values");
    Unsigned value = 0;
    for (size_t i = 0; i < width; i++) {
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
    }
    return value;
}

#endif
