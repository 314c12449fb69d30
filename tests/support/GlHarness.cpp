/*
 * Support code for the windowed tests: libpng file writers, display detection, default font
 * loading and a flat orthographic view, plus the GlTest fixture. The fixture makes the working
 * folder before the device manager opens the window, and tears them down in the reverse order. Its
 * pixel helpers read OpenGL's back buffer, whose rows run bottom-up, and flip them into the y-down
 * coordinates tests use.
 */
#include "GlHarness.h"

#include <GL/freeglut.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "DeviceManager.h"
#include "Font.h"

namespace glharness {

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

bool hasDisplay() {
    // An unset DISPLAY and an empty one both count as no display.
    const char* const display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

std::string screenshotFolder() {
    const std::string folder = KORVEL_SCREENSHOT_DIR;
    std::error_code ignored;
    // Errors are ignored here; if the folder cannot be made, the path is still returned and
    // writePng later returns false for it.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool writePngOfFormat(const std::string& path, int width, int height, int bitDepth, int colourType,
                      const unsigned char* rows, size_t rowBytes) {
    FILE* const file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // When png is null, info stays null, so setjmp is never reached with a null struct.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // libpng jumps back to this setjmp on a write error; that makes it return nonzero, so written
    // stays false and the cleanup below still runs.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < height; row++) {
            // Rows are stepped by rowBytes, not by width, so callers may pass padded rows.
            png_write_row(png, rows + static_cast<size_t>(row) * rowBytes);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

bool writePng(const std::string& path, int width, int height, const unsigned char* rgbRows) {
    return writePngOfFormat(path, width, height, 8, PNG_COLOR_TYPE_RGB, rgbRows, static_cast<size_t>(width) * 3);
}

bool writeFlatPng(const std::string& path, int width, int height, const Rgb& colour) {
    // The buffer holds RGB triples in pixel order: a 2 x 1 red picture is 255,0,0,255,0,0.
    std::vector<unsigned char> rows;
    rows.reserve(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; i++) {
        rows.push_back(static_cast<unsigned char>(colour.red));
        rows.push_back(static_cast<unsigned char>(colour.green));
        rows.push_back(static_cast<unsigned char>(colour.blue));
    }
    return writePng(path, width, height, rows.data());
}

void copyDefaultFontIntoWorkFolder() {
    // The folder must exist before copy_file. With default options, copy_file throws
    // std::filesystem_error when the target file already exists.
    std::filesystem::create_directory("images_engine");
    std::filesystem::copy_file(std::string(KORVEL_SOURCE_DIR) + "/" + Font::DEFAULT_FONT_PATH, Font::DEFAULT_FONT_PATH);
}

std::unique_ptr<Font> loadDefaultFont() {
    const std::string path = std::string(KORVEL_SOURCE_DIR) + "/" + Font::DEFAULT_FONT_PATH;
    return std::make_unique<Font>(deviceManager, path.c_str(), Font::DEFAULT_SPACE_WIDTH, false);
}

void useFlatOrthoView(double left, double right, double bottom, double top, double zNear, double zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Lighting and fog are off so that drawn pixels keep exactly the colour set by glColor.
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glColor3f(1.f, 1.f, 1.f);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace glharness

using glharness::Rgb;

const char* const GlTest::WINDOW_TITLE = "korvel gl test";

namespace {

std::vector<unsigned char> readBackBuffer(int width, int height) {
    std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 3);
    // An alignment of 1 keeps rows tightly packed at width * 3 bytes. A width of 801 gives 2403
    // bytes per row, not 2404 padded to 4, which the row arithmetic in saveScreenshot relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    return bottomUp;
}

int windowHeight() {
    return glutGet(GLUT_WINDOW_HEIGHT);
}

} // namespace

void GlTest::SetUp() {
    if (!glharness::hasDisplay()) {
        // GTEST_SKIP returns from SetUp, so no folder or window is made. TearDown copes with this
        // by checking deviceManager for null.
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    }
    workFolder = std::make_unique<testfiles::WorkFolder>();
    DeviceManager::newInstance("korvel_gl_tests", WINDOW_TITLE, WINDOW_WIDTH, WINDOW_HEIGHT, false);
}

void GlTest::TearDown() {
    if (deviceManager != NULL) {
        // The window closes before the working folder is removed.
        DeviceManager::deleteInstance();
    }
    workFolder.reset();
}

void GlTest::pumpFrame() {
    deviceManager->loopEvent();
}

Rgb GlTest::readPixel(int x, int y) const {
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // The y flip turns a top-left origin into GL's bottom-left one: in a 600-high window, y = 0
    // reads GL row 599.
    glReadPixels(x, windowHeight() - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return Rgb{rgb[0], rgb[1], rgb[2]};
}

testing::AssertionResult GlTest::pixelNear(int x, int y, const Rgb& expected, int tolerance) const {
    const Rgb actual = readPixel(x, y);
    // Each channel is checked on its own and the bounds are inclusive: expected 90 with tolerance
    // 6 accepts 84 to 96.
    const bool near = std::abs(actual.red - expected.red) <= tolerance &&
                      std::abs(actual.green - expected.green) <= tolerance &&
                      std::abs(actual.blue - expected.blue) <= tolerance;
    if (near) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual << ", expected "
                                       << expected << " within " << tolerance;
}

void GlTest::expectPixelNear(int x, int y, const Rgb& expected, int tolerance) const {
    EXPECT_TRUE(pixelNear(x, y, expected, tolerance));
}

std::string GlTest::saveScreenshot(const std::string& name) const {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = windowHeight();
    const std::vector<unsigned char> bottomUp = readBackBuffer(width, height);
    std::vector<unsigned char> topDown(bottomUp.size());
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int row = 0; row < height; row++) {
        // Row 0 of the file takes the last row read back, turning GL's bottom-up order into PNG's
        // top-down one.
        std::copy_n(bottomUp.data() + (height - 1 - row) * rowBytes, rowBytes, topDown.data() + row * rowBytes);
    }
    const std::string path = glharness::screenshotFolder() + "/" + name + ".png";
    // EXPECT rather than ASSERT, so a failed write marks the test failed but the path is still
    // returned.
    EXPECT_TRUE(glharness::writePng(path, width, height, topDown.data())) << "cannot write " << path;
    return path;
}

void GlTestWithDefaultFont::SetUp() {
    GlTest::SetUp();
    // The font is loaded only when the window was opened, since a skipped test has no GL context.
    if (!IsSkipped()) {
        font = glharness::loadDefaultFont();
    }
}

void GlTestWithDefaultFont::TearDown() {
    // The font goes first, while the window and its context still exist.
    font.reset();
    GlTest::TearDown();
}
