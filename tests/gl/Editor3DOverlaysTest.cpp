// The editor's overlays, read back from the window: the red cursor, selection
// and single-box markers of the 3D pass; the "Menu" button, the coordinates,
// the selected types with their face previews and the cube-type dialog of the
// 2D pass. Texts are compared with the same texts drawn by the font.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CubeType.h"
#include "CubeZone.h"
#include "Editor3D.h"
#include "EditorBox.h"
#include "Image.h"
#include "EditorFixture.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Sprite.h"
#include "UniformCubeType.h"

namespace {

const glharness::Rgb BACKGROUND{200, 100, 40};

// The colours of the six faces of the previewed cube type, face order.
const glharness::Rgb FACE_COLOURS[6] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}, {0, 250, 250},
                                        {250, 0, 250}};

} // namespace

class Editor3DOverlaysTest : public EditorFixture {
protected:
    int cubesPerRegion() const override { return 32; }

    void startFrame() const {
        GLManager::clearBackground(GLManager::Color(BACKGROUND.red, BACKGROUND.green, BACKGROUND.blue, 255));
    }

    // The 3D pass from the editor's camera, turned so that no box edge lines up with the view.
    void draw3D(bool editing) const {
        startFrame();
        Scene3D* const scene = GLManager::getScene3D();
        scene->camera.setRotation(Float3(-20.f, -60.f, 0.f));
        editor->cameraDistance = 6.f;
        editor->updateCameraEditingMode();
        scene->set3DMode();
        scene->setLighting(false);
        scene->setFogDisable();
        if (editing) {
            editor->drawEditor3D();
        } else {
            editor->drawOnlyCubeCreation();
        }
    }

    void draw2D(int m = 0, const std::vector<std::string>& names = {}) const {
        startFrame();
        GLManager::getScene2D()->set2DMode();
        editor->drawEditor2D(*font, m, names);
    }

    // The window pixels of a block, rows from the top.
    std::vector<unsigned char> block(int x, int y, int width, int height) const {
        std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, WINDOW_HEIGHT - y - height, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // The texts drawn by the font alone, in white outlined in black on the background.
    void drawReference(const std::vector<std::pair<Int2, std::string>>& texts) const {
        startFrame();
        GLManager::getScene2D()->set2DMode();
        GLManager::setColor(colorWhite);
        for (const auto& text : texts) {
            font->drawOutlinedText(text.first, text.second.c_str(), colorWhite);
        }
    }

    bool isRed(int x, int y) const {
        const glharness::Rgb c = readPixel(x, y);
        return c.red > 200 && c.green < 60 && c.blue < 60;
    }

    // Red within radius pixels of the window point of a world position.
    bool redNear(const Float3& point, int radius) const {
        const Int2 p = GLManager::getScene3D()->get2DPosFrom3D(point);
        for (int dx = -radius; dx <= radius; dx++) {
            for (int dy = -radius; dy <= radius; dy++) {
                if (isRed(p.x() + dx, p.y() + dy)) {
                    return true;
                }
            }
        }
        return false;
    }

    int lineHeight() const { return font->getImage().getHeight(); }

    // Opens the cube-type dialog (F3+Q) and types the keys into it.
    void openDialogAndType(const std::string& keys) {
        bool clearVariables = false;
        GLManager::getKeyboardManager()->keyPressed[KeyboardManager::KEYASCII_F3] = true;
        editor->injectKeyEvent('q', 0, clearVariables);
        GLManager::getKeyboardManager()->keyPressed[KeyboardManager::KEYASCII_F3] = false;
        for (char c : keys) {
            editor->injectKeyEvent(c, 0, clearVariables);
        }
    }

};

TEST_F(Editor3DOverlaysTest, CursorMarkerAndSelectionBoxStandOnCornerPoints) {
    editor->cursorIndex = Int3(2, 1, 3);
    draw3D(true);
    EXPECT_TRUE(redNear(Float3(2.f, 1.f, 3.f), 4)) << "cursor marker";
    EXPECT_FALSE(redNear(Float3(0.f, 0.f, 0.f), 4));
    EXPECT_FALSE(redNear(Float3(0.f, 1.f, 3.f), 2));
    saveScreenshot("editor_cursor");

    // A selection from (0, 0, 0) to (2, 1, 3): a box between the two corner points.
    editor->isSelecting = true;
    draw3D(true);
    saveScreenshot("editor_selection");
    for (const Float3& corner : {Float3(0.f, 0.f, 0.f), Float3(0.f, 1.f, 3.f), Float3(2.f, 0.f, 3.f),
                                 Float3(2.f, 1.f, 0.f), Float3(0.f, 0.f, 3.f)}) {
        EXPECT_TRUE(redNear(corner, 2)) << corner;
    }
    EXPECT_FALSE(redNear(Float3(1.f, 0.5f, 6.f), 2)) << "nothing beyond the box";
}

TEST_F(Editor3DOverlaysTest, SingleBoxSelectionIsDrawnOnlyWhileActive) {
    draw3D(false);
    const std::vector<unsigned char> empty = block(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    for (size_t i = 0; i + 2 < empty.size(); i += 3) {
        ASSERT_EQ(empty[i], BACKGROUND.red) << "nothing of the editor is drawn";
    }

    // The camera's yaw of -60 degrees is quadrant 3: Up is x + 1, Right z + 1.
    editor->startOnlyCubeCreation(Float3(0.f, 0.f, 0.f));
    editor->injectKeyEventOnlyCube(KeyboardManager::KEYASCII_PAGEUP);
    editor->injectKeyEventOnlyCube(KeyboardManager::KEYASCII_RIGHT);
    editor->injectKeyEventOnlyCube(KeyboardManager::KEYASCII_UP);
    draw3D(false);
    for (const Float3& corner : {Float3(0.f, 0.f, 0.f), Float3(1.f, 1.f, 1.f), Float3(1.f, 0.f, 1.f),
                                 Float3(0.f, 1.f, 0.f)}) {
        EXPECT_TRUE(redNear(corner, 2)) << corner;
    }
}

TEST_F(Editor3DOverlaysTest, EveryDrawLeavesTheColourAsItFoundIt) {
    addUniformCubeType(*world, "", editor->cubeTypeFlags, true);
    editor->isSelecting = true;
    const GLManager::Color colour(10, 20, 30, 40);
    for (int step : {0, 1, 8, 10}) {
        editor->cubeTypeCreationStep = step;
        GLManager::setColor(colour);
        draw2D(1, {"a"});
        EXPECT_EQ(GLManager::getColor(), colour) << "2D, dialog step " << step;
    }
    editor->startOnlyCubeCreation(Float3(0.f, 0.f, 0.f));
    for (bool editing : {true, false}) {
        GLManager::setColor(colour);
        draw3D(editing);
        EXPECT_EQ(GLManager::getColor(), colour) << "3D, editing " << editing;
    }
}

TEST_F(Editor3DOverlaysTest, MenuButtonDarkensTheTopRightCorner) {
    draw2D();
    const glharness::Rgb half{BACKGROUND.red / 2, BACKGROUND.green / 2, BACKGROUND.blue / 2};
    for (const Int2& p : {Int2(797, 27), Int2(797, 2), Int2(760, 27)}) {
        expectPixelNear(p.x(), p.y(), half);
    }
    for (const Int2& p : {Int2(797, 31), Int2(698, 27), Int2(400, 300)}) {
        expectPixelNear(p.x(), p.y(), BACKGROUND);
    }
    const std::vector<unsigned char> drawn = block(700, 0, 100, 30);
    drawReference({});
    GLManager::setColor(128, 0, 0, 0);
    GLManager::getScene2D()->drawRectangle(Int2(700, 0), Int2(800, 30), true);
    font->drawOutlinedText(Int2(700, 0), "Menu", colorWhite);
    font->drawOutlinedText(Int2(420, 0), "Region: 0 x 0 x 0\nCubes: 0 x 0 x 0\n", colorWhite);
    EXPECT_EQ(drawn, block(700, 0, 100, 30)) << "\"Menu\" in white on the button, under the coordinates";
}

// The region shown is the one that holds the cube: regions of 32 cubes
// start at the multiples of 32, so the cubes -32 to -1 are in region -1.
TEST_F(Editor3DOverlaysTest, CoordinatesNameTheRegionThatHoldsTheCube) {
    struct Case {
        Int3 cube;
        const char* region;
    };
    const Case cases[] = {
        {Int3(0, 0, 0), "0 x 0 x 0"},       {Int3(31, 32, 33), "0 x 1 x 1"},     {Int3(-1, -31, -32), "-1 x -1 x -1"},
        {Int3(-33, -64, -65), "-2 x -2 x -3"}, {Int3(-3, -17, 64), "-1 x -1 x 2"},
    };
    for (const Case& c : cases) {
        editor->cursorIndex = c.cube;
        const std::string cubes = std::to_string(c.cube.x()) + " x " + std::to_string(c.cube.y()) + " x " +
                                  std::to_string(c.cube.z());
        EXPECT_EQ(editor->getOverlayTexts(*font, 0, {})[1].text,
                  std::string("Region: ") + c.region + "\nCubes: " + cubes + "\n");
    }
    editor->cursorIndex = Int3(-1, 5, 40);
    draw2D();
    const std::vector<unsigned char> drawn = block(420, 0, 280, 3 * lineHeight());
    drawReference({{Int2(420, 0), "Region: -1 x 0 x 1\nCubes: -1 x 5 x 40\n"}});
    EXPECT_EQ(drawn, block(420, 0, 280, 3 * lineHeight()));
}

// The help box holds its whole picture in its frame, inside the window, and
// hides all under it: drawn over another background, with the script's
// bottom line of text in its place, its pixels stay the same; beside and
// below it the background stays.
TEST_F(Editor3DOverlaysTest, HelpBoxHoldsItsPictureOpaqueInsideItsFrame) {
    bool clearVariables = false;
    editor->openMenuBox_();
    for (int type : {MouseEvent::PRESSED, MouseEvent::RELEASED}) {
        editor->injectMouseEvent(MouseEvent{120, 105, GLManager::MOUSE_LEFT_BUTTON, type}, 0, clearVariables);
    }
    ASSERT_EQ(editor->editorBoxes.size(), 1u);
    const EditorBox& box = *editor->editorBoxes.back();
    ASSERT_EQ(box.getTitle(), "Help");
    ASSERT_NE(box.getPicture(), nullptr);
    draw2D();
    const Int2 corner = box.getPosition();
    const Int2 size(box.getWidth(), box.getFullHeight());
    const Sprite& picture = *box.getPicture();
    const Int2 pictureSize(int(float(picture.images[0]->getWidth()) * picture.scale.x()),
                           int(float(picture.images[0]->getHeight()) * picture.scale.y()));
    EXPECT_GE(picture.position.x(), corner.x());
    EXPECT_GE(picture.position.y(), corner.y() + EditorBox::TITLE_HEIGHT);
    EXPECT_LE(picture.position.x() + pictureSize.x(), corner.x() + size.x());
    EXPECT_LE(picture.position.y() + pictureSize.y(), corner.y() + size.y());
    EXPECT_GE(corner.x(), 0);
    EXPECT_GE(corner.y(), 0);
    ASSERT_LE(corner.x() + size.x(), WINDOW_WIDTH);
    ASSERT_LE(corner.y() + size.y(), WINDOW_HEIGHT);
    const std::vector<unsigned char> drawn = block(corner.x(), corner.y(), size.x(), size.y());
    if (corner.x() + size.x() + 2 < WINDOW_WIDTH) {
        expectPixelNear(corner.x() + size.x() + 2, corner.y() + size.y() / 2, BACKGROUND);
    }
    if (corner.y() + size.y() + 2 < WINDOW_HEIGHT) {
        expectPixelNear(corner.x() + size.x() / 2, corner.y() + size.y() + 2, BACKGROUND);
    }

    GLManager::clearBackground(GLManager::Color(20, 230, 120, 255));
    GLManager::getScene2D()->set2DMode();
    font->drawOutlinedText(Int2(corner.x() + 10, corner.y() + size.y() - 30), "Ctrl + S: save the world",
                           colorWhite);
    editor->drawEditor2D(*font, 0, {});
    EXPECT_EQ(block(corner.x(), corner.y(), size.x(), size.y()), drawn) << "what is under the box shows through";
    saveScreenshot("editor_help_box");
}

TEST_F(Editor3DOverlaysTest, SelectedTypesAndFacePreviews) {
    std::filesystem::create_directory("cube_textures");
    std::string names[6];
    for (int face = 0; face < 6; face++) {
        names[face] = "face" + std::to_string(face) + ".png";
        ASSERT_TRUE(glharness::writeFlatPng("cube_textures/" + names[face], 16, 16, FACE_COLOURS[face]));
    }
    addUniformCubeType(*world, "", editor->cubeTypeFlags, true);
    world->addCubeType(names[0], names[1], names[2], names[3], names[4], names[5], editor->cubeTypeFlags, true);
    world->getCubeType(0)->shownInEditor = true;
    editor->currentCubeType = 1;
    editor->currentObjectType = 1;
    draw2D(3, {"a", "b", "c"});
    for (int face = 0; face < 6; face++) {
        expectPixelNear(35, 60 * (face + 1) + 25, FACE_COLOURS[face]);
    }
    EXPECT_FALSE(world->getCubeType(0)->shownInEditor);
    EXPECT_TRUE(world->getCubeType(1)->shownInEditor);
    EXPECT_TRUE(world->getCubeType(1)->isLoaded());
    const std::vector<unsigned char> objectLine = block(0, 550, 400, lineHeight());
    const std::vector<unsigned char> cubeLine = block(0, 10, 400, 30);
    drawReference({{Int2(10, 550), "Object selected: b (2/3)"}, {Int2(10, 10), "Cube selected: 2/2"}});
    EXPECT_EQ(objectLine, block(0, 550, 400, lineHeight()));
    EXPECT_EQ(cubeLine, block(0, 10, 400, 30));

    // Without object types no object line; the dialog hides the previews and both lines.
    // Without object types there is no object line; the dialog hides the
    // previews and both lines (its hint stands below y = 570).
    const std::vector<unsigned char> background = [&] {
        drawReference({});
        return block(0, 550, 400, 20);
    }();
    draw2D(0, {});
    EXPECT_EQ(block(0, 550, 400, 20), background);
    editor->cubeTypeCreationStep = 7;
    draw2D(3, {"a", "b", "c"});
    for (int face = 0; face < 6; face++) {
        EXPECT_FALSE(pixelNear(35, 60 * (face + 1) + 25, FACE_COLOURS[face], 40)) << "face " << face;
    }
    EXPECT_EQ(block(0, 550, 400, 20), background);
}

TEST_F(Editor3DOverlaysTest, CurrentTypeOutOfRangeIsFatal) {
    addUniformCubeType(*world, "", editor->cubeTypeFlags, true);
    editor->currentCubeType = 1;
    EXPECT_EXIT(draw2D(), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "src/Editor3D", "currentCubeType >= 0 && currentCubeType < indexedWorld->getNbCubeType()",
                    nullptr)));
}

TEST_F(Editor3DOverlaysTest, DialogListsTheFinishedStepsWithTheirAnswers) {
    struct Case {
        int step;
        std::vector<std::string> lines;
        std::string hint;
    };
    const std::string hintNames = "Enter texture filename and then press enter.";
    const std::string hintFlags = "Press 'y' for yes or 'n' for no.";
    // Lines from the top, each under the last; the prompt of a name step is
    // left out, since the blinking text entry follows it.
    const Case cases[] = {
        {2, {"Top texture: grass.png"}, hintNames},
        {8,
         {"Top texture: grass.png", "Bottom texture: grass.png", "Front texture: grass.png", "Back texture: grass.png",
          "Left texture: grass.png", "Right texture: grass.png", "Stretch texture to cube aggregate (no advised): no",
          "Divide texture coordinates by 8 (yes advised): "},
         hintFlags},
        {10,
         {"Top texture: grass.png", "Bottom texture: grass.png", "Front texture: grass.png", "Back texture: grass.png",
          "Left texture: grass.png", "Right texture: grass.png", "Stretch texture to cube aggregate (no advised): no",
          "Divide texture coordinates by 8 (yes advised): yes", "Set random textures coordinates (no advised): no",
          "Is collidable: "},
         "Is collidable? Press 'y' for yes or 'n' for no."},
    };
    bool clearVariables = false;
    openDialogAndType("grass.png\r");
    const int h = lineHeight();
    for (const Case& c : cases) {
        while (editor->cubeTypeCreationStep < c.step) {
            const int step = editor->cubeTypeCreationStep;
            editor->injectKeyEvent(step < 7 ? '\r' : (step == 8 ? 'y' : 'n'), 0, clearVariables);
        }
        draw2D();
        const int height = int(c.lines.size()) * h;
        const std::vector<unsigned char> drawn = block(0, h, 700, height);
        const std::vector<unsigned char> hint = block(0, 570, 700, 30);
        std::vector<std::pair<Int2, std::string>> reference = {{Int2(420, 0), "Region: 0 x 0 x 0\nCubes: 0 x 0 x 0\n"},
                                                               {Int2(10, 570), c.hint}};
        for (size_t k = 0; k < c.lines.size(); k++) {
            reference.push_back({Int2(10, int(k + 1) * h), c.lines[k]});
        }
        drawReference(reference);
        EXPECT_EQ(drawn, block(0, h, 700, height)) << "step " << c.step;
        EXPECT_EQ(hint, block(0, 570, 700, 30)) << "step " << c.step;
    }
}

// Over a pale sky every overlay and dialog text keeps a one-pixel black
// outline: each white pixel of a text (one whiter than the sky can be) has
// only text or outline around it, never the sky.
TEST_F(Editor3DOverlaysTest, TextsKeepAOnePixelOutlineOverAPaleSky) {
    const glharness::Rgb sky{180, 200, 230};
    const auto drawOverSky = [&] {
        GLManager::clearBackground(GLManager::Color(sky.red, sky.green, sky.blue, 255));
        GLManager::getScene2D()->set2DMode();
        editor->drawEditor2D(*font, 3, {"a", "b", "c"});
    };
    const auto isWhite = [](const glharness::Rgb& c) { return c.red >= 235 && c.green >= 235 && c.blue >= 235; };
    const auto isSky = [&](const glharness::Rgb& c) {
        return std::abs(c.red - sky.red) + std::abs(c.green - sky.green) + std::abs(c.blue - sky.blue) < 30;
    };
    struct Area {
        const char* what;
        int left, top, right, bottom;
    };
    const auto expectOutlined = [&](const Area& area) {
        int white = 0;
        int touchingSky = 0;
        for (int y = area.top; y < area.bottom; y++) {
            for (int x = area.left; x < area.right; x++) {
                if (!isWhite(readPixel(x, y))) {
                    continue;
                }
                white++;
                for (int dy = -1; dy <= 1; dy++) {
                    for (int dx = -1; dx <= 1; dx++) {
                        touchingSky += isSky(readPixel(x + dx, y + dy)) ? 1 : 0;
                    }
                }
            }
        }
        EXPECT_GT(white, 0) << area.what;
        EXPECT_EQ(touchingSky, 0) << area.what;
    };
    addUniformCubeType(*world, "", editor->cubeTypeFlags, true);
    drawOverSky();
    for (const Area& area : {Area{"menu button", 700, 1, 799, 29}, Area{"coordinates", 420, 1, 690, 50},
                             Area{"cube type line", 1, 1, 400, 40}, Area{"object line", 1, 540, 400, 590}}) {
        expectOutlined(area);
    }
    openDialogAndType("grass.png\rsand");
    editor->editText.active = false;   // the entry's text without its blinking cursor
    drawOverSky();
    const int h = lineHeight();
    for (const Area& area : {Area{"finished step and entry", 1, h + 1, 690, 3 * h - 1},
                             Area{"hint", 1, 565, 700, 599}}) {
        expectOutlined(area);
    }
}
