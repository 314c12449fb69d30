#include "ImageLoader.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "BinaryFile.h"
#include "DataPack.h"
#include "Errors.h"
#include "FileManager.h"

namespace {

// ---------------------------------------------------------------------------
// Shared helpers

// A picture that cannot be read: the fatal report's text, which names the
// file, and the reason alone, as an error line gives it. A few failures also
// have a line of their own, printed just before the fatal report. Thrown only
// inside this file: the loader and the decoders turn it into the fatal report,
// loadImageIfReadable into its answer.
class UnreadablePicture : public std::runtime_error {
public:
    UnreadablePicture(const std::string& report, const std::string& reason, const std::string& ownLine = "")
        : std::runtime_error(report), reason(reason), ownLine(ownLine) {}

    const std::string reason;
    const std::string ownLine;
};

std::string namedFile(const std::string& what, const char* path) {
    return what + " '" + path + "'";
}

// The report names the file after what failed, then gives the reason.
[[noreturn]] void failOnFile(const std::string& what, const char* path, const std::string& reason) {
    throw UnreadablePicture(namedFile(what, path) + ": " + reason, reason);
}

template <typename Read>
DecodedImage fatalWhenUnreadable(const Read& read) {
    try {
        return read();
    } catch (const UnreadablePicture& failure) {
        if (!failure.ownLine.empty()) {
            std::fprintf(stderr, "%s", failure.ownLine.c_str());
        }
        FATAL_ERROR(failure.what());
    }
}

bool endsWith(const char* path, const char* extension) {
    const size_t pathLength = std::strlen(path);
    const size_t extensionLength = std::strlen(extension);
    return pathLength > extensionLength && std::strcmp(path + pathLength - extensionLength, extension) == 0;
}

void reverseRows(unsigned char* pixels, int width, int height, size_t bytesPerPixel) {
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    std::vector<unsigned char> swap(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; top++, bottom--) {
        unsigned char* topRow = pixels + size_t(top) * rowBytes;
        unsigned char* bottomRow = pixels + size_t(bottom) * rowBytes;
        std::memcpy(swap.data(), topRow, rowBytes);
        std::memcpy(topRow, bottomRow, rowBytes);
        std::memcpy(bottomRow, swap.data(), rowBytes);
    }
}

void mirrorRows(unsigned char* pixels, int width, int height, size_t bytesPerPixel) {
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    for (int row = 0; row < height; row++) {
        unsigned char* const rowStart = pixels + size_t(row) * rowBytes;
        for (int left = 0, right = width - 1; left < right; left++, right--) {
            unsigned char* const leftPixel = rowStart + size_t(left) * bytesPerPixel;
            std::swap_ranges(leftPixel, leftPixel + bytesPerPixel, rowStart + size_t(right) * bytesPerPixel);
        }
    }
}

DecodedImage blankDecodedImage(const char* path, const char* format, unsigned long width, unsigned long height,
                               bool isAlpha) {
    const std::string problem = ImageLoader::sizeProblem(width, height);
    if (!problem.empty()) {
        failOnFile(std::string("load") + format + " : unsupported image size", path, problem);
    }
    DecodedImage image;
    image.width = int(width);
    image.height = int(height);
    image.isAlpha = isAlpha;
    image.pixels.reset(new unsigned char[image.byteCount()]);
    return image;
}

// ---------------------------------------------------------------------------
// PNG, through libpng. Its errors jump back to the setjmp of runPngDecoding,
// whose frame holds nothing to destroy; PngDecoding, owned by the caller,
// releases everything afterwards.

// The most libpng may take in one allocation. A chunk's length field claims
// up to 2 GB, which libpng would allocate before finding the file short;
// refused, an ancillary chunk is skipped with a warning and any other need is
// an error. The rows of the largest image libpng decodes need far less.
const png_alloc_size_t MAX_PNG_ALLOCATION = 16 * 1024 * 1024;

png_voidp boundedPngMalloc(png_structp, png_alloc_size_t size) {
    return size <= MAX_PNG_ALLOCATION ? std::malloc(size) : nullptr;
}

void pngFree(png_structp, png_voidp memory) {
    std::free(memory);
}

const char* const PNG_NOT_PNG = "[read_png_file] File is not recognized as a PNG file";
const char* const PNG_NO_READ_STRUCT = "[read_png_file] png_create_read_struct failed";
const char* const PNG_NO_INFO_STRUCT = "[read_png_file] png_create_info_struct failed";
const char* const PNG_INIT_IO = "[read_png_file] Error during init_io";
const char* const PNG_READ_IMAGE = "[read_png_file] Error during read_image";

const size_t PNG_SIGNATURE_SIZE = 8;

struct MemorySource {
    const unsigned char* bytes;
    size_t size;
    size_t offset;
};

// libpng's warnings are not printed: a damaged chunk that the picture can
// do without is no concern of the user's. Two kinds are kept, for the reason
// of a failure they lead to (see failureReason).
struct PngDecoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemorySource source = {nullptr, 0, 0};
    const char* stage = PNG_INIT_IO;
    int chunksStarted = 0;
    char oversizeWarning[256] = "";  // the first chunk found too large
    int warningChunk = 0;
    char chunkWarning[256] = "";     // the first warning of chunk warningChunk
    char reason[256] = "";
    unsigned char* pixels = nullptr;
    png_bytep* rows = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool isAlpha = false;

    ~PngDecoding() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
        delete[] rows;
        delete[] pixels;
    }
};

bool isReadingChunkHeader(png_structp png) {
    return (png_get_io_state(png) & PNG_IO_CHUNK_HDR) != 0;
}

void keepText(char (&kept)[256], const char* text) {
    std::snprintf(kept, sizeof(kept), "%s", text);
}

// Said of a chunk's header, a warning means the chunk is too large to be
// read: libpng skips it, and whatever fails afterwards follows from it
// ("tEXt: chunk data is too large" rather than "unexpected end of file").
// Else a warning of the chunk that fails says what the failure only sums up
// ("Invalid bit depth in IHDR" rather than "Invalid IHDR data").
const char* failureReason(const PngDecoding& d, const char* error) {
    if (d.oversizeWarning[0] != '\0') {
        return d.oversizeWarning;
    }
    return d.chunkWarning[0] != '\0' && d.warningChunk == d.chunksStarted ? d.chunkWarning : error;
}

void pngWarningCallback(png_structp png, png_const_charp message) {
    PngDecoding* decoding = static_cast<PngDecoding*>(png_get_error_ptr(png));
    if (isReadingChunkHeader(png) && decoding->oversizeWarning[0] == '\0') {
        keepText(decoding->oversizeWarning, message);
    }
    if (decoding->warningChunk != decoding->chunksStarted || decoding->chunkWarning[0] == '\0') {
        decoding->warningChunk = decoding->chunksStarted;
        keepText(decoding->chunkWarning, message);
    }
}

void pngErrorCallback(png_structp png, png_const_charp message) {
    PngDecoding* decoding = static_cast<PngDecoding*>(png_get_error_ptr(png));
    keepText(decoding->reason, failureReason(*decoding, message));
    png_longjmp(png, 1);
}

void pngReadCallback(png_structp png, png_bytep out, png_size_t length) {
    PngDecoding* decoding = static_cast<PngDecoding*>(png_get_io_ptr(png));
    MemorySource& source = decoding->source;
    if (isReadingChunkHeader(png)) {
        decoding->chunksStarted++;
    }
    if (length > source.size - source.offset) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(out, source.bytes + source.offset, length);
    source.offset += length;
}

// Every kind of PNG becomes 8-bit RGB or RGBA: palettes expand, grey becomes
// RGB, low depths grow to 8 bits and 16-bit channels keep their most
// significant byte. Transparency (palette alpha, or the colour key of a grey
// or RGB picture) becomes the alpha channel.
void requestEightBitRgb(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

bool runPngDecoding(PngDecoding* d) {
    if (setjmp(png_jmpbuf(d->png))) {
        return false;
    }
    png_set_read_fn(d->png, d, pngReadCallback);
    png_set_sig_bytes(d->png, int(PNG_SIGNATURE_SIZE));
    png_set_user_limits(d->png, ImageLoader::MAX_IMAGE_SIDE, ImageLoader::MAX_IMAGE_SIDE);
    png_read_info(d->png, d->info);
    requestEightBitRgb(d->png, d->info);
    d->width = png_get_image_width(d->png, d->info);
    d->height = png_get_image_height(d->png, d->info);
    const int channels = png_get_channels(d->png, d->info);
    if (png_get_bit_depth(d->png, d->info) != 8 || (channels != 3 && channels != 4)) {
        png_error(d->png, "unsupported pixel format");
    }
    d->isAlpha = channels == 4;

    d->stage = PNG_READ_IMAGE;
    const size_t rowBytes = size_t(d->width) * size_t(channels);
    if (png_get_rowbytes(d->png, d->info) != rowBytes) {
        png_error(d->png, "unexpected row size");
    }
    d->pixels = new (std::nothrow) unsigned char[rowBytes * d->height];
    d->rows = new (std::nothrow) png_bytep[d->height];
    if (d->pixels == nullptr || d->rows == nullptr) {
        png_error(d->png, "out of memory");
    }
    for (png_uint_32 row = 0; row < d->height; row++) {
        d->rows[row] = d->pixels + row * rowBytes;
    }
    png_read_image(d->png, d->rows);
    return true;
}

// ---------------------------------------------------------------------------
// JPEG, through libjpeg, with the same pattern: fatal library errors jump back
// to runJpegDecoding, and corrupt data (which libjpeg only warns about) stops
// the decoding as well. Nothing libjpeg says is printed: its message becomes
// the reason of the failure.

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    JpegErrorManager* error = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings about the file's make-up rather than its pixels: the picture
// decodes whole all the same.
bool isHarmlessJpegWarning(int code) {
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR;
}

// Counts the warnings that damage the picture and keeps the first one's
// text; trace messages and harmless warnings are dropped.
void jpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0 || isHarmlessJpegWarning(info->err->msg_code)) {
        return;
    }
    JpegErrorManager* error = reinterpret_cast<JpegErrorManager*>(info->err);
    if (error->pub.num_warnings++ == 0) {
        (*info->err->format_message)(info, error->message);
    }
}

struct JpegDecoding {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    bool created = false;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;

    JpegDecoding() {
        std::memset(&info, 0, sizeof(info));
        std::memset(&error, 0, sizeof(error));
        info.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = jpegErrorExit;
        error.pub.emit_message = jpegEmitMessage;
    }
    ~JpegDecoding() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
        delete[] pixels;
    }
};

bool failJpegDecoding(JpegDecoding* d, const char* reason) {
    std::snprintf(d->error.message, sizeof(d->error.message), "%s", reason);
    return false;
}

// Out of runJpegDecoding, whose frame a long jump may leave: nothing there
// may need destroying.
bool hasTextureSize(JpegDecoding* d) {
    const std::string problem = ImageLoader::sizeProblem(d->info.image_width, d->info.image_height);
    return problem.empty() || failJpegDecoding(d, problem.c_str());
}

bool runJpegDecoding(JpegDecoding* d, const unsigned char* bytes, size_t size) {
    if (setjmp(d->error.jump)) {
        return false;
    }
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_mem_src(&d->info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&d->info, TRUE);
    if (!hasTextureSize(d)) {
        return false;
    }
    d->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d->info);
    if (d->info.output_components != 3) {
        return failJpegDecoding(d, "unsupported colour space");
    }
    d->width = int(d->info.output_width);
    d->height = int(d->info.output_height);
    const size_t rowBytes = size_t(d->width) * 3;
    d->pixels = new (std::nothrow) unsigned char[rowBytes * size_t(d->height)];
    if (d->pixels == nullptr) {
        return failJpegDecoding(d, "out of memory");
    }
    // The decoder's first row (the picture's top) goes last.
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = d->pixels + size_t(d->height - 1 - int(d->info.output_scanline)) * rowBytes;
        jpeg_read_scanlines(&d->info, &row, 1);
        if (d->error.pub.num_warnings > 0) {
            return false;
        }
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

// The last picture the JPEG reader decoded, kept for write_JPEG_file in the
// reader's result order (bottom row first).
struct LastJpeg {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};
LastJpeg lastJpeg;

// ---------------------------------------------------------------------------
// TGA, read by hand. Every read is checked against the end of the file.

const size_t TGA_HEADER_SIZE = 18;

struct TgaHeader {
    unsigned idLength;
    unsigned colorMapType;
    unsigned imageType;
    unsigned colorMapLength;
    unsigned colorMapEntryBits;
    unsigned width;
    unsigned height;
    unsigned bitsPerPixel;
    unsigned descriptor;
};

class TgaReader {
public:
    TgaReader(const unsigned char* bytes, size_t size, const char* path) : bytes(bytes), size(size), path(path) {}

    const unsigned char* take(size_t count, const char* what) {
        if (count > size - offset) {
            fail(what, "file is truncated");
        }
        const unsigned char* start = bytes + offset;
        offset += count;
        return start;
    }

    // ownLine: a line of the failure's own, printed before the fatal report.
    [[noreturn]] void fail(const std::string& what, const char* reason, const std::string& ownLine = "") const {
        const std::string detail = what + ": " + reason;
        throw UnreadablePicture(namedFile("loadTga : cannot load tga file", path) + ": " + detail, detail, ownLine);
    }

private:
    const unsigned char* const bytes;
    const size_t size;
    size_t offset = 0;
    const char* const path;
};

unsigned littleEndian16(const unsigned char* bytes) {
    return unsigned(bytes[0]) | (unsigned(bytes[1]) << 8);
}

TgaHeader readTgaHeader(TgaReader& reader) {
    const unsigned char* h = reader.take(TGA_HEADER_SIZE, "header");
    return TgaHeader{h[0], h[1], h[2], littleEndian16(h + 5), h[7], littleEndian16(h + 12),
                     littleEndian16(h + 14), h[16], h[17]};
}

// The image descriptor's bit 5: the file's first row is the picture's top row.
bool isTgaTopRowFirst(const TgaHeader& header) {
    return (header.descriptor & 0x20u) != 0;
}

// The image descriptor's bit 4: each row is stored right to left.
bool isTgaRightToLeft(const TgaHeader& header) {
    return (header.descriptor & 0x10u) != 0;
}

// The type without its run-length bit: 1 colour-mapped, 2 true colour, 3 grey.
unsigned baseTgaType(const TgaHeader& header) {
    return header.imageType & 7u;
}

bool isTgaRunLength(const TgaHeader& header) {
    return header.imageType >= 9;
}

void checkTgaKind(const TgaHeader& header, TgaReader& reader) {
    const unsigned type = header.imageType;
    if (type == 0) {
        reader.fail("image type 0", "the file holds no image");
    }
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
        reader.fail("image type " + std::to_string(type), "unknown",
                    "error: unknown TGA image type " + std::to_string(type) + "!\n");
    }
    const unsigned bits = header.bitsPerPixel;
    bool supported = false;
    switch (baseTgaType(header)) {
    case 1:
        supported = bits == 8 && header.colorMapType != 0 && header.colorMapEntryBits == 24;
        break;
    case 2:
        supported = bits == 16 || bits == 24 || bits == 32;
        break;
    default:
        supported = bits == 8 || bits == 16;
        break;
    }
    if (!supported) {
        reader.fail("pixel format", "not supported");
    }
}

class TgaPixelDecoder {
public:
    TgaPixelDecoder(const TgaHeader& header, const unsigned char* colorMap, TgaReader& reader)
        : type(baseTgaType(header)), bits(header.bitsPerPixel), colorMap(colorMap),
          colorMapLength(header.colorMapLength), reader(reader) {}

    size_t fileBytesPerPixel() const { return bits / 8; }
    bool makesAlpha() const { return (type == 2 && bits == 32) || (type == 3 && bits == 16); }

    void decode(const unsigned char* in, unsigned char* out) const {
        if (type == 1) {
            decodeColorMapped(in[0], out);
        } else if (type == 2) {
            decodeTrueColor(in, out);
        } else {
            out[0] = out[1] = out[2] = in[0];
            if (bits == 16) {
                out[3] = in[1];
            }
        }
    }

private:
    void decodeColorMapped(unsigned index, unsigned char* out) const {
        if (index >= colorMapLength) {
            reader.fail("colour map", "index out of range");
        }
        const unsigned char* entry = colorMap + index * 3;
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
    }

    void decodeTrueColor(const unsigned char* in, unsigned char* out) const {
        if (bits == 16) {
            const unsigned low = in[0];
            const unsigned high = in[1];
            out[0] = static_cast<unsigned char>((high * 2) & 0xF8);
            out[1] = static_cast<unsigned char>(((high * 256 + low) / 4) & 0xF8);
            out[2] = static_cast<unsigned char>(low * 8);
            return;
        }
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (bits == 32) {
            out[3] = in[3];
        }
    }

    const unsigned type;
    const unsigned bits;
    const unsigned char* const colorMap;
    const unsigned colorMapLength;
    TgaReader& reader;
};

void readTgaPlainPixels(TgaReader& reader, const TgaPixelDecoder& decoder, DecodedImage& image) {
    const size_t pixelCount = size_t(image.width) * size_t(image.height);
    const size_t inSize = decoder.fileBytesPerPixel();
    const size_t outSize = image.bytesPerPixel();
    const unsigned char* in = reader.take(pixelCount * inSize, "pixels");
    unsigned char* out = image.pixels.get();
    for (size_t i = 0; i < pixelCount; i++) {
        decoder.decode(in + i * inSize, out + i * outSize);
    }
}

// Packets run across row ends; one that would run past the image is corrupt.
void readTgaRunLengthPixels(TgaReader& reader, const TgaPixelDecoder& decoder, DecodedImage& image) {
    const size_t pixelCount = size_t(image.width) * size_t(image.height);
    const size_t inSize = decoder.fileBytesPerPixel();
    const size_t outSize = image.bytesPerPixel();
    unsigned char* out = image.pixels.get();
    size_t filled = 0;
    while (filled < pixelCount) {
        const unsigned packet = *reader.take(1, "run-length packet");
        const size_t count = (packet & 0x7Fu) + 1;
        if (count > pixelCount - filled) {
            reader.fail("run-length packet", "runs past the end of the image");
        }
        const bool repeated = (packet & 0x80u) != 0;
        const unsigned char* in = reader.take(repeated ? inSize : count * inSize, "run-length packet");
        for (size_t i = 0; i < count; i++, filled++) {
            decoder.decode(repeated ? in : in + i * inSize, out + filled * outSize);
        }
    }
}

// The decoded pixels, in the file's order, become rows top row first, each
// left to right. Run-length packets run across row ends: only the whole
// picture can be reordered.
void orderTgaRows(const TgaHeader& header, DecodedImage& image) {
    if (!isTgaTopRowFirst(header)) {
        reverseRows(image.pixels.get(), image.width, image.height, image.bytesPerPixel());
    }
    if (isTgaRightToLeft(header)) {
        mirrorRows(image.pixels.get(), image.width, image.height, image.bytesPerPixel());
    }
}

// ---------------------------------------------------------------------------
// Loading

// Where a picture's bytes are read: from the data pack (when set) under the
// picture's own name, or from the disk at path.
struct PictureSource {
    DataPack* pack;
    std::string path;
};

PictureSource findPicture(const char* name) {
    const std::string path = FileManager::findEngineFile(name);
    return PictureSource{path == name ? DataPack::defaultDataPack : nullptr, path};
}

std::vector<unsigned char> readPackEntry(DataPack& pack, const char* path) {
    unsigned long size = 0;
    FILE* stream = pack.getFileDescriptor(path, size, false);
    if (stream == nullptr) {
        throw UnreadablePicture(std::string("loadImage: can't find ") + path + " in data pack", "not in the data pack");
    }
    std::vector<unsigned char> bytes(size);
    if (!readExactly(stream, bytes.data(), size)) {
        failOnFile("loadImage: can't read", path, "data pack entry is truncated");
    }
    return bytes;
}

// Appends what is left of the file to bytes; false on a read error.
bool appendRestOfFile(FILE* file, std::vector<unsigned char>& bytes) {
    unsigned char chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return std::ferror(file) == 0;
}

std::vector<unsigned char> readDiskFile(const char* path) {
    const FileHandle file = openFile(path, "rb");
    if (file == nullptr) {
        throw UnreadablePicture(namedFile("loadImage: can't open", path), "the file cannot be opened");
    }
    std::vector<unsigned char> bytes;
    if (!appendRestOfFile(file.get(), bytes)) {
        failOnFile("loadImage: can't read", path, "read error");
    }
    return bytes;
}

DecodedImage readPng(const unsigned char* bytes, size_t size, const char* path);
DecodedImage readJpeg(const unsigned char* bytes, size_t size, const char* path);
DecodedImage readTga(const unsigned char* bytes, size_t size, const char* path);

DecodedImage decodeByName(const std::vector<unsigned char>& bytes, const char* path, bool verbose) {
    if (ImageLoader::getIsJpegFile(path)) {
        if (verbose) {
            std::cout << "(jpeg)";
        }
        return readJpeg(bytes.data(), bytes.size(), path);
    }
    if (ImageLoader::getIsPngFile(path)) {
        if (verbose) {
            std::cout << "(png)";
        }
        return readPng(bytes.data(), bytes.size(), path);
    }
    if (ImageLoader::getIsTgaFile(path)) {
        if (verbose) {
            std::cout << "(tga)";
        }
        return readTga(bytes.data(), bytes.size(), path);
    }
    throw UnreadablePicture(std::string("loadImage : File format not recognised") + path,
                            "its name ends in none of .png, .jpg, .jpeg and .tga");
}

// The decoded picture, from where findPicture says.
DecodedImage readPicture(const PictureSource& source, const char* path, bool verbose) {
    const std::vector<unsigned char> bytes =
        source.pack != nullptr ? readPackEntry(*source.pack, path) : readDiskFile(source.path.c_str());
    return decodeByName(bytes, path, verbose);
}

int powerOfTwoAtLeast(int size) {
    int power = 2;
    while (power < size) {
        power *= 2;
    }
    return power;
}

// Stretches the picture to power-of-two sizes; false when it already has them.
bool scaleToPowersOfTwo(DecodedImage& image, const char* path) {
    const int width = powerOfTwoAtLeast(image.width);
    const int height = powerOfTwoAtLeast(image.height);
    if (width == image.width && height == image.height) {
        return false;
    }
    DecodedImage scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.isAlpha = image.isAlpha;
    scaled.pixels.reset(new unsigned char[scaled.byteCount()]);
    const GLenum format = image.isAlpha ? GL_RGBA : GL_RGB;
    const GLint result = gluScaleImage(format, image.width, image.height, GL_UNSIGNED_BYTE, image.pixels.get(),
                                       width, height, GL_UNSIGNED_BYTE, scaled.pixels.get());
    if (result != 0) {
        failOnFile("loadImage: can't scale", path, reinterpret_cast<const char*>(gluErrorString(GLenum(result))));
    }
    image = std::move(scaled);
    return true;
}

// ---------------------------------------------------------------------------
// Header probe

// The whole file, from where findPicture says; false when it cannot be read.
bool readFileQuietly(const char* path, std::vector<unsigned char>& bytes) {
    const PictureSource source = findPicture(path);
    if (source.pack == nullptr) {
        const FileHandle file = openFile(source.path, "rb");
        return file != nullptr && appendRestOfFile(file.get(), bytes);
    }
    unsigned long size = 0;
    FILE* const entry = source.pack->getFileDescriptor(path, size, false);
    if (entry == nullptr) {
        return false;
    }
    bytes.resize(size);
    return readExactly(entry, bytes.data(), size);
}

unsigned bigEndian16(const unsigned char* bytes) {
    return unsigned(bytes[0]) << 8 | unsigned(bytes[1]);
}

unsigned long bigEndian32(const unsigned char* bytes) {
    return (unsigned long)(bigEndian16(bytes)) << 16 | bigEndian16(bytes + 2);
}

// The size in the IHDR chunk, which follows the signature.
bool readPngSize(const unsigned char* bytes, size_t size, unsigned long& width, unsigned long& height) {
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || std::memcmp(bytes, SIGNATURE, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = bigEndian32(bytes + 16);
    height = bigEndian32(bytes + 20);
    return true;
}

// The size in the first start-of-frame segment, found by walking the
// segments from the start-of-image marker.
bool readJpegSize(const unsigned char* bytes, size_t size, unsigned long& width, unsigned long& height) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    size_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xFF) {
        const unsigned char marker = bytes[at + 1];
        const unsigned length = bigEndian16(&bytes[at + 2]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || at + 9 > size) {
                return false;
            }
            height = bigEndian16(&bytes[at + 5]);
            width = bigEndian16(&bytes[at + 7]);
            return true;
        }
        if (length < 2) {
            return false;
        }
        at += 2 + length;
    }
    return false;
}

// The size in the 18-byte header.
bool readTgaSize(const unsigned char* bytes, size_t size, unsigned long& width, unsigned long& height) {
    if (size < 18) {
        return false;
    }
    width = unsigned(bytes[12]) | unsigned(bytes[13]) << 8;
    height = unsigned(bytes[14]) | unsigned(bytes[15]) << 8;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

namespace {

// Reads the picture and stretches it to powers of two, saying so when verbose.
DecodedImage readForTexture(const char* path, bool verbose) {
    const PictureSource source = findPicture(path);
    if (verbose) {
        std::cout << "Loading image '" << source.path << (source.pack != nullptr ? "' from data pack" : "'")
                  << " ..." << std::flush;
    }
    DecodedImage image = readPicture(source, path, verbose);
    const bool stretched = scaleToPowersOfTwo(image, path);
    if (verbose) {
        if (stretched) {
            std::cout << " (image was streched) ";
        }
        std::cout << "... done (width=" << image.width << " height=" << image.height
                  << " isAlpha=" << (image.isAlpha ? 1 : 0) << ")" << std::endl;
    }
    return image;
}

unsigned char* handOver(DecodedImage& image, int& width, int& height, bool& isAlpha) {
    width = image.width;
    height = image.height;
    isAlpha = image.isAlpha;
    return image.pixels.release();
}

} // namespace

unsigned char* ImageLoader::loadImage(const char* path, int& width, int& height, bool& isAlpha, bool verbose) {
    DecodedImage image = fatalWhenUnreadable([&]() { return readForTexture(path, verbose); });
    return handOver(image, width, height, isAlpha);
}

unsigned char* ImageLoader::loadImageIfReadable(const char* path, int& width, int& height, bool& isAlpha,
                                                bool verbose, std::string& problem) {
    try {
        DecodedImage image = readForTexture(path, verbose);
        return handOver(image, width, height, isAlpha);
    } catch (const UnreadablePicture& failure) {
        problem = failure.reason;
        return nullptr;
    }
}

std::string ImageLoader::sizeProblem(unsigned long width, unsigned long height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels; ";
    if (width < 1 || height < 1) {
        return size + "a picture has at least one pixel on a side";
    }
    const unsigned long side = ImageLoader::MAX_IMAGE_SIDE;
    if (width > side || height > side) {
        return size + "a picture may be at most " + std::to_string(side) + " pixels on a side";
    }
    return "";
}

bool ImageLoader::imageFileExists(const char* path) {
    const PictureSource source = findPicture(path);
    if (source.pack == nullptr) {
        return FileManager::fileExists(source.path);
    }
    unsigned long size = 0;
    return source.pack->getFileDescriptor(path, size, false) != nullptr;
}

bool ImageLoader::getIsJpegFile(const char* path) {
    return endsWith(path, ".jpg") || endsWith(path, ".jpeg") || endsWith(path, ".JPG") || endsWith(path, ".JPEG");
}

bool ImageLoader::getIsPngFile(const char* path) {
    return endsWith(path, ".png") || endsWith(path, ".PNG");
}

bool ImageLoader::getIsTgaFile(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 4) {
        return false;
    }
    char extension[5] = {};
    for (size_t i = 0; i < 4; i++) {
        extension[i] = char(std::toupper(static_cast<unsigned char>(path[length - 4 + i])));
    }
    return std::strcmp(extension, ".TGA") == 0;
}

namespace {

DecodedImage readPng(const unsigned char* bytes, size_t size, const char* path) {
    if (size < PNG_SIGNATURE_SIZE || png_sig_cmp(bytes, 0, PNG_SIGNATURE_SIZE) != 0) {
        throw UnreadablePicture(namedFile(PNG_NOT_PNG, path), "not a PNG file");
    }
    // Refused here, the size is named; libpng would only call the header invalid.
    unsigned long width = 0;
    unsigned long height = 0;
    const std::string problem =
        readPngSize(bytes, size, width, height) ? ImageLoader::sizeProblem(width, height) : "";
    if (!problem.empty()) {
        failOnFile(PNG_INIT_IO, path, problem);
    }
    PngDecoding decoding;
    decoding.source = {bytes, size, PNG_SIGNATURE_SIZE};
    decoding.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &decoding, pngErrorCallback, pngWarningCallback,
                                            nullptr, boundedPngMalloc, pngFree);
    if (decoding.png == nullptr) {
        throw UnreadablePicture(namedFile(PNG_NO_READ_STRUCT, path), "out of memory");
    }
    decoding.info = png_create_info_struct(decoding.png);
    if (decoding.info == nullptr) {
        throw UnreadablePicture(namedFile(PNG_NO_INFO_STRUCT, path), "out of memory");
    }
    if (!runPngDecoding(&decoding)) {
        failOnFile(decoding.stage, path, decoding.reason);
    }
    DecodedImage image;
    image.pixels.reset(decoding.pixels);
    decoding.pixels = nullptr;
    image.width = int(decoding.width);
    image.height = int(decoding.height);
    image.isAlpha = decoding.isAlpha;
    return image;
}

DecodedImage readJpeg(const unsigned char* bytes, size_t size, const char* path) {
    JpegDecoding decoding;
    if (!runJpegDecoding(&decoding, bytes, size)) {
        failOnFile("loadJpeg : cannot load jpeg file", path, decoding.error.message);
    }
    DecodedImage image;
    image.pixels.reset(decoding.pixels);
    decoding.pixels = nullptr;
    image.width = decoding.width;
    image.height = decoding.height;
    image.isAlpha = false;
    lastJpeg.pixels.assign(image.pixels.get(), image.pixels.get() + image.byteCount());
    lastJpeg.width = image.width;
    lastJpeg.height = image.height;
    return image;
}

DecodedImage readTga(const unsigned char* bytes, size_t size, const char* path) {
    TgaReader reader(bytes, size, path);
    const TgaHeader header = readTgaHeader(reader);
    checkTgaKind(header, reader);
    reader.take(header.idLength, "identification field");
    const unsigned char* colorMap = nullptr;
    if (header.colorMapType != 0) {
        const size_t entryBytes = (header.colorMapEntryBits + 7) / 8;
        colorMap = reader.take(size_t(header.colorMapLength) * entryBytes, "colour map");
    }
    const TgaPixelDecoder decoder(header, colorMap, reader);
    DecodedImage image = blankDecodedImage(path, "Tga", header.width, header.height, decoder.makesAlpha());
    if (isTgaRunLength(header)) {
        readTgaRunLengthPixels(reader, decoder, image);
    } else {
        readTgaPlainPixels(reader, decoder, image);
    }
    orderTgaRows(header, image);
    return image;
}

} // namespace

DecodedImage ImageLoader::decodePng(const unsigned char* bytes, size_t size, const char* path) {
    return fatalWhenUnreadable([&]() { return readPng(bytes, size, path); });
}

DecodedImage ImageLoader::decodeJpeg(const unsigned char* bytes, size_t size, const char* path) {
    return fatalWhenUnreadable([&]() { return readJpeg(bytes, size, path); });
}

DecodedImage ImageLoader::decodeTga(const unsigned char* bytes, size_t size, const char* path) {
    return fatalWhenUnreadable([&]() { return readTga(bytes, size, path); });
}

// ---------------------------------------------------------------------------
// Writers

// Image descriptor 0: the rows are stored bottom row first, each left to right.
void tga_saveSurface(const char* path, int width, int height, unsigned char* rgba) {
    const unsigned char header[TGA_HEADER_SIZE] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>((width >> 8) & 0xFF),
        static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>((height >> 8) & 0xFF),
        32, 0};
    const FileHandle file = openFile(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "Failed writing targa file: %s\n", path);
        std::exit(1);
    }
    std::printf("Saving targa file: %s\n", path);
    std::fflush(stdout);
    const size_t byteCount = size_t(width) * size_t(height) * 4;
    std::vector<unsigned char> pixels(rgba, rgba + byteCount);
    for (size_t i = 3; i < byteCount; i += 4) {
        pixels[i] = static_cast<unsigned char>(~pixels[i]);
    }
    std::fwrite(header, 1, sizeof(header), file.get());
    std::fwrite(pixels.data(), 1, pixels.size(), file.get());
}

void write_JPEG_file(char* path, int quality) {
    if (lastJpeg.pixels.empty()) {
        Errors::printError(std::string("write_JPEG_file: no JPEG image was read before writing ") + path);
        return;
    }
    const FileHandle file = openFile(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "can't open %s\n", path);
        std::exit(1);
    }
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = JDIMENSION(lastJpeg.width);
    info.image_height = JDIMENSION(lastJpeg.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The reader keeps the picture's bottom row first: write from the top.
    const size_t rowBytes = size_t(lastJpeg.width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = lastJpeg.pixels.data() + size_t(lastJpeg.height - 1 - int(info.next_scanline)) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

bool ImageLoader::readImageSize(const char* path, int& width, int& height, std::string& problem) {
    bool (*readSize)(const unsigned char*, size_t, unsigned long&, unsigned long&) = nullptr;
    if (getIsJpegFile(path)) {
        readSize = readJpegSize;
    } else if (getIsPngFile(path)) {
        readSize = readPngSize;
    } else if (getIsTgaFile(path)) {
        readSize = readTgaSize;
    } else {
        problem = "not a PNG, JPEG or TGA file";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!readFileQuietly(path, bytes)) {
        problem = "the file cannot be read";
        return false;
    }
    unsigned long readWidth = 0;
    unsigned long readHeight = 0;
    if (!readSize(bytes.data(), bytes.size(), readWidth, readHeight) || readWidth == 0 || readHeight == 0 ||
        readWidth > 0x7FFFFFFFul || readHeight > 0x7FFFFFFFul) {
        problem = "its header is damaged";
        return false;
    }
    width = int(readWidth);
    height = int(readHeight);
    return true;
}
