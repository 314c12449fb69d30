/*
 * Checks the engine's PNG assets against what drawing code expects: 8-bit true-colour format,
 * power-of-two sizes, the font strip's glyph layout, opaque pixels over menu click areas, and
 * exact colours of plain textures. readPicture loads each file through libpng's simplified API. It
 * records the file's stored format before converting to RGBA. Picture answers per-pixel alpha and
 * empty-column queries over that buffer. glyphRuns splits the font strip into runs of inked
 * columns, and the font test checks their count and spacing.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

namespace {

// One engine picture read with libpng's simplified reader, as RGBA.
struct Picture {
    // Stays false when the file cannot be opened or decoded; the tests assert it before reading
    // pixels.
    bool read = false;
    bool trueColour8Bit = false; // 8-bit RGB or RGBA, neither palette, grey nor 16-bit
    bool hasAlpha = false;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // Pixels are packed four bytes each, row after row, so the alpha of (x, y) is byte (y * width
    // + x) * 4 + 3. The size_t cast keeps the product out of int arithmetic.
    unsigned char alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
    // True only when every row of column x has zero alpha; a picture of height 0 counts as empty.
    bool columnEmpty(int x) const {
        for (int y = 0; y < height; y++) {
            if (alpha(x, y) != 0) {
                return false;
            }
        }
        return true;
    }
};

Picture readPicture(const std::string& relativePath) {
    Picture picture;
    const std::string path = std::string(KORVEL_SOURCE_DIR) + "/" + relativePath;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return picture;
    }
    // The format is read here, before it is replaced with RGBA below, because only now does it
    // describe the file as stored.
    const png_uint_32 fileFormat = image.format;
    // True colour means the colour flag is set with neither the colour-map flag nor the linear
    // (16-bit) flag; a grey image lacks the colour flag.
    picture.trueColour8Bit = (fileFormat & PNG_FORMAT_FLAG_COLOR) && !(fileFormat & PNG_FORMAT_FLAG_COLORMAP) &&
                             !(fileFormat & PNG_FORMAT_FLAG_LINEAR);
    picture.hasAlpha = (fileFormat & PNG_FORMAT_FLAG_ALPHA) != 0;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Asking for RGBA makes libpng convert any stored format. PNG_IMAGE_SIZE sizes the buffer from
    // this format, so the format must be set before the resize.
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which matches the indexing in alpha().
    picture.read = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return picture;
}

bool isPowerOfTwo(int n) {
    // n & (n - 1) clears the lowest set bit, leaving zero only for a single bit: 64 & 63 is 0, but
    // 48 & 47 is 32. The n >= 2 check rejects 0 and 1.
    return n >= 2 && (n & (n - 1)) == 0;
}

// A run of columns holding some alpha, as the font scanner sees a glyph.
struct GlyphRun {
    int first;
    int end; // first empty column after the run
};

// Alternately skips empty columns and takes inked ones, so each run is [first, end). Columns
// empty, inked, inked, empty give one run {1, 3}; trailing empty columns add none.
std::vector<GlyphRun> glyphRuns(const Picture& strip) {
    std::vector<GlyphRun> runs;
    int x = 0;
    while (x < strip.width) {
        while (x < strip.width && strip.columnEmpty(x)) {
            x++;
        }
        if (x == strip.width) {
            break;
        }
        const int first = x;
        while (x < strip.width && !strip.columnEmpty(x)) {
            x++;
        }
        runs.push_back({first, x});
    }
    return runs;
}

} // namespace

TEST(EngineImagesTest, EveryPictureIsAnEightBitTrueColourPngOfPowerOfTwoSizes) {
    struct Case {
        const char* path;
        bool alpha;
        int width;
        int height;
    };
    const Case cases[] = {
        {"images_engine/default_font.png", true, 1024, 16},
        {"images_engine/loading.png", true, 256, 64},
        {"images_engine/main_menu.png", true, 512, 512},
        {"images_engine/options_menu.png", true, 512, 512},
        {"images_engine/menu_mouse.png", true, 32, 32},
        {"images_engine/editor_box.png", true, 512, 512},
        {"images_engine/default_texture.png", false, 64, 64},
        {"images_engine/black_semi_transparent.png", true, 16, 16},
        {"whiteTexture.png", true, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Picture picture = readPicture(c.path);
        ASSERT_TRUE(picture.read);
        EXPECT_TRUE(picture.trueColour8Bit);
        EXPECT_EQ(picture.hasAlpha, c.alpha);
        EXPECT_TRUE(isPowerOfTwo(picture.width));
        EXPECT_TRUE(isPowerOfTwo(picture.height));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
}

TEST(EngineImagesTest, FontStripHoldsNinetyFourSeparateGlyphsAfterAnEmptyFirstColumn) {
    const Picture strip = readPicture("images_engine/default_font.png");
    ASSERT_TRUE(strip.read);
    ASSERT_TRUE(strip.hasAlpha);
    // An empty column 0, together with the first >= 1 check below, keeps the column drawn before
    // each glyph inside the strip.
    EXPECT_TRUE(strip.columnEmpty(0));

    const std::vector<GlyphRun> runs = glyphRuns(strip);
    // There is one run per printable character from '!' onward; the trace labels each run by
    // adding its index to '!'.
    ASSERT_EQ(runs.size(), 94u);
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(static_cast<char>('!' + i));
        // A glyph is drawn from one column before its run to three past it (four
        // in bold): those columns must be empty so no neighbour shows through.
        const int nextFirst = i + 1 < runs.size() ? runs[i + 1].first : strip.width;
        EXPECT_GE(runs[i].first, 1);
        // The gap from this run's end to the next run's first column must hold the four columns
        // drawn past a bold glyph. For the last glyph, the strip's width stands in for the next
        // run.
        EXPECT_GE(nextFirst - runs[i].end, 4);
        EXPECT_LT(runs[i].end + 3, strip.width);
    }
}

TEST(EngineImagesTest, MenuButtonsCoverTheRectanglesWhereClicksAreTested) {
    // The centre and the inner corners of each click rectangle are on a drawn
    // button; points between buttons are clear.
    struct Rectangle {
        const char* path;
        int x0, y0, x1, y1;
    };
    const Rectangle buttons[] = {
        {"images_engine/main_menu.png", 51, 151, 149, 214},  // resume
        {"images_engine/main_menu.png", 51, 251, 149, 314},  // options
        {"images_engine/main_menu.png", 51, 351, 149, 414},  // quit
        {"images_engine/options_menu.png", 201, 11, 269, 49}, // back
        {"images_engine/options_menu.png", 51, 101, 149, 149},
        {"images_engine/options_menu.png", 351, 101, 449, 149},
        {"images_engine/options_menu.png", 151, 151, 249, 199},
        {"images_engine/options_menu.png", 351, 151, 449, 199},
        {"images_engine/options_menu.png", 251, 251, 349, 299},
        {"images_engine/options_menu.png", 351, 251, 449, 299},
        {"images_engine/options_menu.png", 251, 450, 349, 499},
        {"images_engine/options_menu.png", 351, 450, 449, 499},
    };
    for (const Rectangle& b : buttons) {
        SCOPED_TRACE(std::string(b.path) + " " + std::to_string(b.x0) + "," + std::to_string(b.y0));
        const Picture picture = readPicture(b.path);
        ASSERT_TRUE(picture.read);
        // The centre and two corners 6 pixels in must have alpha above 200. The clear points below
        // must have alpha of exactly 0.
        const int inset = 6;
        EXPECT_GT(picture.alpha((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), 200);
        EXPECT_GT(picture.alpha(b.x0 + inset, b.y0 + inset), 200);
        EXPECT_GT(picture.alpha(b.x1 - inset, b.y1 - inset), 200);
    }

    struct Point {
        const char* path;
        int x, y;
    };
    const Point clear[] = {
        {"images_engine/main_menu.png", 100, 232},    // between resume and options
        {"images_engine/main_menu.png", 300, 120},    // where the credits are written
        {"images_engine/options_menu.png", 300, 225}, // between the modes and the options
        {"images_engine/options_menu.png", 150, 125}, // between two mode buttons
    };
    for (const Point& p : clear) {
        SCOPED_TRACE(std::string(p.path) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(readPicture(p.path).alpha(p.x, p.y), 0);
    }
}

TEST(EngineImagesTest, PlainTexturesHaveTheirExactColour) {
    struct Case {
        const char* path;
        unsigned char red, green, blue, alpha;
    };
    const Case cases[] = {
        {"images_engine/black_semi_transparent.png", 0, 0, 0, 128},
        {"whiteTexture.png", 255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Picture picture = readPicture(c.path);
        ASSERT_TRUE(picture.read);
        const std::vector<unsigned char> pixel = {c.red, c.green, c.blue, c.alpha};
        // Compares each four-byte pixel as a whole. ASSERT stops at the first mismatch, so a wrong
        // file reports one pixel.
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            ASSERT_EQ(std::vector<unsigned char>(picture.rgba.begin() + i, picture.rgba.begin() + i + 4), pixel)
                << "pixel " << i / 4;
        }
    }
}
