/*
 * Checks glyph scanning, measuring, splitting, cutting and drawing of a bitmap font, using a strip
 * built here with glyphs at known columns so every expected width can be worked out by hand. SetUp
 * writes the strip before each test, and each test loads it into a Font. Drawing tests put the
 * scene in 2D mode first, then check the returned end positions, polygons counted in GL feedback
 * mode, or pixels read back from the window. The last tests check the font shipped with the engine
 * and the two inputs that end the process.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "Font.h"
#include "GlHarness.h"
#include "Image.h"
#include "OutputCapture.h"
#include "Scene2D.h"

using glharness::Rgb;
using testing::ExitedWithCode;

namespace {

// One strip row holds 1024 columns, enough for the 94 glyphs: the last one starts at column 5 + 6
// * 93 = 563.
const int STRIP_WIDTH = 1024;
const int STRIP_HEIGHT = 8;

// Glyph i (character '!' + i) is 2 + i % 3 opaque columns starting at column
// 5 + 6 i: '!' covers columns 5 and 6, 'A' (i = 32) columns 197 to 200.
int glyphFirstColumn(int i) {
    return 5 + 6 * i;
}

int glyphColumns(int i) {
    // The glyph widths cycle through 2, 3 and 4 columns, so the scan is tested on each.
    return 2 + i % 3;
}

// The strip as a 32-bit TGA: opaque white glyphs on transparent black.
void writeStrip(const std::string& path) {
    // The width does not fit in one byte, so it is written low byte first: 1024 becomes 0 then 4.
    std::string file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(STRIP_WIDTH & 0xFF), char(STRIP_WIDTH >> 8),
                        char(STRIP_HEIGHT), 0, 32, 0};
    // Each glyph is a set of whole opaque columns, so one row is worked out once and repeated for
    // all eight rows.
    std::vector<bool> opaque(STRIP_WIDTH, false);
    for (int i = 0; i < 94; i++) {
        for (int c = 0; c < glyphColumns(i); c++) {
            opaque[size_t(glyphFirstColumn(i) + c)] = true;
        }
    }
    for (int row = 0; row < STRIP_HEIGHT; row++) {
        for (int column = 0; column < STRIP_WIDTH; column++) {
            file += opaque[size_t(column)] ? std::string(4, char(255)) : std::string(4, char(0));
        }
    }
    testfiles::writeFile(path, file);
}

// Polygons GL would draw, counted in feedback mode.
int countPolygons(const std::function<void()>& draw) {
    // Feedback mode draws nothing and only records primitives; 65536 floats is far more than one
    // short text needs.
    std::vector<GLfloat> buffer(1 << 16);
    // With GL_2D each vertex is recorded as two floats, which the loop below relies on when it
    // skips a polygon's vertices.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint size = glRenderMode(GL_RENDER);
    int polygons = 0;
    for (GLint i = 0; i < size;) {
        if (buffer[size_t(i)] == GL_POLYGON_TOKEN) {
            const int vertices = int(buffer[size_t(i) + 1]);
            polygons++;
            // A polygon entry is its token, its vertex count, then two floats per vertex, so a
            // quad skips 2 + 4 * 2 = 10 floats.
            i += 2 + vertices * 2;
        } else {
            i += 1;
        }
    }
    return polygons;
}

} // namespace

class FontTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skipped test has no GL context, so the strip is written only when the test will run.
        if (!IsSkipped()) {
            writeStrip("strip.tga");
        }
    }
};

TEST_F(FontTest, GlyphScanFindsEachGlyphWithOneColumnBeforeAndThreeAfter) {
    Font font(deviceManager, "strip.tga", 10, false);
    struct Case {
        char c;
        int start;
        int width;
    };
    // Each glyph gets one empty column before it and three after. '"' (i = 1) has 3 columns from
    // 11, so it starts at 10 and is 1 + 3 + 3 = 7 wide. '~' (i = 93, 93 % 3 = 0) has 2 columns
    // from 563, so it starts at 562 and is 6 wide.
    const Case cases[] = {{'!', 4, 6}, {'"', 10, 7}, {'A', 196, 8}, {'~', 4 + 6 * 93, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(font.getGlyphStart(c.c), c.start) << c.c;
        EXPECT_EQ(font.getGlyphWidth(c.c), c.width) << c.c;
    }
    // Once loaded, the image keeps no pixel data, only the GL texture.
    EXPECT_EQ(font.getImage().getData(), nullptr);
    EXPECT_NE(font.getImage().getTextureId(), 0);

    // A space and a newline count as supported even though the strip has no glyph for them.
    for (const char c : {' ', '\n', '!', '~'}) {
        EXPECT_TRUE(font.isSupported(c)) << int(c);
    }
    // Characters outside the strip report a width of -1 instead of failing.
    for (const char c : {'\t', char(200), '\0'}) {
        EXPECT_FALSE(font.isSupported(c)) << int(c);
        EXPECT_EQ(font.getGlyphWidth(c), -1);
    }
}

TEST_F(FontTest, VerboseConstructionListsTheGlyphs) {
    StdoutCapture stdoutCapture;
    Font font(deviceManager, "strip.tga", 10, true);
    const std::string output = stdoutCapture.take();
    // Each glyph line prints one past the glyph's first opaque column: '!' starts at 5 and prints
    // 6, '~' starts at 563 and prints 564.
    EXPECT_THAT(output, testing::HasSubstr("(tga)... done (width=1024 height=8 isAlpha=1)\n"
                                           "done.\nLoading font size=(1024,8) ...\n   x: ! 6\n   x: \" 12\n"));
    EXPECT_THAT(output, testing::EndsWith("   x: ~ 564\n... done.\n"));
}

TEST_F(FontTest, WidthsAddTruncatedAdvancesAndKeepTheWidestLine) {
    Font font(deviceManager, "strip.tga", 10, false);
    struct Case {
        const char* text;
        int count;
        float scale;
        int width;
    };
    // Worked cases: " A" at scale 2 is 20 + 16 = 36. A count of 2 stops "!!!" after two glyphs.
    // The widest line of "A\n!!!" is 18. The unsupported \xC8 adds nothing. " " at scale 0.55
    // gives 5.5, truncated to 5. A count of 9 on "!!" stops at the end of the text.
    const Case cases[] = {
        {"!A", -1, 1.f, 14},     {" A", -1, 2.f, 36},   {"!!!", 2, 1.f, 12},        {"A\n!!!", -1, 1.f, 18},
        {"\xC8!", -1, 1.f, 6},   {"!", -1, 1.5f, 9},    {" ", -1, 0.55f, 5},        {"!!", 9, 1.f, 12},
        {"", -1, 1.f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font.getWidth(c.text, c.count, c.scale), c.width) << c.text << " x" << c.scale;
    }
}

TEST_F(FontTest, TextsAreMeasuredSplitInTwoBalancedLinesAndCutToAWidth) {
    Font font(deviceManager, "strip.tga", 10, false);
    // 'A' is 8 wide, '!' 6, a space 10; lines are 8 high.
    struct SizeCase {
        const char* text;
        Int2 size;
    };
    // A trailing newline adds no line, but an empty line between two others does: "A\n\nA" is
    // three lines, 24 high.
    const SizeCase sizes[] = {{"", Int2(0, 0)}, {"A", Int2(8, 8)}, {"A\n!!!\n", Int2(18, 16)}, {"A\n\nA", Int2(8, 24)}};
    for (const SizeCase& c : sizes) {
        EXPECT_EQ(font.getSize(c.text), c.size) << c.text;
    }

    struct SplitCase {
        const char* text;
        const char* lines;
    };
    // The break goes at the space that balances the two halves; text with no space stays on one
    // line.
    const SplitCase splits[] = {{"A A A A", "A A\nA A"}, {"AAAA A", "AAAA\nA"}, {"AAAA", "AAAA"}, {"", ""}};
    for (const SplitCase& c : splits) {
        EXPECT_EQ(font.splitIntoTwoLines(c.text), c.lines) << c.text;
    }

    typedef std::vector<std::string> Pieces;
    // A piece is cut before it would pass the width: "AA" is 16 wide, and "AAA" would be 24, more
    // than 20. "A!" at exactly 14 still fits.
    EXPECT_EQ(font.cutToWidth("AAAAA", 20), Pieces({"AA", "AA", "A"}));
    EXPECT_EQ(font.cutToWidth("A!A", 14), Pieces({"A!", "A"}));
    // A glyph wider than the limit still makes a piece of its own, so every piece holds at least
    // one character.
    EXPECT_EQ(font.cutToWidth("AA", 5), Pieces({"A", "A"}));
    EXPECT_EQ(font.cutToWidth("", 5), Pieces());
}

TEST_F(FontTest, DrawingReturnsThePositionAfterTheText) {
    Font font(deviceManager, "strip.tga", 10, false);
    GLManager::getScene2D()->set2DMode();
    struct Case {
        const char* text;
        Float2 scale;
        int count;
        Int2 end;
    };
    // The end keeps the y of the last line's top: one newline adds 8 times the vertical scale. The
    // x is the start plus the last line's scaled advance.
    const Case cases[] = {
        {" A", Float2(2.f, 2.f), -1, Int2(10 + 20 + 16, 20)},
        {"A\nA", Float2(1.f, 1.f), -1, Int2(10 + 8, 20 + 8)},
        {"A\nA", Float2(1.f, 3.f), -1, Int2(10 + 8, 20 + 24)},
        {"\xC8" "A", Float2(1.f, 1.f), -1, Int2(10 + 8, 20)},
        {"AAA", Float2(1.f, 1.f), 1, Int2(10 + 8, 20)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font.drawText(Int2(10, 20), c.text, c.scale, c.count, false), c.end) << c.text;
    }
}

TEST_F(FontTest, BoldDrawsEveryGlyphTwice) {
    Font font(deviceManager, "strip.tga", 10, false);
    GLManager::getScene2D()->set2DMode();
    // Culling is off so that no quad is dropped for its winding before feedback records it.
    glDisable(GL_CULL_FACE);
    const int plain = countPolygons([&] { font.drawText(Int2(10, 20), "AB C", Float2(1.f, 1.f), -1, false); });
    const int bold = countPolygons([&] { font.drawText(Int2(10, 20), "AB C", Float2(1.f, 1.f), -1, true); });
    EXPECT_GT(plain, 0);
    // Bold draws each glyph quad twice, so exactly twice the polygons are recorded.
    EXPECT_EQ(bold, 2 * plain);
}

TEST_F(FontTest, GlyphFragmentShowsTheGlyphColumnsOnly) {
    Font font(deviceManager, "strip.tga", 10, false);
    GLManager::clearBackground(BasicVector<4u, unsigned char>(0, 0, 0, 255));
    GLManager::getScene2D()->set2DMode();
    GLManager::setColor(BasicVector<4u, unsigned char>(255, 255, 255, 255));
    // '!' is strip columns 4 to 9 with columns 5 and 6 opaque: at scale 10
    // that is 100..160, the glyph at 110..130.
    font.drawText(Int2(100, 100), "!", Float2(10.f, 10.f), -1, false);
    // At scale 10 the glyph is 80 pixels high from y = 100, so row 140 runs through its middle; x
    // = 115 and 123 fall in its opaque 110..130.
    expectPixelNear(115, 140, Rgb{255, 255, 255});
    expectPixelNear(123, 140, Rgb{255, 255, 255});
    // Columns 100..110 and 130..160 are the glyph's transparent margins and must show the black
    // background; 10 is the allowed difference per channel.
    expectPixelNear(105, 140, Rgb{0, 0, 0}, 10);
    expectPixelNear(145, 140, Rgb{0, 0, 0}, 10);
    saveScreenshot("FontTest_Glyph");
}

TEST_F(FontTest, WrappingStartsANewLineBeforeAWordThatReachesTheWidth) {
    Font font(deviceManager, "strip.tga", 10, false);
    GLManager::getScene2D()->set2DMode();
    // "!! " is 6 + 6 + 10 = 22 wide, "!!" 12; lines are 8 high.
    struct Case {
        const char* text;
        unsigned maxWidth;
        Int2 end;
    };
    const Case cases[] = {
        {"!! !!", 0, Int2(12, 16)},
        {"!! !!", 1000, Int2(34, 0)},
        {"!! !!", 34, Int2(12, 8)},
        {"!! !!", 35, Int2(34, 0)},
        {"!!\n!!", 1000, Int2(12, 8)},
        {"!! !! !!", 50, Int2(12, 8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font.drawTextWithLineReturn(Int2(0, 0), c.text, c.maxWidth, Float2(1.f, 1.f), false, -1), c.end)
            << c.text << " in " << c.maxWidth;
    }
}

TEST_F(FontTest, CentredTextUsesTheUnscaledSize) {
    Font font(deviceManager, "strip.tga", 10, false);
    Scene2D* scene2D = GLManager::getScene2D();
    scene2D->set2DMode();
    const Int2 screen = scene2D->ortho2DSize;
    // The text is centred by its unscaled size, 14 by 8, yet the pen moves by the scaled advance,
    // 2 * 14 = 28.
    const Int2 start((screen.x() - 14) / 2, (screen.y() - 8) / 2);
    EXPECT_EQ(font.drawTextAtCenterOfScreen("!A", Float2(2.f, 2.f), false, -1), Int2(start.x() + 28, start.y()));
}

TEST_F(FontTest, DefaultFontFindsEveryGlyphOfTheEngineStrip) {
    glharness::copyDefaultFontIntoWorkFolder();
    Font font;
    // The engine's own strip yields a space 16 wide and no glyph narrower than 5 columns.
    EXPECT_EQ(font.getSpaceWidth(), 16);
    for (char c = '!'; c <= '~'; c++) {
        EXPECT_GE(font.getGlyphWidth(c), 5) << c;
    }
}

TEST_F(FontTest, StripWithoutAlphaAndMissingTextAreFatal) {
    const std::vector<unsigned char> rgb(4 * 4 * 3, 255);
    ASSERT_TRUE(glharness::writePng("rgb.png", 4, 4, rgb.data()));
    // A strip without an alpha channel stops the process with exit code 1 and a report naming the
    // failed check.
    EXPECT_EXIT(Font(deviceManager, "rgb.png", 10, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/Font", "image->getIsAlpha()", nullptr)));
    Font font(deviceManager, "strip.tga", 10, false);
    // A null text passed to drawText is also fatal, and is caught before anything is drawn.
    EXPECT_EXIT(font.drawText(Int2(0, 0), NULL, Float2(1.f, 1.f), -1, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/Font", "text != NULL", nullptr)));
}
