#ifndef KORVEL_TESTS_ODDPICTURES_H
#define KORVEL_TESTS_ODDPICTURES_H

#include <zlib.h>

#include <cstdint>
#include <string>

// PNG and JPEG files shaped like the damaged and unusual ones of the public
// picture test suites. PNGs are built chunk by chunk with true checksums, so
// that each file has the one fault it is named after.
namespace oddpictures {

inline std::string bigEndian32(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A chunk: its length, type, data and checksum.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    return bigEndian32(uint32_t(data.size())) + typed + bigEndian32(uint32_t(crc));
}

// The signature and the header chunk of an 8-bit RGB picture unless told otherwise.
inline std::string pngStart(uint32_t width, uint32_t height, int bitDepth = 8, int colourType = 2) {
    const std::string header = bigEndian32(width) + bigEndian32(height) + char(bitDepth) + char(colourType) +
                               std::string(3, '\0');
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header);
}

// The compressed rows of an RGB picture whose every pixel is colour.
inline std::string pngPixels(uint32_t width, uint32_t height, const std::string& colour) {
    std::string rows;
    for (uint32_t y = 0; y < height; y++) {
        rows += '\0';
        for (uint32_t x = 0; x < width; x++) {
            rows += colour;
        }
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(rows.data()),
             uLong(rows.size()));
    packed.resize(size);
    return pngChunk("IDAT", packed);
}

// A plain RGB picture of one colour, with extra chunks between its header and its pixels.
inline std::string png(uint32_t width, uint32_t height, const std::string& colour, const std::string& extra = "") {
    return pngStart(width, height) + extra + pngPixels(width, height, colour) + pngChunk("IEND", "");
}

// A text chunk claims 2 GB and the file ends 20 bytes later.
inline std::string pngWithOversizedTextChunk() {
    return pngStart(1, 1) + bigEndian32(0x7FFFFFFF) + "tEXt" + "Comment" + std::string(13, 'x');
}

inline std::string pngWithInvalidBitDepth() {
    return pngStart(32, 32, 0) + pngPixels(32, 32, "abc") + pngChunk("IEND", "");
}

// Every ancillary chunk present and empty, so each is damaged; the pixels
// are whole and of colour.
inline std::string pngWithDamagedAncillaryChunks(const std::string& colour) {
    std::string chunks;
    for (const char* type : {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "iTXt", "oFFs", "pCAL", "pHYs", "sBIT",
                             "sCAL", "sPLT", "sRGB", "sTER", "tEXt", "tIME", "tRNS", "zTXt"}) {
        chunks += pngChunk(type, "");
    }
    return png(4, 4, colour, chunks);
}

// The JPEG with one stray byte before its frame marker, which libjpeg
// warns about and reads past.
inline std::string jpegWithExtraneousByte(const std::string& jpeg) {
    std::string bytes = jpeg;
    for (const char* frame : {"\xFF\xC0", "\xFF\xC1", "\xFF\xC2"}) {
        const size_t at = bytes.find(frame);
        if (at != std::string::npos) {
            return bytes.insert(at, 1, '\0');
        }
    }
    return bytes;
}

} // namespace oddpictures

#endif
