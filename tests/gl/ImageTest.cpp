/*
 * Checks Image and ImageLoader against a live GL context. It covers the lines printed while
 * loading, stretching of loaded sizes to powers of two, pixel lookup by column and row, keying a
 * colour into alpha, dropping bytes and textures, building images off the main thread, and the
 * fatal report when keying follows dropped bytes. Test pictures are written as PNG files in the
 * working folder, and StdoutCapture collects the console output so whole lines can be compared.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <GL/gl.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "Image.h"
#include "ImageLoader.h"
#include "OutputCapture.h"

using testing::ExitedWithCode;

namespace {

typedef std::vector<unsigned char> Bytes;
// The RGBA bytes that getPixel returns.
typedef BasicVector<4u, unsigned char> Colour;

// Top row: red, green; bottom row: blue, dark.
const Bytes PICTURE_RGB = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};

// A deleted or never-created name reads as false.
bool isTexture(int id) {
    return glIsTexture(GLuint(id)) == GL_TRUE;
}

} // namespace

class ImageTest : public GlTest {};

TEST_F(ImageTest, LoadingAlwaysWritesItsLineAndTheLoadersLinesOnlyWhenVerbose) {
    ASSERT_TRUE(glharness::writePng("a.png", 2, 2, PICTURE_RGB.data()));
    struct Case {
        bool verbose;
        std::string output;
    };
    const Case cases[] = {
        {false, "Loading image 'a.png' ... done.\n"},
        {true, "Loading image 'a.png' ... Loading image 'a.png' ...(png)... done (width=2 height=2 isAlpha=0)\n"
               "done.\n"},
    };
    for (const Case& c : cases) {
        StdoutCapture stdoutCapture;
        std::unique_ptr<Image> image(new Image(deviceManager, "a.png", c.verbose));
        EXPECT_EQ(stdoutCapture.take(), c.output);
        EXPECT_EQ(image->getName(), "a.png");
        EXPECT_TRUE(isTexture(image->getTextureId()));
    }
}

TEST_F(ImageTest, LoadedImagesAreStretchedToPowersOfTwoOfAtLeastTwo) {
    struct Case {
        int width;
        int height;
        int expectedWidth;
        int expectedHeight;
    };
    // Each side becomes the smallest power of two not below it, with a minimum of 2. For example,
    // 100 x 60 becomes 128 x 64, and 3 x 5 becomes 4 x 8.
    const Case cases[] = {{100, 60, 128, 64}, {1, 1, 2, 2}, {3, 5, 4, 8}, {64, 64, 64, 64}};
    const Bytes colour = {40, 90, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // A single-colour picture keeps every pixel the same colour after stretching, whatever
        // filtering is used.
        ASSERT_TRUE(glharness::writeFlatPng("flat.png", c.width, c.height, {colour[0], colour[1], colour[2]}));
        int width = 0;
        int height = 0;
        bool isAlpha = true;
        StdoutCapture stdoutCapture;
        std::unique_ptr<unsigned char[]> pixels(ImageLoader::loadImage("flat.png", width, height, isAlpha, true));
        const std::string output = stdoutCapture.take();
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        EXPECT_FALSE(isAlpha);
        const bool stretched = c.width != c.expectedWidth || c.height != c.expectedHeight;
        // The stretch marker appears exactly when either side changed.
        EXPECT_EQ(output.find(" (image was streched) ") != std::string::npos, stretched) << output;
        EXPECT_THAT(output, testing::EndsWith("... done (width=" + std::to_string(c.expectedWidth) +
                                              " height=" + std::to_string(c.expectedHeight) + " isAlpha=0)\n"));
        // Builds one RGB triple per pixel of the stretched size, since the picture has no alpha.
        const Bytes expected = [&] {
            Bytes all;
            for (int i = 0; i < width * height; i++) {
                all.insert(all.end(), colour.begin(), colour.end());
            }
            return all;
        }();
        EXPECT_EQ(Bytes(pixels.get(), pixels.get() + expected.size()), expected);
    }
}

TEST_F(ImageTest, PixelsAreReadByColumnAndRowWithOpaqueAlphaForRgb) {
    ASSERT_TRUE(glharness::writePng("a.png", 2, 2, PICTURE_RGB.data()));
    Image image(deviceManager, "a.png", false);
    EXPECT_FALSE(image.getIsAlpha());
    EXPECT_EQ(image.getPixel(Int2(0, 0)), Colour(255, 0, 0, 255));
    // x picks the column and y the row from the top, so (1, 0) is the green top-right pixel. RGB
    // pictures read back with alpha 255.
    EXPECT_EQ(image.getPixel(Int2(1, 0)), Colour(0, 255, 0, 255));
    EXPECT_EQ(image.getPixel(Int2(0, 1)), Colour(0, 0, 255, 255));
    EXPECT_EQ(image.getPixel(Int2(1, 1)), Colour(10, 20, 30, 255));
    std::ostringstream text;
    text << image;
    // The stream output gives only the size.
    EXPECT_EQ(text.str(), "Image (width=2;height=2)");
}

TEST_F(ImageTest, TransparentColourClearsOnlyPixelsWithinToleranceInEveryChannel) {
    // Four pixels: the colour itself, +5 in red, +6 in red, -5 in all channels.
    const Bytes rows = {100, 150, 200, 105, 150, 200, 106, 150, 200, 95, 145, 195};
    ASSERT_TRUE(glharness::writePng("key.png", 4, 1, rows.data()));
    struct Case {
        int tolerance;
        std::vector<int> alphas;
    };
    // A channel within the tolerance inclusive counts as a match, and every channel must match. At
    // 5, the +6 red pixel stays opaque while the -5 pixel clears.
    const Case cases[] = {{0, {0, 255, 255, 255}}, {5, {0, 0, 255, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        Image image(deviceManager, "key.png", false);
        const int oldTexture = image.getTextureId();
        image.setTransparentColor(100, 150, 200, c.tolerance, false);
        ASSERT_TRUE(image.getIsAlpha());
        for (int x = 0; x < 4; x++) {
            const Colour pixel = image.getPixel(Int2(x, 0));
            EXPECT_EQ(pixel[3], c.alphas[size_t(x)]) << "pixel " << x;
            // Keying changes only alpha; the red bytes are read back unchanged.
            EXPECT_EQ(pixel[0], rows[size_t(x) * 3]) << "pixel " << x;
        }
        EXPECT_TRUE(isTexture(image.getTextureId()));
        // Keying either moves the image to a new texture or deletes the old name.
        EXPECT_TRUE(image.getTextureId() != oldTexture || !isTexture(oldTexture));
    }
}

TEST_F(ImageTest, TransparentColourReplacesTheAlphaOfAnRgbaImage) {
    // A blank 2 x 1 image with alpha, filled by hand with an existing alpha of 77.
    Image image(2, 1, true);
    unsigned char* bytes = image.getData();
    const Bytes pixels = {1, 2, 3, 77, 9, 9, 9, 77};
    std::copy(pixels.begin(), pixels.end(), bytes);
    StdoutCapture stdoutCapture;
    image.setTransparentColor(1, 2, 3, 0, true);
    EXPECT_EQ(stdoutCapture.take(),
              "Setting transparent color (1 2 3) with tolerance 0 ... done.\n");
    EXPECT_EQ(image.getPixel(Int2(0, 0)), Colour(1, 2, 3, 0));
    // The old alpha is overwritten: a match becomes 0 and any other pixel becomes 255.
    EXPECT_EQ(image.getPixel(Int2(1, 0)), Colour(9, 9, 9, 255));
}

TEST_F(ImageTest, DroppedBytesKeepTheTextureUntilTheImageGoes) {
    ASSERT_TRUE(glharness::writePng("a.png", 2, 2, PICTURE_RGB.data()));
    Image* image = new Image(deviceManager, "a.png", false);
    const int texture = image->getTextureId();
    // Dropping the bytes leaves the texture in place; only deleting the image frees it, and that
    // also prints a line.
    image->freeUselessMemory();
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_TRUE(isTexture(texture));
    StdoutCapture stdoutCapture;
    delete image;
    EXPECT_EQ(stdoutCapture.take(), "Freeing image 'a.png'\n");
    EXPECT_FALSE(isTexture(texture));
}

TEST_F(ImageTest, FreedTextureIsNotDeletedAgainWhenItsNameWasReused) {
    std::unique_ptr<Image> first(new Image(2, 2, false));
    // Once the first texture is freed, GL may hand the same name to the second image. Destroying
    // the first image must then leave that texture alone.
    first->freeTexture();
    std::unique_ptr<Image> second(new Image(2, 2, false));
    const int secondTexture = second->getTextureId();
    first.reset();
    EXPECT_TRUE(isTexture(secondTexture));
}

TEST_F(ImageTest, BlankImageHasZeroBytesAndATexture) {
    Image image(4, 2, true);
    EXPECT_EQ(image.getName(), "");
    EXPECT_TRUE(isTexture(image.getTextureId()));
    // A blank 4 x 2 image with alpha holds 4 × 2 × 4 = 32 bytes, all zero.
    EXPECT_EQ(Bytes(image.getData(), image.getData() + 32), Bytes(32, 0));
}

TEST_F(ImageTest, ImageWithoutTextureIsMadeAndDeletedOffTheMainThread) {
    Bytes seen;
    int texture = -1;
    // The worker thread has no current GL context, so both making and deleting this image must
    // work without one.
    std::thread worker([&] {
        Image* bumpMap = Image::newImageWithoutTexture(4, 4, false, 128);
        seen.assign(bumpMap->getData(), bumpMap->getData() + 48);
        texture = bumpMap->getTextureId();
        delete bumpMap;
    });
    worker.join();
    // A 4 x 4 RGB image holds 48 bytes, each set to the given 128. A texture id of 0 shows no
    // texture was made.
    EXPECT_EQ(seen, Bytes(48, 128));
    EXPECT_EQ(texture, 0);
}

TEST_F(ImageTest, TransparentColourAfterDroppingTheBytesIsFatal) {
    Image image(2, 2, false);
    image.freeUselessMemory();
    // With the bytes gone, keying fails the data != NULL check and prints the extra hint about
    // freeUselessMemory.
    EXPECT_EXIT(image.setTransparentColor(0, 0, 0, 0, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/Image", "data != NULL",
                    "Image::setTransparentColor: data == NULL\n"
                    "(Do you have called freeUselessMemory before calling this function?)")));
}
