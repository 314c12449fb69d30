#ifndef KORVEL_TESTS_WORLDFILEBYTES_H
#define KORVEL_TESTS_WORLDFILEBYTES_H

#include <cstdint>
#include <string>

#include "BasicVector.h"

namespace worldfile {

// The bytes of a world file, written piece by piece in little-endian order.
class Bytes {
public:
    Bytes& text(const std::string& value) {
        bytes += value;
        return *this;
    }
    Bytes& i32(int32_t value) { return raw(&value, sizeof(value)); }
    Bytes& f32(float value) { return raw(&value, sizeof(value)); }
    Bytes& vec(const Int3& value) { return i32(value.x()).i32(value.y()).i32(value.z()); }
    Bytes& vec(const Float3& value) { return f32(value.x()).f32(value.y()).f32(value.z()); }
    // A cell with no zone and no object.
    Bytes& emptyCell() { return i32(0).i32(0).i32(0).i32(0); }
    // A zone record without shadow data.
    Bytes& zone(const Float3& center, const Float3& size, int type) {
        vec(center).vec(size).i32(type).i32(0);
        for (int k = 0; k < 6; k++) {
            i32(0);
        }
        return *this;
    }
    // The header and T cube types, all with empty names.
    Bytes& header(int types) {
        text("WORLD").i32(1).i32(types);
        for (int t = 0; t < types; t++) {
            for (int face = 0; face < 6; face++) {
                i32(0);
            }
            i32(0x01010101);
        }
        return *this;
    }
    const std::string& str() const { return bytes; }

private:
    Bytes& raw(const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }

    std::string bytes;
};

// A world with `types` cube types and a table of empty cells.
inline std::string emptyWorld(int types = 0, const Int3& origin = Int3(-1, -1, -1), const Int3& size = Int3(2, 2, 2)) {
    Bytes bytes;
    bytes.header(types).vec(origin).vec(size);
    for (int cell = 0; cell < size.x() * size.y() * size.z(); cell++) {
        bytes.emptyCell();
    }
    return bytes.str();
}

} // namespace worldfile

#endif
