#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EditorBox.h"
#include "GLManager.h"
#include "GlHarness.h"
#include "Image.h"
#include "OutputCapture.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "SpriteManager.h"

using glharness::Rgb;

class EditorBoxGlTest : public GlTestWithDefaultFont {
protected:
    int widthOf(const std::string& text) const { return font->getWidth(text.c_str(), -1, 1.f); }

    void clearToWhiteIn2D() {
        GLManager::getScene2D()->set2DMode();
        glClearColor(1.f, 1.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Over white: the box's grey just inside each of its four edges and white
    // just beyond each of them, all within the window.
    void expectWholeFrameInWindow(const EditorBox& box) const {
        const Rgb grey{127, 127, 127};
        const Rgb white{255, 255, 255};
        const Int2 p = box.getPosition();
        const int right = p.x() + box.getWidth();
        const int bottom = p.y() + box.getFullHeight();
        ASSERT_TRUE(p.x() > 0 && p.y() > 0 && right < WINDOW_WIDTH && bottom < WINDOW_HEIGHT)
            << "the box spans " << p << " to " << Int2(right, bottom) << " in the " << WINDOW_WIDTH << "x"
            << WINDOW_HEIGHT << " window";
        const int belowCross = p.y() + EditorBox::TITLE_HEIGHT - 3;
        expectPixelNear(p.x() - 1, belowCross, white);
        expectPixelNear(p.x(), belowCross, grey);
        expectPixelNear(right - 1, belowCross, grey);
        expectPixelNear(right, belowCross, white);
        const int leftOfPlates = p.x() + 5;
        expectPixelNear(leftOfPlates, p.y() - 1, white);
        expectPixelNear(leftOfPlates, p.y(), grey);
        expectPixelNear(leftOfPlates, bottom - 1, grey);
        expectPixelNear(leftOfPlates, bottom, white);
    }

    // Drags a box not drawn yet, at (100, 50), by a press 10 pixels into its title bar.
    static void dragNewBox(EditorBox& box, const Int2& to) {
        const int left = GLManager::MOUSE_LEFT_BUTTON;
        box.manageAndGetButton(MouseEvent{110, 60, left, MouseEvent::PRESSED});
        box.manageAndGetButton(MouseEvent{to.x(), to.y(), left, MouseEvent::MOTION_WITH_BUTTON});
        box.manageAndGetButton(MouseEvent{to.x(), to.y(), left, MouseEvent::RELEASED});
    }

    // The longest text of words that a box keeps on one line when it is 20
    // pixels narrower than the window.
    std::string longestOneLineLabel() const {
        std::string label;
        for (size_t i = 0; widthOf(label + (i % 5 == 4 ? ' ' : 'i')) + 20 <= WINDOW_WIDTH; i++) {
            label += i % 5 == 4 ? ' ' : 'i';
        }
        return label;
    }
};

// The width is the wider of the title + 20 and every label + 10, then + 20.
TEST_F(EditorBoxGlTest, WidthFollowsTitleAndLabels) {
    const struct {
        std::string title;
        std::vector<std::string> labels;
        bool titleWins;
    } cases[] = {
        {"A rather long title of a box", {"Ok", "No"}, true},
        {"Menu", {"Help", "A label much wider than the title"}, false},
        {"", {}, true},
    };
    for (const auto& c : cases) {
        EditorBox box(c.title, NULL);
        int widestLabel = 0;
        for (const std::string& label : c.labels) {
            box.addButton(label);
            widestLabel = std::max(widestLabel, widthOf(label));
        }
        box.draw(*font);
        const int titlePart = widthOf(c.title) + 20;
        ASSERT_EQ(titlePart >= widestLabel + 10, c.titleWins) << c.title;
        EXPECT_EQ(box.getWidth(), std::max(titlePart, widestLabel + 10) + 20) << c.title;
    }
}

// Icons fit a 30 x 30 square and keep their proportions; pictures load at
// power-of-two sizes, so a 60 x 20 file is 64 x 32 when scaled.
TEST_F(EditorBoxGlTest, IconsFitThirtyPixelSquare) {
    ASSERT_TRUE(glharness::writeFlatPng("wide.png", 64, 32, Rgb{255, 0, 0}));
    ASSERT_TRUE(glharness::writeFlatPng("odd.png", 60, 20, Rgb{255, 0, 0}));
    ASSERT_TRUE(glharness::writeFlatPng("small.png", 8, 8, Rgb{0, 255, 0}));
    StdoutCapture stdoutCapture;
    EditorBox box("Select a cube type", NULL);
    box.addButton("1", "wide.png");
    box.addButton("2");
    box.addButton("3", "odd.png");
    box.addButton("4", "small.png");
    stdoutCapture.take();
    const std::map<int, Sprite*>& icons = box.getIcons();
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons.count(1), 0u);
    const struct {
        int row;
        float scale;
    } cases[] = {{0, 30.f / 64.f}, {2, 30.f / 64.f}, {3, 30.f / 8.f}};
    for (const auto& c : cases) {
        const Sprite& icon = *icons.at(c.row);
        EXPECT_FLOAT_EQ(icon.scale.x(), c.scale) << "row " << c.row;
        EXPECT_FLOAT_EQ(icon.scale.y(), c.scale) << "row " << c.row;
    }
    EXPECT_EQ(box.getButtons(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(EditorBoxGlTest, DeletedBoxGivesItsSpritesBack) {
    ASSERT_TRUE(glharness::writeFlatPng("icon.png", 8, 8, Rgb{0, 0, 255}));
    const size_t before = SpriteManager::getSprites().size();
    StdoutCapture stdoutCapture;
    {
        EditorBox box("Help", NULL);
        box.addButton("a", "icon.png");
        box.addButton("b", "icon.png");
        box.setBoxPicture("icon.png");
        box.setBoxPicture("icon.png");
        EXPECT_EQ(SpriteManager::getSprites().size(), before + 3);
    }
    stdoutCapture.take();
    EXPECT_EQ(SpriteManager::getSprites().size(), before);
    EXPECT_EQ(SpriteManager::getImagesBank().count("icon.png"), 0u);
}

// Over white: the box is black at half alpha, plates darken it further, the
// highlighted plate is shifted 5 pixels right. With a picture the box holds
// it under the rows, widens to it and is opaque.
TEST_F(EditorBoxGlTest, DrawsPanelsShiftedPlateAndPicture) {
    ASSERT_TRUE(glharness::writeFlatPng("picture.png", 8, 8, Rgb{255, 0, 0}));
    ASSERT_TRUE(glharness::writeFlatPng("wide.png", 64, 8, Rgb{0, 0, 255}));
    EditorBox box("", NULL);
    box.addButton("");
    box.addButton("");
    ASSERT_EQ(box.manageAndGetButton(MouseEvent{120, 150, GLManager::MOUSE_LEFT_BUTTON, MouseEvent::PRESSED}), 1);
    clearToWhiteIn2D();
    box.draw(*font);
    ASSERT_EQ(box.getWidth(), 40);
    const Rgb boxOnly{127, 127, 127};
    const Rgb plate{63, 63, 63};
    const Rgb white{255, 255, 255};
    expectPixelNear(105, 75, boxOnly);
    expectPixelNear(112, 100, plate);    // row 0 plate from x + 10
    expectPixelNear(133, 100, boxOnly);  // row 0 plate ends at x + width - 10
    expectPixelNear(112, 150, boxOnly);  // highlighted plate starts at x + 15
    expectPixelNear(133, 150, plate);    // and ends at x + width - 5
    expectPixelNear(102, 182, white);
    expectPixelNear(145, 100, white);
    saveScreenshot("editor_box");

    // After a release no plate is shifted.
    box.manageAndGetButton(MouseEvent{0, 0, GLManager::MOUSE_LEFT_BUTTON, MouseEvent::RELEASED});
    clearToWhiteIn2D();
    box.draw(*font);
    expectPixelNear(112, 150, plate);
    expectPixelNear(133, 150, boxOnly);

    const Rgb black{0, 0, 0};
    const struct {
        const char* file;
        int width;
        Rgb colour;
    } pictures[] = {{"picture.png", 40, {255, 0, 0}}, {"wide.png", 64, {0, 0, 255}}};
    for (const auto& p : pictures) {
        StdoutCapture stdoutCapture;
        box.setBoxPicture(p.file);
        stdoutCapture.take();
        clearToWhiteIn2D();
        box.draw(*font);
        SCOPED_TRACE(p.file);
        ASSERT_EQ(box.getWidth(), p.width);
        EXPECT_EQ(box.getFullHeight(), 138);
        expectPixelNear(102, 182, p.colour);         // under the rows
        expectPixelNear(105, 75, black);             // the box is opaque
        expectPixelNear(133, 150, black);
        expectPixelNear(100 + p.width - 2, 186, p.width > 40 ? p.colour : black);
        expectPixelNear(100 + p.width + 2, 100, white);
        expectPixelNear(102, 140, black);
    }
}

// Wherever a box is put and however long its title or labels, its whole frame
// shows inside the window, the close corner with it.
TEST_F(EditorBoxGlTest, WholeFrameShowsInsideTheWindow) {
    const std::string longLabel = longestOneLineLabel();
    ASSERT_GT(widthOf(longLabel) + 30, WINDOW_WIDTH) << "the box of the label on one line is wider than the window";
    const struct {
        std::string title;
        std::string label;
        Int2 dragTarget;
    } cases[] = {
        {"There must be min 6 cubes types, and you must select first of the 6!", "Ok", Int2(110, 60)},
        {"Pictures of different sizes: world_heightmap.png is 1024x1024, world_groundmap.png is 512x512", "Ok",
         Int2(110, 60)},
        {"Menu", longLabel, Int2(110, 60)},
        {"Menu", "Help", Int2(790, 590)},
        {"Menu", "Help", Int2(-400, -300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.label);
        EditorBox box(c.title, NULL);
        box.addButton(c.label);
        dragNewBox(box, c.dragTarget);
        clearToWhiteIn2D();
        box.draw(*font);
        saveScreenshot("editor_box_frame_" + std::to_string(&c - cases));
        expectWholeFrameInWindow(box);
    }
}

// A title too wide for the window stands on two lines in a title bar one line
// taller: over white, the rows are drawn below it and answer presses there.
TEST_F(EditorBoxGlTest, TitleOnTwoLinesMovesTheRowsDown) {
    EditorBox box("Pictures of different sizes: world_heightmap.png is 1024x1024, world_groundmap.png is 512x512",
                  NULL);
    box.addButton("Ok");
    clearToWhiteIn2D();
    box.draw(*font);
    ASSERT_EQ(box.getTitleBarHeight(), EditorBox::TITLE_HEIGHT + font->getImage().getHeight());
    const int x = box.getPosition().x() + 12;
    const int plateTop = box.getPosition().y() + box.getTitleBarHeight();
    expectPixelNear(x, plateTop - 2, Rgb{127, 127, 127});
    expectPixelNear(x, plateTop + 2, Rgb{63, 63, 63});
    const int left = GLManager::MOUSE_LEFT_BUTTON;
    EXPECT_EQ(box.manageAndGetButton(MouseEvent{x, plateTop - 2, left, MouseEvent::PRESSED}), EditorBox::NOTHING);
    EXPECT_TRUE(box.isDragging()) << "a press on the title bar's second line drags the box";
    box.manageAndGetButton(MouseEvent{x, plateTop - 2, left, MouseEvent::RELEASED});
    EXPECT_EQ(box.manageAndGetButton(MouseEvent{x, plateTop + 2, left, MouseEvent::PRESSED}), 0);
}
