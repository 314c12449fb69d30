/*
 * Tests ImageLoader's PNG, JPEG and TGA decoding against fixtures whose expected pixels are 8-bit
 * RGB or RGBA: PNGs and JPEGs written with libpng and libjpeg, TGAs assembled byte by byte, and
 * odd pictures from OddPictures. loadImage ends the program with a fatal report when a picture
 * cannot be read, so those cases run as death tests in a fresh WorkFolder; loadImageIfReadable and
 * readImageSize return a reason instead. Data-pack and program-folder tests check where a picture
 * is read from. Tests that set the global DataPack::defaultDataPack reset it to null before
 * returning.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "DataPack.h"
#include "FileManager.h"
#include "ImageLoader.h"
#include "OddPictures.h"
#include "OutputCapture.h"
#include "TestFiles.h"

using testing::ExitedWithCode;
using testing::HasSubstr;

namespace {

typedef std::vector<unsigned char> Bytes;

// The reference picture of most fixtures, 2 x 2, top row first.
const Bytes PICTURE_RGB = {255, 0, 0, 0, 255, 0,  // red, green
                           0, 0, 255, 10, 20, 30};  // blue, dark

// The source name that fatalReportPattern expects the fatal reports to come from.
const char* const LOADER = "vellux_src/ImageLoader";

// Copies byteCount() bytes, so the comparison covers exactly the pixels the decoder reports and
// none past them.
Bytes pixelsOf(const DecodedImage& image) {
    return Bytes(image.pixels.get(), image.pixels.get() + image.byteCount());
}

// Death tests run their test again in a child process, so the files they name
// must have the same path there: they work in a fresh folder by relative paths.
typedef testfiles::WorkFolder InFreshFolder;

std::string asString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Reads the whole file through readFile and turns the text into bytes for comparison or indexing.
Bytes fileBytes(const std::string& path) {
    const std::string text = testfiles::readFile(path);
    return Bytes(text.begin(), text.end());
}

// --- PNG fixtures, written with libpng -------------------------------------

struct PngFixture {
    const char* name;
    int width;
    int height;
    // The PNG colour type and bit depth written into the IHDR chunk.
    int colorType;
    int bitDepth;
    Bytes rows;  // the file's rows, top row first, packed as PNG stores them
    std::vector<png_color> palette;
    // Alpha per palette entry for a tRNS chunk, from index 0 on; in "palette8 with transparency"
    // indices 2 and 3 have no entry and come out opaque (255).
    Bytes transparency;
    int interlace;
    // The pixels the loader must give: 8 bits per channel, top row first, 3 or 4 channels as
    // expectedAlpha says.
    Bytes expected;
    bool expectedAlpha;
};

// key: the transparent colour of a grey or RGB picture (its tRNS chunk), or NULL.
void writePng(const std::string& path, const PngFixture& fixture, const png_color_16* key = nullptr) {
    // ASSERT_NE in a void helper returns from the helper on failure, so nothing is written when
    // the file cannot be opened.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(fixture.width), png_uint_32(fixture.height), fixture.bitDepth,
                 fixture.colorType, fixture.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty()) {
        png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    }
    if (!fixture.transparency.empty()) {
        // Palette transparency and the grey or RGB key are both tRNS chunks, given in their two
        // different forms.
        png_set_tRNS(png, info, fixture.transparency.data(), int(fixture.transparency.size()), nullptr);
    }
    if (key != nullptr) {
        png_set_tRNS(png, info, nullptr, 0, key);
    }
    png_write_info(png, info);
    // The row length comes from dividing the rows by the height, so rows must hold height rows of
    // equal size: 24 bytes of 2 x 2 16-bit RGB give 12 bytes a row.
    const size_t rowBytes = fixture.rows.size() / size_t(fixture.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < fixture.height; y++) {
        // libpng takes non-const row pointers, but writing only reads through them.
        rows.push_back(const_cast<png_bytep>(fixture.rows.data() + size_t(y) * rowBytes));
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::vector<PngFixture> pngFixtures() {
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    const Bytes noBytes;
    const std::vector<png_color> noPalette;
    Bytes rgba16;
    Bytes rgba16Expected;
    // 8 x 4 = 32 samples, 2 x 4 pixels of RGBA; each 16-bit sample has high byte i * 7 and low
    // byte 0xAB, and only the high bytes are expected.
    for (int i = 0; i < 8 * 4; i++) {  // 2 x 4 pixels of 4 channels; the low bytes must vanish
        rgba16.push_back(static_cast<unsigned char>(i * 7));
        rgba16.push_back(0xAB);
        rgba16Expected.push_back(static_cast<unsigned char>(i * 7));
    }
    // Packed small depths: palette2's 0x10 is the 2-bit indices 0, 1 and 0xB0 is 2, 3; grey1's
    // 0x80 is bits 1, 0 (white, black) and 0x40 is 0, 1 (black, white).
    return {
        {"rgb8", 2, 2, PNG_COLOR_TYPE_RGB, 8, PICTURE_RGB, noPalette, noBytes, PNG_INTERLACE_NONE, PICTURE_RGB,
         false},
        {"rgb8 interlaced", 2, 2, PNG_COLOR_TYPE_RGB, 8, PICTURE_RGB, noPalette, noBytes, PNG_INTERLACE_ADAM7,
         PICTURE_RGB, false},
        {"rgba8", 2, 2, PNG_COLOR_TYPE_RGBA, 8, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 7},
         noPalette, noBytes, PNG_INTERLACE_NONE, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 7},
         true},
        {"rgba16 taller than wide", 2, 4, PNG_COLOR_TYPE_RGBA, 16, rgba16, noPalette, noBytes, PNG_INTERLACE_NONE,
         rgba16Expected, true},
        {"rgb16", 2, 2, PNG_COLOR_TYPE_RGB, 16,
         {255, 1, 0, 2, 0, 3, 0, 4, 255, 5, 0, 6, 0, 7, 0, 8, 255, 9, 10, 1, 20, 2, 30, 3}, noPalette, noBytes,
         PNG_INTERLACE_NONE, PICTURE_RGB, false},
        {"palette8", 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, palette, noBytes, PNG_INTERLACE_NONE,
         PICTURE_RGB, false},
        {"palette8 with transparency", 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, palette, {255, 128},
         PNG_INTERLACE_NONE, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 255}, true},
        {"palette2", 2, 2, PNG_COLOR_TYPE_PALETTE, 2, {0x10, 0xB0}, palette, noBytes, PNG_INTERLACE_NONE,
         PICTURE_RGB, false},
        {"grey1", 2, 2, PNG_COLOR_TYPE_GRAY, 1, {0x80, 0x40}, noPalette, noBytes, PNG_INTERLACE_NONE,
         {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255}, false},
        {"grey8", 2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}, noPalette, noBytes, PNG_INTERLACE_NONE,
         {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}, false},
        {"grey16", 2, 2, PNG_COLOR_TYPE_GRAY, 16, {0, 9, 100, 9, 200, 9, 255, 9}, noPalette, noBytes,
         PNG_INTERLACE_NONE, {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}, false},
        {"grey with alpha 8", 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 255, 100, 50, 200, 0, 255, 128}, noPalette,
         noBytes, PNG_INTERLACE_NONE, {0, 0, 0, 255, 100, 100, 100, 50, 200, 200, 200, 0, 255, 255, 255, 128},
         true},
    };
}

// An RGB picture of pseudo-random bytes, so that its compressed data is long.
PngFixture noisyPng(int width, int height) {
    // The i * 37 % 251 pattern keeps neighbouring bytes unlike, so the compressed data stays long.
    Bytes rows(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rows.size(); i++) {
        rows[i] = static_cast<unsigned char>(i * 37 % 251);
    }
    // expected is left empty: the noisy picture serves only the failure tests, which never compare
    // its pixels.
    return {"noisy", width, height, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}, PNG_INTERLACE_NONE, {}, false};
}

// --- JPEG fixtures, written with libjpeg ------------------------------------

// A 32 x 32 picture, top half of one colour and bottom half of another; the
// decoder blends colours only near the middle rows.
void writeJpeg(const std::string& path, int components, const Bytes& topColour, const Bytes& bottomColour) {
    // With 32 rows the colour changes between rows 15 and 16; rows far from there keep their
    // colour through compression.
    const int size = 32;
    Bytes rows;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const Bytes& colour = y < size / 2 ? topColour : bottomColour;
            rows.insert(rows.end(), colour.begin(), colour.end());
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = size;
    info.image_height = size;
    info.input_components = components;
    // Three components are written as RGB and one as greyscale.
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // Quality 100 keeps decoded colours within the small tolerance expectColourNear allows.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Each scanline starts size * components bytes after the previous one.
        JSAMPROW row = rows.data() + size_t(info.next_scanline) * size_t(size * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void expectColourNear(const DecodedImage& image, int x, int y, const Bytes& colour) {
    // Assumes 3 bytes a pixel, so it suits only pictures decoded without alpha.
    const unsigned char* pixel = image.pixels.get() + (size_t(y) * size_t(image.width) + size_t(x)) * 3;
    for (size_t c = 0; c < 3; c++) {
        // A tolerance of 4 per channel absorbs JPEG's lossy coding.
        EXPECT_NEAR(pixel[c], colour[c], 4) << "pixel (" << x << ", " << y << ") channel " << c;
    }
}

// --- TGA fixtures, written byte by byte -------------------------------------

Bytes tgaHeader(int type, int width, int height, int bitsPerPixel, int colorMapLength = 0,
                int colorMapEntryBits = 0, int idLength = 0) {
    // The 18-byte TGA header: identification length, colour-map flag, image type, two zero bytes
    // of first map index, map length low then high, map entry bits, four zero bytes of origin,
    // width and height low byte first, bits per pixel, and descriptor byte 17 left at 0.
    return {static_cast<unsigned char>(idLength), static_cast<unsigned char>(colorMapLength > 0 ? 1 : 0),
            static_cast<unsigned char>(type), 0, 0,
            static_cast<unsigned char>(colorMapLength & 0xFF), static_cast<unsigned char>(colorMapLength >> 8),
            static_cast<unsigned char>(colorMapEntryBits), 0, 0, 0, 0,
            static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>(width >> 8),
            static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>(height >> 8),
            static_cast<unsigned char>(bitsPerPixel), 0};
}

// Takes the left side by value, so a + b yields a new vector and leaves both operands alone.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The image descriptor (header byte 17): bit 5 set, the file's first row is
// the top row; bit 4 set, each row is stored right to left.
const unsigned char TGA_TOP_ROW_FIRST = 0x20;
const unsigned char TGA_RIGHT_TO_LEFT = 0x10;

Bytes withDescriptor(Bytes file, unsigned char descriptor) {
    // Overwrites header byte 17 of a copy of the file.
    file[17] = descriptor;
    return file;
}

// The reference picture in blue-green-red order, bottom row first (TGA's default).
const Bytes PICTURE_BGR_BOTTOM_UP = {255, 0, 0, 30, 20, 10,  // blue, dark
                                     0, 0, 255, 0, 255, 0};  // red, green
// Its colour map and the indices of its pixels, bottom row first.
const Bytes PICTURE_MAP_BGR = {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10};
// Indices 2 and 3 (blue, dark) form the stored bottom row and 0 and 1 (red, green) the top one.
const Bytes PICTURE_INDICES_BOTTOM_UP = {2, 3, 0, 1};

struct TgaFixture {
    const char* name;
    Bytes file;
    Bytes expected;  // top row first
    bool expectedAlpha;
};

std::vector<TgaFixture> tgaFixtures() {
    // Worked 16-bit case: 0x1F, 0x00 is 0x001F, blue 31, and 31 << 3 gives 248; 0x8421 drops its
    // top bit and leaves 1 in each channel, giving 8, 8, 8. Run-length headers add 1 to their low
    // 7 bits, and a set top bit means a run: 0x81 is two copies, 0x01 two raw pixels.
    return {
        {"true colour 24", tgaHeader(2, 2, 2, 24) + PICTURE_BGR_BOTTOM_UP, PICTURE_RGB, false},
        {"true colour 32", tgaHeader(2, 2, 2, 32) + Bytes{255, 0, 0, 1, 30, 20, 10, 2, 0, 0, 255, 3, 0, 255, 0, 4},
         {255, 0, 0, 3, 0, 255, 0, 4, 0, 0, 255, 1, 10, 20, 30, 2}, true},
        // 5 bits per channel, low byte first; the top bit is dropped.
        {"true colour 16", tgaHeader(2, 2, 2, 16) + Bytes{0x1F, 0x00, 0x21, 0x84, 0x00, 0x7C, 0xE0, 0x03},
         {248, 0, 0, 0, 248, 0, 0, 0, 248, 8, 8, 8}, false},
        {"colour-mapped", tgaHeader(1, 2, 2, 8, 4, 24) + PICTURE_MAP_BGR + PICTURE_INDICES_BOTTOM_UP, PICTURE_RGB,
         false},
        {"grey 8", tgaHeader(3, 2, 2, 8) + Bytes{200, 255, 0, 100}, {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255},
         false},
        {"grey with alpha 16", tgaHeader(3, 2, 2, 16) + Bytes{200, 1, 255, 2, 0, 3, 100, 4},
         {0, 0, 0, 3, 100, 100, 100, 4, 200, 200, 200, 1, 255, 255, 255, 2}, true},
        {"identification field and a colour map skipped",
         tgaHeader(2, 2, 2, 24, 2, 24, 3) + Bytes{'a', 'b', 'c'} + Bytes(6, 99) + PICTURE_BGR_BOTTOM_UP,
         PICTURE_RGB, false},
        {"run-length colour-mapped", tgaHeader(9, 2, 2, 8, 4, 24) + PICTURE_MAP_BGR + Bytes{0x03, 2, 3, 0, 1},
         PICTURE_RGB, false},
        {"run-length true colour", tgaHeader(10, 2, 2, 24) + Bytes{0x81, 255, 0, 0, 0x01, 0, 0, 255, 0, 255, 0},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255}, false},
        {"run-length grey", tgaHeader(11, 2, 2, 8) + Bytes{0x83, 42}, Bytes(12, 42), false},
        {"colour-mapped top row first",
         withDescriptor(tgaHeader(1, 2, 2, 8, 4, 24), TGA_TOP_ROW_FIRST) + PICTURE_MAP_BGR + Bytes{0, 1, 2, 3},
         PICTURE_RGB, false},
        {"run-length colour-mapped right to left",
         withDescriptor(tgaHeader(9, 2, 2, 8, 4, 24), TGA_RIGHT_TO_LEFT) + PICTURE_MAP_BGR + Bytes{0x03, 3, 2, 1, 0},
         PICTURE_RGB, false},
        {"grey with alpha 16 top row first, right to left",
         withDescriptor(tgaHeader(3, 2, 2, 16), TGA_TOP_ROW_FIRST | TGA_RIGHT_TO_LEFT) +
             Bytes{100, 4, 0, 3, 255, 2, 200, 1},
         {0, 0, 0, 3, 100, 100, 100, 4, 200, 200, 200, 1, 255, 255, 255, 2}, true},
        {"true colour 16 top row first",
         withDescriptor(tgaHeader(2, 2, 2, 16), TGA_TOP_ROW_FIRST) +
             Bytes{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x21, 0x84},
         {248, 0, 0, 0, 248, 0, 0, 0, 248, 8, 8, 8}, false},
    };
}

// A 4 x 3 picture of red, green, blue and alpha, top row first, whose every
// pixel differs in every channel: a flip or a mirror shows.
const int ORDER_WIDTH = 4;
const int ORDER_HEIGHT = 3;
const Bytes ORDER_PICTURE_RGBA = {
    10, 250, 60, 255,  30, 230, 90, 240,   50, 210, 120, 225,  70, 190, 150, 210,
    90, 170, 180, 195, 110, 150, 210, 180, 130, 130, 240, 165, 150, 110, 15, 150,
    170, 90, 45, 135,  190, 70, 75, 120,   210, 50, 105, 105,  230, 30, 135, 90,
};

// Keeps the first three bytes of each four-byte pixel.
Bytes withoutAlpha(const Bytes& rgba) {
    Bytes rgb;
    for (size_t at = 0; at < rgba.size(); at += 4) {
        rgb.insert(rgb.end(), rgba.begin() + long(at), rgba.begin() + long(at) + 3);
    }
    return rgb;
}

// How a TGA stores its rows, and the image descriptor that says so.
struct TgaRowOrder {
    const char* name;
    bool topRowFirst;
    bool rightToLeft;

    // Combines the two descriptor bits this order needs.
    unsigned descriptor() const {
        return (topRowFirst ? TGA_TOP_ROW_FIRST : 0u) | (rightToLeft ? TGA_RIGHT_TO_LEFT : 0u);
    }
};

// All four combinations of the two descriptor bits.
const TgaRowOrder TGA_ROW_ORDERS[] = {
    {"bottom row first", false, false},
    {"top row first", true, false},
    {"bottom row first, right to left", false, true},
    {"top row first, right to left", true, true},
};

// The stored pixels as run-length packets: the first pixel as a run of one,
// the others in raw packets of five, which cross row ends.
Bytes inRunLengthPackets(const Bytes& stored, size_t pixelSize) {
    // For 12 pixels this gives a run of one (0x80), then raw packets of 5, 5 and 1 pixels with
    // headers 4, 4 and 0; with rows of 4 pixels the packets of five cross row ends.
    Bytes packets = Bytes{0x80} + Bytes(stored.begin(), stored.begin() + long(pixelSize));
    const size_t packetSize = 5 * pixelSize;
    for (size_t at = pixelSize; at < stored.size(); at += packetSize) {
        const size_t size = std::min(packetSize, stored.size() - at);
        packets.push_back(static_cast<unsigned char>(size / pixelSize - 1));
        packets.insert(packets.end(), stored.begin() + long(at), stored.begin() + long(at + size));
    }
    return packets;
}

// The picture (RGB or RGBA, top row first) as a 24- or 32-bit TGA storing
// its pixels in that order, plain or run-length.
Bytes trueColourTga(const Bytes& picture, int width, int height, bool alpha, const TgaRowOrder& order,
                    bool runLength) {
    const size_t pixelSize = alpha ? 4 : 3;
    Bytes stored;
    for (int row = 0; row < height; row++) {
        // row counts stored rows, and y is the picture row stored there: the last row first unless
        // topRowFirst.
        const int y = order.topRowFirst ? row : height - 1 - row;
        for (int column = 0; column < width; column++) {
            const int x = order.rightToLeft ? width - 1 - column : column;
            const unsigned char* pixel = &picture[(size_t(y) * size_t(width) + size_t(x)) * pixelSize];
            // Stores the colour as blue, green, red, then the alpha byte when pixelSize is 4.
            stored = stored + Bytes{pixel[2], pixel[1], pixel[0]} + Bytes(pixel + 3, pixel + pixelSize);
        }
    }
    const Bytes header = tgaHeader(runLength ? 10 : 2, width, height, alpha ? 32 : 24);
    // The low four descriptor bits give the alpha bits per pixel, so 32-bit files declare 8.
    const unsigned alphaBits = alpha ? 8 : 0;
    // The header is built with descriptor 0 and then given the order bits and alpha bits.
    return withDescriptor(header, static_cast<unsigned char>(order.descriptor() | alphaBits)) +
           (runLength ? inRunLengthPackets(stored, pixelSize) : stored);
}

// The picture as an 8-bit RGB or RGBA PNG, written with libpng.
void writeOrderPng(const std::string& path, bool alpha) {
    // The RGB version is the RGBA picture with alpha dropped, so both versions share their
    // colours.
    const Bytes picture = alpha ? ORDER_PICTURE_RGBA : withoutAlpha(ORDER_PICTURE_RGBA);
    writePng(path, {"order", ORDER_WIDTH, ORDER_HEIGHT, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, 8, picture,
                    {}, {}, PNG_INTERLACE_NONE, picture, alpha});
}

// Picks the decoder by the file name alone: anything that is not a PNG by name goes to decodeTga.
DecodedImage decodeFile(const std::string& path) {
    const Bytes bytes = fileBytes(path);
    return ImageLoader::getIsPngFile(path.c_str()) ? ImageLoader::decodePng(bytes.data(), bytes.size(), path.c_str())
                                                   : ImageLoader::decodeTga(bytes.data(), bytes.size(), path.c_str());
}

// The full message decodeTga gives for a broken TGA, built from its name and the detail.
std::string tgaError(const std::string& path, const std::string& detail) {
    return "loadTga : cannot load tga file '" + path + "': " + detail;
}

} // namespace

// --- File kinds ---------------------------------------------------------------

TEST(ImageLoaderTest, FileKindsFollowTheExactExtensionSpellings) {
    struct Case {
        const char* path;
        bool jpeg;
        bool png;
        bool tga;
    };
    // What the cases fix: ".png" or ".PNG" but not ".Png"; ".tga" in any case, even as a whole
    // name; ".jpg" and ".jpeg" all lower or all upper; a bare ".png" or ".jpg" is not a picture,
    // and the extension must end the path.
    const Case cases[] = {
        {"a.png", false, true, false},   {"a.PNG", false, true, false},   {".png", false, false, false},
        {"a.Png", false, false, false},  {"x.tGa", false, false, true},   {".tga", false, false, true},
        {"ga", false, false, false},     {"a.jpg", true, false, false},   {"a.jpeg", true, false, false},
        {"a.JPG", true, false, false},   {"a.JPEG", true, false, false},  {"a.Jpg", false, false, false},
        {".jpg", false, false, false},   {"dir.png/a", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageLoader::getIsJpegFile(c.path), c.jpeg) << c.path;
        EXPECT_EQ(ImageLoader::getIsPngFile(c.path), c.png) << c.path;
        EXPECT_EQ(ImageLoader::getIsTgaFile(c.path), c.tga) << c.path;
    }
}

// --- PNG ----------------------------------------------------------------------

TEST(ImageLoaderTest, EveryPngKindBecomesEightBitRgbOrRgbaTopRowFirst) {
    testfiles::TempDir dir;
    for (const PngFixture& fixture : pngFixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = dir.file("a.png");
        writePng(path, fixture);
        int width = 0;
        int height = 0;
        // isAlpha starts opposite to the expected value, so the test fails unless the loader sets
        // it.
        bool isAlpha = !fixture.expectedAlpha;
        // loadImage returns an array the caller frees with delete[], which unique_ptr<unsigned
        // char[]> does.
        std::unique_ptr<unsigned char[]> pixels(ImageLoader::loadImage(path.c_str(), width, height, isAlpha, false));
        EXPECT_EQ(width, fixture.width);
        EXPECT_EQ(height, fixture.height);
        EXPECT_EQ(isAlpha, fixture.expectedAlpha);
        const size_t size = size_t(width) * size_t(height) * (isAlpha ? 4 : 3);
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size), fixture.expected);
    }
}

// A grey or RGB picture's transparent colour gives alpha 0 where it matches
// and 255 elsewhere; 16-bit pictures compare all 16 bits, then keep the high byte.
TEST(ImageLoaderTest, ColourKeyOfGreyAndRgbPicturesBecomesAlpha) {
    struct Case {
        PngFixture png;
        png_color_16 key; // index, red, green, blue, grey
    };
    const Bytes none;
    // Worked cases: grey4 stores 5, 10, 0, 5, widened by 17 to 85, 170, 0, 85, with alpha 0 where
    // the sample is 5; in rgb16 the first pixel matches 0xFF01, 2, 3 in all 16 bits and gets alpha
    // 0, while the second differs only in blue's low byte and stays 255.
    const Case cases[] = {
        {{"grey8", 2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}, {}, none, PNG_INTERLACE_NONE,
          {0, 0, 0, 255, 100, 100, 100, 0, 200, 200, 200, 255, 255, 255, 255, 255}, true},
         {0, 0, 0, 0, 100}},
        {{"grey1", 2, 2, PNG_COLOR_TYPE_GRAY, 1, {0x80, 0x40}, {}, none, PNG_INTERLACE_NONE,
          {255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0}, true},
         {0, 0, 0, 0, 1}},
        {{"grey4", 2, 2, PNG_COLOR_TYPE_GRAY, 4, {0x5A, 0x05}, {}, none, PNG_INTERLACE_NONE,
          {85, 85, 85, 0, 170, 170, 170, 255, 0, 0, 0, 255, 85, 85, 85, 0}, true},
         {0, 0, 0, 0, 5}},
        {{"grey8 interlaced", 2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}, {}, none, PNG_INTERLACE_ADAM7,
          {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 0}, true},
         {0, 0, 0, 0, 255}},
        {{"rgb8", 2, 2, PNG_COLOR_TYPE_RGB, 8, PICTURE_RGB, {}, none, PNG_INTERLACE_NONE,
          {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 10, 20, 30, 255}, true},
         {0, 0, 255, 0, 0}},
        {{"rgb8 key matching nothing", 2, 2, PNG_COLOR_TYPE_RGB, 8, PICTURE_RGB, {}, none, PNG_INTERLACE_NONE,
          {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}, true},
         {0, 10, 20, 31, 0}},
        // The second pixel has the key's high bytes but not its low bytes.
        {{"rgb16", 2, 2, PNG_COLOR_TYPE_RGB, 16,
          {255, 1, 0, 2, 0, 3, 255, 1, 0, 2, 0, 4, 0, 0, 0, 0, 255, 0, 10, 1, 20, 2, 30, 3}, {}, none,
          PNG_INTERLACE_NONE, {255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}, true},
         {0, 0xFF01, 0x0002, 0x0003, 0}},
    };
    testfiles::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png.name);
        const std::string path = dir.file("key.png");
        writePng(path, c.png, &c.key);
        int width = 0;
        int height = 0;
        bool isAlpha = false;
        std::unique_ptr<unsigned char[]> pixels(ImageLoader::loadImage(path.c_str(), width, height, isAlpha, false));
        // Every keyed picture must come out with four channels, even when the key matches no
        // pixel.
        ASSERT_TRUE(isAlpha);
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4), c.png.expected);
    }
}

TEST(ImageLoaderDeathTest, BrokenPngsAreFatalAndNameTheFile) {
    InFreshFolder folder;
    // A 16 x 16 noisy picture has enough compressed data that cutting at half its size lands
    // inside the pixel data, while 20 bytes cut inside the header chunks.
    writePng("good.png", noisyPng(16, 16));
    const std::string good = testfiles::readFile("good.png");
    testfiles::writeFile("not.png", "GIF89a, not a png at all");
    testfiles::writeFile("cut-header.png", good.substr(0, 20));
    testfiles::writeFile("cut-pixels.png", good.substr(0, good.size() / 2));
    // One pixel wider than MAX_IMAGE_SIDE, so the size is refused while the header is read.
    writePng("wide.png", noisyPng(ImageLoader::MAX_IMAGE_SIDE + 1, 1));
    testfiles::writeFile("bit-depth.png", oddpictures::pngWithInvalidBitDepth());
    testfiles::writeFile("oversized-text.png", oddpictures::pngWithOversizedTextChunk());

    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"not.png", "[read_png_file] File is not recognized as a PNG file 'not.png'"},
        {"cut-header.png", "[read_png_file] Error during init_io 'cut-header.png': unexpected end of file"},
        {"cut-pixels.png", "[read_png_file] Error during read_image 'cut-pixels.png': unexpected end of file"},
        {"wide.png", "[read_png_file] Error during init_io 'wide.png': 8193 x 1 pixels; a picture may be at most "
                     "8192 pixels on a side"},
        {"bit-depth.png", "[read_png_file] Error during init_io 'bit-depth.png': Invalid bit depth in IHDR"},
        {"oversized-text.png", "[read_png_file] Error during init_io 'oversized-text.png': tEXt: chunk data is too "
                               "large"},
    };
    for (const Case& c : cases) {
        int width = 0;
        int height = 0;
        bool isAlpha = false;
        // The report must name the file and the reading step, and must not carry any text
        // containing "libpng".
        EXPECT_EXIT(ImageLoader::loadImage(c.path, width, height, isAlpha, false), ExitedWithCode(1),
                    testing::AllOf(testing::ContainsRegex(testfiles::fatalReportPattern(LOADER, nullptr, c.message)),
                                   testing::Not(HasSubstr("libpng"))));
    }
}

// --- JPEG ---------------------------------------------------------------------

TEST(ImageLoaderTest, JpegsComeOutAsRgbBottomRowFirst) {
    testfiles::TempDir dir;
    const Bytes red = {255, 0, 0};
    const Bytes blue = {0, 0, 255};
    const std::string colourPath = dir.file("colour.jpg");
    writeJpeg(colourPath, 3, red, blue);
    const std::string greyPath = dir.file("grey.JPEG");
    // The upper-case ".JPEG" name checks the extension rule on a real load.
    writeJpeg(greyPath, 1, {200}, {50});

    int width = 0;
    int height = 0;
    bool isAlpha = true;
    // colour's own fields receive the size and alpha flag, so expectColourNear can read them.
    DecodedImage colour;
    colour.pixels.reset(ImageLoader::loadImage(colourPath.c_str(), colour.width, colour.height, colour.isAlpha,
                                               false));
    EXPECT_EQ(colour.width, 32);
    EXPECT_EQ(colour.height, 32);
    EXPECT_FALSE(colour.isAlpha);
    // Row 0 is blue, the bottom half of the written picture, so the loader gives a JPEG's bottom
    // row first.
    expectColourNear(colour, 3, 0, blue);
    // Rows 10 and 21 lie far from the blended middle rows, so they must hold the pure colours.
    expectColourNear(colour, 28, 10, blue);
    expectColourNear(colour, 3, 21, red);
    expectColourNear(colour, 28, 31, red);

    DecodedImage grey;
    grey.pixels.reset(ImageLoader::loadImage(greyPath.c_str(), width, height, isAlpha, false));
    grey.width = width;
    grey.height = height;
    EXPECT_FALSE(isAlpha);
    // The grey picture comes out as three equal channels, with its bottom value (50) in row 0.
    expectColourNear(grey, 0, 0, {50, 50, 50});
    expectColourNear(grey, 31, 31, {200, 200, 200});
}

TEST(ImageLoaderDeathTest, BrokenJpegsAreFatalAndNameTheFile) {
    InFreshFolder folder;
    writeJpeg("good.jpg", 3, {255, 0, 0}, {0, 0, 255});
    const std::string good = testfiles::readFile("good.jpg");
    testfiles::writeFile("cut-header.jpg", good.substr(0, 100));
    // Dropping the last 10 bytes cuts the data near the end, after the header has been read.
    testfiles::writeFile("cut-pixels.jpg", good.substr(0, good.size() - 10));
    testfiles::writeFile("not.jpg", "not a jpeg");
    testfiles::writeFile("empty.jpg", "");

    for (const char* path : {"cut-header.jpg", "cut-pixels.jpg", "not.jpg", "empty.jpg"}) {
        int width = 0;
        int height = 0;
        bool isAlpha = false;
        EXPECT_EXIT(ImageLoader::loadImage(path, width, height, isAlpha, false), ExitedWithCode(1),
                    testing::AllOf(testing::StartsWith("ERROR : The program aborted unexpectedly."),
                                   HasSubstr("Message: loadJpeg : cannot load jpeg file '" + std::string(path) +
                                             "': ")));
    }
}

// --- TGA ----------------------------------------------------------------------

TEST(ImageLoaderTest, EveryTgaKindBecomesRgbOrRgbaTopRowFirst) {
    testfiles::TempDir dir;
    for (const TgaFixture& fixture : tgaFixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = dir.file("a.tga");
        testfiles::writeFile(path, asString(fixture.file));
        int width = 0;
        int height = 0;
        bool isAlpha = !fixture.expectedAlpha;
        std::unique_ptr<unsigned char[]> pixels(ImageLoader::loadImage(path.c_str(), width, height, isAlpha, false));
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(isAlpha, fixture.expectedAlpha);
        // The fixtures are 2 x 2, so four pixels of 3 or 4 bytes are compared.
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size_t(4 * (isAlpha ? 4 : 3))), fixture.expected);
    }
}

TEST(ImageLoaderTest, RunLengthPacketsAcrossRowEndsDecodeLikeThePlainFile) {
    // 4 x 2, file rows bottom-up: C C A A | A A A B. The run of five A crosses the row end.
    const Bytes a = {10, 20, 30};
    const Bytes b = {40, 50, 60};
    const Bytes c = {70, 80, 90};
    const Bytes plain = tgaHeader(2, 4, 2, 24) + c + c + a + a + a + a + a + b;
    // 0x81 is a run of two C, 0x84 a run of five A, and 0x00 one raw B: 2 + 5 + 1 = 8 pixels, the
    // run of A filling the first row's end and the second row's start.
    const Bytes packed = tgaHeader(10, 4, 2, 24) + Bytes{0x81} + c + Bytes{0x84} + a + Bytes{0x00} + b;

    const DecodedImage fromPlain = ImageLoader::decodeTga(plain.data(), plain.size(), "plain.tga");
    const DecodedImage fromPacked = ImageLoader::decodeTga(packed.data(), packed.size(), "packed.tga");
    EXPECT_EQ(pixelsOf(fromPacked), pixelsOf(fromPlain));
    // Top row first: A A A B, then C C A A, in red-green-blue order.
    const Bytes rgbA = {30, 20, 10};
    const Bytes rgbB = {60, 50, 40};
    const Bytes rgbC = {90, 80, 70};
    // The stored bytes are read as blue-green-red, so {10, 20, 30} comes out as 30, 20, 10.
    EXPECT_EQ(pixelsOf(fromPacked), rgbA + rgbA + rgbA + rgbB + rgbC + rgbC + rgbA + rgbA);
}

// The same picture as a PNG and as TGAs storing their rows in each order the
// image descriptor can give, 24 and 32 bits, plain and run-length: every one
// loads to the PNG's pixels, top row first.
TEST(ImageLoaderTest, TgaRowsInEveryStoredOrderLoadLikeThePngOfThePicture) {
    testfiles::TempDir dir;
    for (const bool alpha : {false, true}) {
        const std::string pngPath = dir.file("order.png");
        writeOrderPng(pngPath, alpha);
        const DecodedImage fromPng = decodeFile(pngPath);
        const Bytes picture = alpha ? ORDER_PICTURE_RGBA : withoutAlpha(ORDER_PICTURE_RGBA);
        // Checking the PNG first makes it a known reference for every TGA below.
        ASSERT_EQ(pixelsOf(fromPng), picture);
        for (const TgaRowOrder& order : TGA_ROW_ORDERS) {
            for (const bool runLength : {false, true}) {
                SCOPED_TRACE(std::string(alpha ? "32 bits, " : "24 bits, ") + (runLength ? "run-length, " : "plain, ") +
                             order.name);
                // 2 alpha settings x 4 row orders x 2 encodings give 16 TGAs of the same picture.
                const Bytes tga = trueColourTga(picture, ORDER_WIDTH, ORDER_HEIGHT, alpha, order, runLength);
                const DecodedImage fromTga = ImageLoader::decodeTga(tga.data(), tga.size(), "order.tga");
                EXPECT_EQ(fromTga.width, ORDER_WIDTH);
                EXPECT_EQ(fromTga.height, ORDER_HEIGHT);
                EXPECT_EQ(fromTga.isAlpha, alpha);
                EXPECT_EQ(pixelsOf(fromTga), pixelsOf(fromPng));
            }
        }
    }
}

// ImageMagick's TGAs of the picture, stored top row first (its -orient
// TopLeft), colour-mapped or true colour, plain or run-length, load like the PNG.
TEST(ImageLoaderTest, TopRowFirstTgasOfImageMagickLoadLikeThePng) {
    InFreshFolder folder;
    writeOrderPng("rgb.png", false);
    writeOrderPng("rgba.png", true);
    struct Case {
        const char* png;
        const char* options;
    };
    const Case cases[] = {
        {"rgb.png", "-type Palette"},
        {"rgb.png", "-type TrueColor -compress RLE"},
        {"rgba.png", "-type TrueColorAlpha"},
        {"rgba.png", "-type TrueColorAlpha -compress RLE"},
    };
    for (const Case& c : cases) {
        // Needs ImageMagick's convert on the PATH; made.tga is rewritten for each case.
        const std::string command = std::string("convert ") + c.png + " -orient TopLeft " + c.options + " made.tga";
        SCOPED_TRACE(command);
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Confirms ImageMagick really stored the file top row first, so the case covers that
        // order.
        ASSERT_EQ(fileBytes("made.tga")[17] & TGA_TOP_ROW_FIRST, TGA_TOP_ROW_FIRST);
        EXPECT_EQ(pixelsOf(decodeFile("made.tga")), pixelsOf(decodeFile(c.png)));
    }
}

TEST(ImageLoaderDeathTest, BrokenTgasAreFatalWithoutReadingOutsideTheFile) {
    const Bytes map = PICTURE_MAP_BGR;
    struct Case {
        const char* name;
        Bytes file;
        std::string detail;
    };
    // The counts behind some details: a map of 300 three-byte entries needs 900 bytes but only 12
    // follow; index 4 is past a map of 4 entries; 0x84 asks for 5 pixels of a 4-pixel image; 0x03
    // announces 4 raw pixels but only 3 bytes follow; 0x81, 7 gives only 2 of the 4 pixels.
    const Case cases[] = {
        {"no image", tgaHeader(0, 2, 2, 24) + PICTURE_BGR_BOTTOM_UP, "image type 0: the file holds no image"},
        {"unknown type", tgaHeader(5, 2, 2, 24) + PICTURE_BGR_BOTTOM_UP, "image type 5: unknown"},
        {"cut header", Bytes(10, 0), "header: file is truncated"},
        {"cut identification", tgaHeader(2, 2, 2, 24, 0, 0, 40) + PICTURE_BGR_BOTTOM_UP,
         "identification field: file is truncated"},
        {"cut pixels", tgaHeader(2, 2, 2, 24) + Bytes(11, 0), "pixels: file is truncated"},
        {"cut colour map", tgaHeader(1, 2, 2, 8, 300, 24) + map, "colour map: file is truncated"},
        {"index past the map", tgaHeader(1, 2, 2, 8, 4, 24) + map + Bytes{0, 1, 4, 2}, "colour map: index out of range"},
        {"run past the image", tgaHeader(10, 2, 2, 24) + Bytes{0x84, 1, 2, 3}, "run-length packet: runs past the end of the image"},
        {"raw packet past the image", tgaHeader(11, 2, 2, 8) + Bytes{0x04, 1, 2, 3, 4, 5}, "run-length packet: runs past the end of the image"},
        {"cut run-length data", tgaHeader(10, 2, 2, 24) + Bytes{0x03, 1, 2, 3}, "run-length packet: file is truncated"},
        {"missing packets", tgaHeader(11, 2, 2, 8) + Bytes{0x81, 7}, "run-length packet: file is truncated"},
        {"8-bit true colour", tgaHeader(2, 2, 2, 8) + Bytes(4, 0), "pixel format: not supported"},
        {"16-bit map entries", tgaHeader(1, 2, 2, 8, 4, 16) + Bytes(8, 0) + Bytes(4, 0), "pixel format: not supported"},
        {"colour-mapped without a map", tgaHeader(1, 2, 2, 8) + Bytes(4, 0), "pixel format: not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // decodeTga works on the bytes in memory, so no file is needed in the child process.
        EXPECT_EXIT(ImageLoader::decodeTga(c.file.data(), c.file.size(), "broken.tga"), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern(LOADER, nullptr,
                                                                         tgaError("broken.tga", c.detail).c_str())));
    }
}

TEST(ImageLoaderDeathTest, TgaSizesOutsideTextureLimitsAreFatal) {
    const int tooWide = ImageLoader::MAX_IMAGE_SIDE + 1;
    const Bytes noWidth = tgaHeader(2, 0, 2, 24);
    // A one-row grey file with a full row of pixels, so only its width can be refused.
    const Bytes wide = tgaHeader(3, tooWide, 1, 8) + Bytes(size_t(tooWide), 0);
    EXPECT_EXIT(ImageLoader::decodeTga(noWidth.data(), noWidth.size(), "a.tga"), ExitedWithCode(1),
                HasSubstr("Message: loadTga : unsupported image size 'a.tga': 0 x 2 pixels; a picture has at least "
                          "one pixel on a side\n"));
    EXPECT_EXIT(ImageLoader::decodeTga(wide.data(), wide.size(), "a.tga"), ExitedWithCode(1),
                HasSubstr("Message: loadTga : unsupported image size 'a.tga': " + std::to_string(tooWide) +
                          " x 1 pixels; a picture may be at most 8192 pixels on a side\n"));
}

TEST(ImageLoaderDeathTest, UnknownTgaTypeIsAlsoReportedOnItsOwnLine) {
    // Type 7 gives a line of its own on top of the fatal report.
    const Bytes file = tgaHeader(7, 2, 2, 24) + PICTURE_BGR_BOTTOM_UP;
    EXPECT_EXIT(ImageLoader::decodeTga(file.data(), file.size(), "t.tga"), ExitedWithCode(1),
                HasSubstr("error: unknown TGA image type 7!\n"));
}

// --- Refusals in plain words ----------------------------------------------------

// The reason alone, once, in the library's words or the limit's: neither the
// file name nor the reader's step; and nothing printed by the libraries
// (a TGA of unknown type keeps its own line for the fatal report only).
TEST(ImageLoaderTest, UnreadablePicturesGiveTheirReasonAndNothingIsPrinted) {
    InFreshFolder folder;
    writeJpeg("good.jpg", 3, {255, 0, 0}, {0, 0, 255});
    const std::string jpeg = testfiles::readFile("good.jpg");
    std::string tallJpeg = jpeg;
    // frame + 5 skips the marker, the segment length and the sample precision of the frame header,
    // landing on its two-byte row count.
    const size_t frame = tallJpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    tallJpeg.replace(frame + 5, 2, "\x20\x01");  // 8193 rows
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The reasons come without the file name or the reading step; the JPEG of 32 x 8193 is refused
    // by its header alone.
    const Case cases[] = {
        {"wide.png", oddpictures::png(8193, 8, "abc"), "8193 x 8 pixels; a picture may be at most 8192 pixels on a side"},
        {"tall.jpg", tallJpeg, "32 x 8193 pixels; a picture may be at most 8192 pixels on a side"},
        {"wide.tga", asString(tgaHeader(2, 9000, 1, 24)), "9000 x 1 pixels; a picture may be at most 8192 pixels on a side"},
        {"oversized-text.png", oddpictures::pngWithOversizedTextChunk(), "tEXt: chunk data is too large"},
        {"bit-depth.png", oddpictures::pngWithInvalidBitDepth(), "Invalid bit depth in IHDR"},
        {"cut.png", oddpictures::png(16, 16, "abc").substr(0, 60), "unexpected end of file"},
        {"text.png", "a page of text", "not a PNG file"},
        {"cut.jpg", jpeg.substr(0, jpeg.size() - 10), "Premature end of JPEG file"},
        {"unknown.tga", asString(tgaHeader(7, 2, 2, 24) + PICTURE_BGR_BOTTOM_UP), "image type 7: unknown"},
        {"picture.gif", "GIF89a", "its name ends in none of .png, .jpg, .jpeg and .tga"},
        {"missing.png", "-", "the file cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "-" marks the case that writes no file.
        if (c.bytes != "-") {
            testfiles::writeFile(c.name, c.bytes);
        }
        int width = 0;
        int height = 0;
        bool isAlpha = false;
        std::string problem;
        // Captures standard error for the call, so the test can check that the libraries print
        // nothing.
        StderrCapture errors;
        // loadImageIfReadable returns null and fills problem where loadImage would end the
        // program.
        EXPECT_EQ(ImageLoader::loadImageIfReadable(c.name, width, height, isAlpha, false, problem), nullptr);
        EXPECT_EQ(problem, c.reason);
        EXPECT_EQ(errors.take(), "");
    }
}

// Damage that the libraries only warn about, in parts the picture does
// without (every ancillary PNG chunk, a stray byte between JPEG segments):
// the picture loads whole and nothing is printed.
TEST(ImageLoaderTest, PicturesTheLibrariesOnlyWarnAboutLoadWithoutALine) {
    InFreshFolder folder;
    testfiles::writeFile("ancillary.png", oddpictures::pngWithDamagedAncillaryChunks("\xC8\x64\x32"));
    writeJpeg("good.jpg", 3, {255, 0, 0}, {0, 0, 255});
    testfiles::writeFile("stray-byte.jpg", oddpictures::jpegWithExtraneousByte(testfiles::readFile("good.jpg")));
    // Makes sure the stray byte changed the file, so the pixel comparison below means something.
    ASSERT_NE(testfiles::readFile("stray-byte.jpg"), testfiles::readFile("good.jpg"));

    StderrCapture errors;
    DecodedImage png;
    png.pixels.reset(ImageLoader::loadImage("ancillary.png", png.width, png.height, png.isAlpha, false));
    Bytes colour;
    // The expected picture: 4 x 4 pixels of one RGB colour.
    for (int pixel = 0; pixel < 4 * 4; pixel++) {
        colour = colour + Bytes{200, 100, 50};
    }
    EXPECT_EQ(pixelsOf(png), colour);
    DecodedImage good;
    good.pixels.reset(ImageLoader::loadImage("good.jpg", good.width, good.height, good.isAlpha, false));
    DecodedImage strayByte;
    strayByte.pixels.reset(
        ImageLoader::loadImage("stray-byte.jpg", strayByte.width, strayByte.height, strayByte.isAlpha, false));
    // With the stray byte, the picture must decode to the same pixels as the untouched JPEG.
    EXPECT_EQ(pixelsOf(strayByte), pixelsOf(good));
    EXPECT_EQ(errors.take(), "");
}

// --- Loading: sources, names, progress lines ------------------------------------

TEST(ImageLoaderTest, VerboseLoadingWritesItsProgressLineAndQuietLoadingNothing) {
    testfiles::TempDir dir;
    const std::string path = dir.file("a.png");
    writePng(path, pngFixtures()[0]);
    int width = 0;
    int height = 0;
    bool isAlpha = false;

    StdoutCapture verbose;
    // The buffer is freed with delete[] at once; only the printed line is checked.
    delete[] ImageLoader::loadImage(path.c_str(), width, height, isAlpha, true);
    // The verbose line gives the path, the kind in parentheses, then the size and the alpha flag
    // as 0 or 1.
    EXPECT_EQ(verbose.take(),
              "Loading image '" + path + "' ...(png)... done (width=2 height=2 isAlpha=0)\n");

    StdoutCapture quiet;
    delete[] ImageLoader::loadImage(path.c_str(), width, height, isAlpha, false);
    EXPECT_EQ(quiet.take(), "");
}

TEST(ImageLoaderDeathTest, MissingFilesAndUnknownKindsAreFatal) {
    InFreshFolder folder;
    // "a.Png" is not a PNG by the kind rule, so it is refused like the ".bmp".
    writePng("a.Png", pngFixtures()[0]);
    testfiles::writeFile("a.bmp", "BM");
    int width = 0;
    int height = 0;
    bool isAlpha = false;

    // A missing file is fatal, named in the report.
    EXPECT_EXIT(ImageLoader::loadImage("missing.png", width, height, isAlpha, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(LOADER, nullptr,
                                                                     "loadImage: can't open 'missing.png'")));
    for (const std::string path : {"a.Png", "a.bmp"}) {
        EXPECT_EXIT(ImageLoader::loadImage(path.c_str(), width, height, isAlpha, false), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern(
                        LOADER, nullptr, ("loadImage : File format not recognised" + path).c_str())));
    }
}

TEST(ImageLoaderDeathTest, WithADataPackImagesComeOnlyFromThePack) {
    InFreshFolder folder;
    // Fixture 0 is the 2 x 2 24-bit TGA of the reference picture.
    testfiles::writeFile("packed.tga", asString(tgaFixtures()[0].file));
    testfiles::writeFile("disk.tga", asString(tgaFixtures()[0].file));
    DataPack::saveFilesInDataPack({"packed.tga"}, "data.pack", false);
    // The packed copy is removed from disk, so a successful load below can only come from the
    // pack.
    std::remove("packed.tga");

    DataPack pack("data.pack", false);
    DataPack::defaultDataPack = &pack;
    int width = 0;
    int height = 0;
    bool isAlpha = false;
    StdoutCapture stdoutCapture;
    // With the pack set, the progress line says "from data pack".
    std::unique_ptr<unsigned char[]> pixels(ImageLoader::loadImage("packed.tga", width, height, isAlpha, true));
    EXPECT_EQ(stdoutCapture.take(),
              "Loading image 'packed.tga' from data pack ...(tga)... done (width=2 height=2 isAlpha=0)\n");
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 12), PICTURE_RGB);

    // disk.tga exists on disk, yet with the pack set it is looked for in the pack only and is
    // fatal.
    EXPECT_EXIT(ImageLoader::loadImage("disk.tga", width, height, isAlpha, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(LOADER, nullptr,
                                                                     "loadImage: can't find disk.tga in data pack")));
    DataPack::defaultDataPack = nullptr;
}

// An engine picture beside the test program, removed at the end.
class PictureBesideTheProgram {
public:
    // folder is the program's images_engine folder, and name is the picture's path relative to the
    // program folder; the process id keeps concurrent runs from sharing the file.
    explicit PictureBesideTheProgram(const Bytes& bytes)
        : folder(FileManager::getProgramFolder() + "images_engine"),
          name("images_engine/loader_test_" + std::to_string(getpid()) + ".tga") {
        // mkdir fails when the folder already exists, so madeFolder records whether this object
        // must remove it.
        madeFolder = mkdir(folder.c_str(), 0755) == 0;
        testfiles::writeFile(FileManager::getProgramFolder() + name, asString(bytes));
    }
    // Removes the picture, and the folder only when this object created it.
    ~PictureBesideTheProgram() {
        std::remove((FileManager::getProgramFolder() + name).c_str());
        if (madeFolder) {
            rmdir(folder.c_str());
        }
    }
    // Copying is deleted so that only one object removes the picture.
    PictureBesideTheProgram(const PictureBesideTheProgram&) = delete;
    PictureBesideTheProgram& operator=(const PictureBesideTheProgram&) = delete;

    const std::string folder;
    const std::string name;

private:
    bool madeFolder = false;
};

// An engine picture that the world does not hold comes from beside the
// program, with or without a data pack; the world's own copy, on disk or in
// the pack, wins. Every way of reading a picture follows that lookup.
TEST(ImageLoaderTest, EnginePictureMissingFromTheWorldIsReadBesideTheProgram) {
    InFreshFolder world;
    // Beside the program lies fixture 0 (the RGB reference), so its pixels tell a load from there
    // apart from the world's grey copy.
    const PictureBesideTheProgram beside(tgaFixtures()[0].file);
    const Bytes worldFile = tgaFixtures()[4].file; // grey
    const Bytes worldPixels = tgaFixtures()[4].expected;
    const std::string packedName = "images_engine/packed.tga";
    // The world needs its own images_engine folder to hold the packed picture and, in one case, a
    // copy under the picture's name.
    ASSERT_EQ(mkdir("images_engine", 0700), 0);
    testfiles::writeFile(packedName, asString(worldFile));
    DataPack::saveFilesInDataPack({packedName}, "data.pack", false);
    // The packed picture is removed from disk, so it can only be read from the pack later.
    std::remove(packedName.c_str());

    struct Case {
        const char* source;
        bool withPack;
        bool worldCopy;
        Bytes pixels;
    };
    const std::string besidePath = FileManager::getProgramFolder() + beside.name;
    // The pack holds only packed.tga, so in the third case the picture is missing from it and must
    // still come from beside the program.
    const Case cases[] = {
        {"beside the program", false, false, PICTURE_RGB},
        {"the world's copy", false, true, worldPixels},
        {"beside the program, the pack lacking it", true, false, PICTURE_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Writes the world's copy under the same relative name, which must win over the one beside
        // the program.
        if (c.worldCopy) {
            testfiles::writeFile(beside.name, asString(worldFile));
        }
        // A new pack object for each case, which goes out of scope after defaultDataPack is reset
        // at the end of the case.
        DataPack pack("data.pack", false);
        DataPack::defaultDataPack = c.withPack ? &pack : nullptr;
        int width = 0;
        int height = 0;
        bool isAlpha = false;
        StdoutCapture progress;
        std::unique_ptr<unsigned char[]> pixels(ImageLoader::loadImage(beside.name.c_str(), width, height, isAlpha, true));
        const std::string expectedPath = c.worldCopy ? beside.name : besidePath;
        // rfind with position 0 returns 0 only when the line starts with the text, so this checks
        // which path was loaded.
        EXPECT_EQ(progress.take().rfind("Loading image '" + expectedPath + "' ...", 0), 0u);
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 12), c.pixels);
        EXPECT_TRUE(ImageLoader::imageFileExists(beside.name.c_str()));
        std::string problem;
        // readImageSize and imageFileExists must resolve the name the same way as loadImage.
        EXPECT_TRUE(ImageLoader::readImageSize(beside.name.c_str(), width, height, problem)) << problem;
        DataPack::defaultDataPack = nullptr;
        // Removes the world's copy, if any, so that the next case starts without it.
        std::remove(beside.name.c_str());
    }

    DataPack pack("data.pack", false);
    DataPack::defaultDataPack = &pack;
    int width = 0;
    int height = 0;
    bool isAlpha = false;
    // A name the pack holds comes from the pack, not from beside the program.
    std::unique_ptr<unsigned char[]> packed(ImageLoader::loadImage(packedName.c_str(), width, height, isAlpha, false));
    EXPECT_EQ(Bytes(packed.get(), packed.get() + 12), worldPixels);
    // A name found in neither the world nor beside the program does not exist, with the pack set
    // or not.
    EXPECT_FALSE(ImageLoader::imageFileExists("images_engine/nowhere.tga"));
    DataPack::defaultDataPack = nullptr;
    EXPECT_FALSE(ImageLoader::imageFileExists("images_engine/nowhere.tga"));
    // Only "images_engine/" paths are looked for beside the program, so the same picture under
    // "other/" is not found.
    EXPECT_FALSE(ImageLoader::imageFileExists(("other/" + FileManager::getBasenameFromFilePath(beside.name)).c_str()));
}

// --- Writers ------------------------------------------------------------------

TEST(ImageLoaderTest, TgaWriterStoresInvertedAlphaAndLeavesTheCallersBufferAlone) {
    testfiles::TempDir dir;
    const std::string path = dir.file("out.tga");
    // Three pixels of four bytes with alpha 0, 255 and 16.
    Bytes pixels = {1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9, 16};
    const Bytes original = pixels;

    StdoutCapture stdoutCapture;
    // Writes a picture 3 pixels wide and 1 high from the four-byte pixels.
    tga_saveSurface(path.c_str(), 3, 1, pixels.data());
    EXPECT_EQ(stdoutCapture.take(), "Saving targa file: " + path + "\n");

    // The writer inverts alpha in its own output only; the caller's bytes stay as they were.
    EXPECT_EQ(pixels, original);
    // Header: type 2 at byte 2, width 3 and height 1 low byte first, 32 bits per pixel, descriptor
    // 0.
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 32, 0};
    // Each alpha is stored as 255 minus the value: 0 becomes 255, 255 becomes 0, and 16 becomes
    // 239.
    EXPECT_EQ(fileBytes(path), (header + Bytes{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 239}));
}

// The writer's file says its rows are stored bottom row first, left to right
// (image descriptor 0), so the reader gives the caller's last row first, each
// pixel's first and third bytes swapped and its fourth inverted.
TEST(ImageLoaderTest, TgaWriterFileReadsBackWithTheCallersFirstRowAtTheBottom) {
    testfiles::TempDir dir;
    const std::string path = dir.file("out.tga");
    Bytes pixels = {1, 2, 3, 0, 4, 5, 6, 255,      // first row
                    7, 8, 9, 16, 10, 11, 12, 100};  // second row
    StdoutCapture quiet;
    tga_saveSurface(path.c_str(), 2, 2, pixels.data());

    const DecodedImage image = decodeFile(path);
    EXPECT_TRUE(image.isAlpha);
    // Trace: the second row comes first, 7, 8, 9, 16 reads as 9, 8, 7 with alpha 255 - 16 = 239,
    // and 10, 11, 12, 100 as 12, 11, 10, 155.
    EXPECT_EQ(pixelsOf(image), (Bytes{9, 8, 7, 239, 12, 11, 10, 155, 3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(ImageLoaderDeathTest, TgaWriterThatCannotOpenItsFileEndsTheProgram) {
    Bytes pixels(4, 0);
    EXPECT_EXIT(tga_saveSurface("/nonexistent-folder/out.tga", 1, 1, pixels.data()), ExitedWithCode(1),
                HasSubstr("Failed writing targa file: /nonexistent-folder/out.tga\n"));
}

TEST(ImageLoaderTest, JpegWriterWritesTheLastDecodedPictureTheRightWayUp) {
    testfiles::TempDir dir;
    const std::string source = dir.file("source.jpg");
    writeJpeg(source, 3, {255, 0, 0}, {0, 0, 255});
    int width = 0;
    int height = 0;
    bool isAlpha = false;
    // The decode is needed only because write_JPEG_file writes the last decoded JPEG; the returned
    // buffer is freed at once.
    delete[] ImageLoader::loadImage(source.c_str(), width, height, isAlpha, false);

    std::string target = dir.file("copy.jpg");
    // write_JPEG_file takes a non-const char*, which &target[0] provides.
    write_JPEG_file(&target[0], 95);

    DecodedImage copy;
    copy.pixels.reset(ImageLoader::loadImage(target.c_str(), copy.width, copy.height, copy.isAlpha, false));
    ASSERT_EQ(copy.width, 32);
    ASSERT_EQ(copy.height, 32);
    // The copy keeps the decoded layout: blue near row 0 and red near row 31, as in the first
    // load.
    expectColourNear(copy, 5, 2, {0, 0, 255});
    expectColourNear(copy, 5, 29, {255, 0, 0});
}

TEST(ImageLoaderDeathTest, JpegWriterWithNothingDecodedWritesNoFile) {
    InFreshFolder folder;
    char target[] = "never.jpg";
    // Inside the child, exit code 0 shows that no file was created and 2 that one was; the error
    // line goes to standard error.
    EXPECT_EXIT(
        {
            write_JPEG_file(target, 90);
            std::exit(std::fopen(target, "rb") == nullptr ? 0 : 2);
        },
        ExitedWithCode(0), HasSubstr("ERROR : write_JPEG_file: no JPEG image was read before writing never.jpg\n"));
}

// --- Header probe --------------------------------------------------------------

// The size comes from the header of each kind, without decoding and without
// a fatal report: sizes past the texture limit are given as they are, and
// whatever cannot be read is a reason, not the end of the program.
TEST(ImageLoaderTest, HeaderProbeGivesTheSizeOrTheReason) {
    InFreshFolder folder;
    // KORVEL_SOURCE_DIR is supplied at build time and points at the source tree holding the fuzz
    // corpus.
    const std::string corpus = std::string(KORVEL_SOURCE_DIR) + "/fuzz/corpus/";
    std::string png = testfiles::readFile(corpus + "PngFuzz/rgba8.png");
    std::string huge = png;
    // Bytes 16 to 23 of a PNG are the IHDR width and height, big-endian: here 10000 and 20000,
    // past the limit but still reported.
    huge.replace(16, 8, std::string("\x00\x00\x27\x10\x00\x00\x4E\x20", 8));
    const std::string jpeg = testfiles::readFile(corpus + "JpegFuzz/progressive.jpg");
    const std::string tga = testfiles::readFile(corpus + "TgaFuzz/rgb24.tga");
    std::string wideTga = tga;
    // Header bytes 12 and 13 are the TGA width, low byte first, so 0xFF, 0xFF gives 65535.
    wideTga[12] = '\xFF';
    wideTga[13] = '\xFF';
    struct Case {
        const char* name;
        std::string bytes; // "-": no file
        int width;         // 0: refused
        int height;
        const char* problem;
    };
    // Sizes past 8192 are still reported; 23 bytes cut the PNG before the end of its height, 17
    // bytes cut the TGA's 18-byte header, a zero size counts as damage, and a PNG named ".gif" is
    // refused by its name.
    const Case cases[] = {
        {"a.png", png, 4, 2, ""},
        {"huge.png", huge, 10000, 20000, ""},
        {"b.jpg", jpeg, 8, 8, ""},
        {"c.tga", tga, 4, 4, ""},
        {"wide.tga", wideTga, 65535, 4, ""},
        {"missing.png", "-", 0, 0, "the file cannot be read"},
        {"text.png", "not a picture", 0, 0, "its header is damaged"},
        {"cut.png", png.substr(0, 23), 0, 0, "its header is damaged"},
        {"empty.jpg", "", 0, 0, "its header is damaged"},
        {"no-frame.jpg", jpeg.substr(0, 20), 0, 0, "its header is damaged"},
        {"cut.tga", tga.substr(0, 17), 0, 0, "its header is damaged"},
        {"zero.png", png.substr(0, 16) + std::string(8, '\0'), 0, 0, "its header is damaged"},
        {"picture.gif", png, 0, 0, "not a PNG, JPEG or TGA file"},
    };
    for (const Case& c : cases) {
        if (c.bytes != "-") {
            testfiles::writeFile(c.name, c.bytes);
        }
        // Starting at -1 shows whether the probe sets the size.
        int width = -1;
        int height = -1;
        std::string problem;
        // The probe must succeed exactly in the cases with a width above zero.
        EXPECT_EQ(ImageLoader::readImageSize(c.name, width, height, problem), c.width > 0) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
        if (c.width > 0) {
            EXPECT_EQ(width, c.width) << c.name;
            EXPECT_EQ(height, c.height) << c.name;
        }
    }

    // With a data pack the header comes from the pack only.
    testfiles::writeFile("packed.png", png);
    // The pack holds only packed.png; a.png stays on disk only.
    DataPack::saveFilesInDataPack({"packed.png"}, "data.pack", false);
    DataPack pack("data.pack", false);
    DataPack::defaultDataPack = &pack;
    int width = 0;
    int height = 0;
    std::string problem;
    EXPECT_TRUE(ImageLoader::readImageSize("packed.png", width, height, problem));
    // 4 * 10 + 2 = 42, the 4 x 2 size of the corpus PNG.
    EXPECT_EQ(width * 10 + height, 42);
    // a.png is on disk but not in the pack, so with the pack set it cannot be read.
    EXPECT_FALSE(ImageLoader::readImageSize("a.png", width, height, problem));
    EXPECT_EQ(problem, "the file cannot be read");
    DataPack::defaultDataPack = nullptr;
}
