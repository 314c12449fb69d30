#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>

#include "GlHarness.h"

using glharness::Rgb;

class GlHarnessTest : public GlTest {};

TEST_F(GlHarnessTest, ProbesTheBackBufferWithYDownAndKeepsAScreenshot) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, WINDOW_HEIGHT - 10, 20, 10);  // GL counts rows from the bottom
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    expectPixelNear(5, 5, Rgb{255, 0, 0}, 0);
    expectPixelNear(5, 15, Rgb{0, 0, 255}, 0);
    expectPixelNear(WINDOW_WIDTH - 1, WINDOW_HEIGHT - 1, Rgb{0, 0, 255}, 0);
    EXPECT_FALSE(pixelNear(5, 5, Rgb{255, 12, 0}, 6));

    const std::string path = saveScreenshot("GlHarnessTest");
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    EXPECT_EQ(testfiles::readFile(path).substr(1, 3), "PNG");
}
