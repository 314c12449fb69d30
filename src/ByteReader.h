#ifndef VELLUX_BYTEREADER_H
#define VELLUX_BYTEREADER_H

#include <cstdio>
#include <cstring>
#include <memory>

#include "BinaryFile.h"

// The bytes from the file's position to its end, in one block whose bytes
// are not zeroed first: one read when the size is known (one byte more than
// expected, to meet the end), more when the file grew meanwhile.
class FileBytes {
public:
    explicit FileBytes(FILE* file) : bytes(), size(0) {
        const long left = bytesLeftInFile(file);
        size_t capacity = left > 0 ? size_t(left) + 1 : size_t(1) << 16;
        bytes.reset(new unsigned char[capacity]);
        for (;;) {
            size += std::fread(bytes.get() + size, 1, capacity - size, file);
            if (size < capacity) {
                break;
            }
            std::unique_ptr<unsigned char[]> larger(new unsigned char[capacity * 2]);
            std::memcpy(larger.get(), bytes.get(), size);
            bytes.swap(larger);
            capacity *= 2;
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const unsigned char* data() const { return bytes.get(); }
    size_t getSize() const { return size; }

private:
    std::unique_ptr<unsigned char[]> bytes;
    size_t size;
};

// A read position in bytes held in memory (the rest of a world file, read
// with one call). The world file's records are read through it: no system
// call and no stream lock per field. It does not own the bytes.
class ByteReader {
public:
    explicit ByteReader(const FileBytes& bytes) : data(bytes.data()), size(bytes.getSize()), next(0) {}

    // Copies the next count bytes; false, with nothing read, when fewer are left.
    bool read(void* destination, size_t count) {
        if (count > size - next) {
            return false;
        }
        if (count > 0) {
            std::memcpy(destination, data + next, count);
        }
        next += count;
        return true;
    }
    // Moves on by count bytes; false, without moving, when fewer are left.
    bool skip(size_t count) {
        if (count > size - next) {
            return false;
        }
        next += count;
        return true;
    }
    // The next count bytes in place, without moving on; NULL when fewer are left.
    const unsigned char* peek(size_t count) const { return count <= size - next ? data + next : NULL; }
    long left() const { return long(size - next); }
    size_t position() const { return next; }

private:
    const unsigned char* data;
    size_t size;
    size_t next;
};

// The stdio forms of BinaryFile.h that the record readers are written with,
// over a reader: the same reading code and the same failure texts for a file
// and for a buffer.
inline long bytesLeftInFile(const ByteReader& file) {
    return file.left();
}
inline bool readExactly(ByteReader& file, void* destination, size_t size) {
    return file.read(destination, size);
}
// Only moving on from the current position (SEEK_CUR) is supported.
inline int fseek(ByteReader& file, long offset, int whence) {
    return whence == SEEK_CUR && offset >= 0 && file.skip(size_t(offset)) ? 0 : -1;
}

// Reads with `read` through the rest of the file held in memory, then puts
// the file's position just after what was read.
template <class Read>
void readThroughBuffer(FILE* file, Read read) {
    const long start = std::ftell(file);
    const FileBytes bytes(file);
    ByteReader reader(bytes);
    read(reader);
    std::fseek(file, start + long(reader.position()), SEEK_SET);
}

#endif
