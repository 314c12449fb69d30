#ifndef KORVEL_TESTS_GLHARNESS_H
#define KORVEL_TESTS_GLHARNESS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "Font.h"
#include "TestFiles.h"

namespace glharness {

struct Rgb {
    int red;
    int green;
    int blue;
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour);

// True when an X display is there to open windows on.
bool hasDisplay();

// The folder that keeps the screenshots of the GL tests (created on demand).
std::string screenshotFolder();

// Writes rows of rowBytes bytes, top row first, as a PNG file of that bit
// depth and libpng colour type; false when it cannot.
bool writePngOfFormat(const std::string& path, int width, int height, int bitDepth, int colourType,
                      const unsigned char* rows, size_t rowBytes);

// Writes 8-bit RGB rows, top row first, as a PNG file; false when it cannot.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgbRows);

// Writes a PNG file of one colour; false when it cannot.
bool writeFlatPng(const std::string& path, int width, int height, const Rgb& colour);

// Copies the engine's default font strip into images_engine/ of the working
// folder, where Font's default constructor looks for it.
void copyDefaultFontIntoWorkFolder();

// The engine's default font, read from the repository.
std::unique_ptr<Font> loadDefaultFont();

// An orthographic projection of the box, an identity model view, lighting and
// fog off, drawing in white and the colour buffer cleared to black.
void useFlatOrthoView(double left, double right, double bottom, double top, double zNear, double zFar);

} // namespace glharness

// Base fixture of every test that needs a window. Derive a fixture of your
// own from it (class SpriteTest : public GlTest {};) and use TEST_F.
//
// SetUp skips the test when there is no display, moves into a fresh working
// folder (removed afterwards) and opens the engine's 800x600 window through
// the device manager; TearDown deletes the device manager and goes back.
// ctest runs each test case in a process of its own, so each test gets its
// own window. Pixel helpers read the back buffer with y down, so read what
// you drew before the next pumpFrame() swaps it away.
class GlTest : public testing::Test {
public:
    static constexpr int WINDOW_WIDTH = 800;
    static constexpr int WINDOW_HEIGHT = 600;
    // Title of the window, for tools that look windows up by name.
    static const char* const WINDOW_TITLE;

protected:
    void SetUp() override;
    void TearDown() override;

    // One frame pump of the engine: swap, pending window events, pacing.
    void pumpFrame();

    glharness::Rgb readPixel(int x, int y) const;
    testing::AssertionResult pixelNear(int x, int y, const glharness::Rgb& expected, int tolerance = 6) const;
    void expectPixelNear(int x, int y, const glharness::Rgb& expected, int tolerance = 6) const;

    // Saves the back buffer as <screenshot folder>/<name>.png and returns the path.
    std::string saveScreenshot(const std::string& name) const;

    // The fresh working folder of this test.
    const testfiles::TempDir& workDir() const { return workFolder->folder(); }

private:
    std::unique_ptr<testfiles::WorkFolder> workFolder;
};

// A window test with the engine's default font loaded, released before the window.
class GlTestWithDefaultFont : public GlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Font> font;
};

#endif
