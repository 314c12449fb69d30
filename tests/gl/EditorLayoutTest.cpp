// Every text of the editor inside the 800x600 window, with the demo world's
// cube types: each menu box, message box and configuration box, the cube-type
// dialog at each step with long answers, and the overlays with far cursor
// coordinates. Rectangles come from the font's glyph widths and line height
// and from the boxes' geometry; a screenshot of each state is kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "Editor3D.h"
#include "EditorBox.h"
#include "Font.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "Image.h"
#include "IndexedWorld.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "UniformCubeType.h"

namespace {

// Cleared behind every frame in draw(); the same colour also fills the heightmap and groundmap
// pictures that MessageBoxesFitTheWindow writes.
const glharness::Rgb BACKGROUND{60, 80, 110};
// Its size goes to every injected event and draw call as the object-type count, and its names go
// to drawEditor2D and getOverlayTexts.
const std::vector<std::string> DEMO_OBJECT_TYPES = {"Gem", "Totem"};
// Rows of "Menu" and of the boxes they open.
enum { HELP, CUBE_TYPES, OBJECT_TYPES, LANDSCAPES, RANDOM_OBJECTS, DELETE, SHADOWS, OPTIMIZATION, SAVE_AND_LOAD };
// Rows of the box that the LANDSCAPES row of "Menu" opens, clicked as the second step in the cases
// below.
enum { CONFIGURE_CUBES, CONFIGURE_ACCURACY, CONFIGURE_FACTOR, CONFIGURE_OBJECTS, ONE_REGION, WHOLE_WORLD_8 };

// A half-open pixel rectangle, so width is right - left and height is bottom - top.
struct Rect {
    int left, top, right, bottom; // right and bottom excluded

    // Uses strict comparisons, so rectangles that only share an edge do not overlap: {0,0,10,10}
    // and {10,0,20,10} fail on 10 < 10.
    bool overlaps(const Rect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    // Uses inclusive bounds, so a rectangle equal to o counts as inside it.
    bool inside(const Rect& o) const {
        return o.left <= left && right <= o.right && o.top <= top && bottom <= o.bottom;
    }
};

// Prints the corners for failure messages, e.g. "(0,0)-(800,600)".
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

// The whole window; every text rectangle and, with the margin taken off, every box must lie inside
// it.
const Rect WINDOW{0, 0, GlTest::WINDOW_WIDTH, GlTest::WINDOW_HEIGHT};
// The top-right corner of Editor3D's menu button, which no overlay text except "Menu" itself may
// touch.
const Rect MENU_BUTTON{GlTest::WINDOW_WIDTH - Editor3D::MENU_CORNER_WIDTH, 0, GlTest::WINDOW_WIDTH,
                       Editor3D::MENU_CORNER_HEIGHT};

// Splits on '\n' and always returns at least one line, so "" gives one empty line. One trailing
// empty line is dropped, so "a\nb\n" gives {"a", "b"} and counts as two lines, like "a\nb".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    // Without this a text ending in a line break would count one line more and get a taller
    // rectangle in rectOf.
    if (lines.size() > 1 && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Joins the lines with single spaces, so "ab\ncd" becomes "ab cd". Comparing the result with the
// box's title or label passes only if wrapping swapped spaces for line breaks and dropped nothing.
// An empty first line is joined without a leading space.
std::string joinedLines(const std::string& text) {
    std::string joined;
    for (const std::string& line : linesOf(text)) {
        joined += (joined.empty() ? "" : " ") + line;
    }
    return joined;
}

} // namespace

class EditorLayoutTest : public GlTest {
protected:
    // Returns at once when the base fixture skips, before any files are copied or objects built.
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The files are copied into the working folder because the world below is loaded by the
        // relative name "world.dat".
        gameassets::copyEngineImages();
        std::filesystem::copy(KORVEL_SOURCE_DIR "/demo/cube_textures", "cube_textures");
        std::filesystem::copy(KORVEL_SOURCE_DIR "/demo/world.dat", "world.dat");
        // The configuration is filled in before the font, world and editor are built.
        XMLSimple& config = deviceManager->getConfig();
        config.doubles["size_one_cube"] = 8.0;
        config.ints["size_one_region"] = 16;
        config.bools["fast_shadows"] = false;
        // Built in order: the world takes the font, and the editor takes both the font and a raw
        // pointer to the world.
        font = std::make_unique<Font>();
        world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
        editor = std::make_unique<Editor3D>(*font, world.get(), "world.dat", "world.lua");
    }

    // Destroyed in the reverse order of SetUp, since the editor holds a raw pointer to the world.
    // GlTest::TearDown comes last, so the base fixture's state outlives all three.
    void TearDown() override {
        editor.reset();
        world.reset();
        font.reset();
        GlTest::TearDown();
    }

    // The clear-variables flag the editor reports back is ignored.
    void press(int key) {
        bool clearVariables = false;
        editor->injectKeyEvent(key, int(DEMO_OBJECT_TYPES.size()), clearVariables);
    }

    // F3 is held for one key only and released afterwards, so later presses are not seen with F3
    // down.
    void pressWithF3(int key) {
        GLManager::getKeyboardManager()->keyPressed[KeyboardManager::KEYASCII_F3] = true;
        press(key);
        GLManager::getKeyboardManager()->keyPressed[KeyboardManager::KEYASCII_F3] = false;
    }

    void type(const std::string& text) {
        for (const char c : text) {
            press(c);
        }
    }

    // Every mouse event uses the left button; type is one of MouseEvent's kinds.
    void mouse(int type, int x, int y) {
        bool clearVariables = false;
        editor->injectMouseEvent(MouseEvent{x, y, GLManager::MOUSE_LEFT_BUTTON, type},
                                 int(DEMO_OBJECT_TYPES.size()), clearVariables);
    }

    // Draws a frame (so that the top box takes its width and place) and
    // clicks the middle of one of its rows.
    void clickTop(int row) {
        draw();
        const EditorBox* const box = editor->editorBoxes.back();
        // The 55 + 50 * row offset assumes a one-line title bar: row 3 is clicked 205 pixels below
        // the box's top, at its middle column.
        const Int2 p = box->getPosition() + Int2(box->getWidth() / 2, 55 + 50 * row);
        mouse(MouseEvent::PRESSED, p.x(), p.y());
        mouse(MouseEvent::RELEASED, p.x(), p.y());
    }

    // F10 puts the "Menu" box on top, and then one of its rows is clicked.
    void openFromMenu(int menuRow) {
        press(KeyboardManager::KEYASCII_F10);
        clickTop(menuRow);
    }

    // Each pass draws so the top box has its current place, then clicks 10 pixels in from its
    // right and top edges, where the close corner is.
    void closeAll() {
        while (!editor->editorBoxes.empty()) {
            draw();
            const EditorBox* const box = editor->editorBoxes.back();
            const Int2 corner = box->getPosition() + Int2(box->getWidth() - 10, 10);
            mouse(MouseEvent::PRESSED, corner.x(), corner.y());
            mouse(MouseEvent::RELEASED, corner.x(), corner.y());
        }
    }

    void draw() {
        // The background is cleared on each frame, so pixels read or saved afterwards show only
        // this frame.
        GLManager::clearBackground(GLManager::Color(BACKGROUND.red, BACKGROUND.green, BACKGROUND.blue, 255));
        GLManager::getScene2D()->set2DMode();
        editor->drawEditor2D(*font, int(DEMO_OBJECT_TYPES.size()), DEMO_OBJECT_TYPES);
    }

    // Width is the widest line's glyph width at scale 1, and height is the line count times the
    // font image's height; a two-line text is twice the image's height tall.
    Rect rectOf(const PlacedText& text) const {
        int width = 0;
        for (const std::string& line : linesOf(text.text)) {
            width = std::max(width, font->getWidth(line.c_str(), -1, 1.f));
        }
        const int height = int(linesOf(text.text).size()) * font->getImage().getHeight();
        return Rect{text.position.x(), text.position.y(), text.position.x() + width, text.position.y() + height};
    }

    // The texts of one layer lie inside the window and do not overlap.
    void expectLaidOut(const std::vector<PlacedText>& texts) const {
        // Each pair is checked once, because j starts after i.
        for (size_t i = 0; i < texts.size(); i++) {
            const Rect r = rectOf(texts[i]);
            EXPECT_TRUE(r.inside(WINDOW)) << '"' << texts[i].text << "\" at " << r;
            for (size_t j = i + 1; j < texts.size(); j++) {
                EXPECT_FALSE(r.overlaps(rectOf(texts[j])))
                    << '"' << texts[i].text << "\" at " << r << " and \"" << texts[j].text << "\" at "
                    << rectOf(texts[j]);
            }
        }
    }

    void expectOverlayLaidOut() const {
        const std::vector<PlacedText> texts =
            editor->getOverlayTexts(*font, int(DEMO_OBJECT_TYPES.size()), DEMO_OBJECT_TYPES);
        expectLaidOut(texts);
        for (const PlacedText& text : texts) {
            // "Menu" is the one overlay text that may lie on the menu button.
            if (text.text != "Menu") {
                EXPECT_FALSE(rectOf(text).overlaps(MENU_BUTTON)) << '"' << text.text << '"';
            }
        }
    }

    // The box, its close corner and its picture in the window, off its edges
    // by the margin; the title within the title bar and each label within its
    // plate's height and the box's width, on at most two lines, nothing of
    // them lost.
    void expectBoxLaidOut(const EditorBox& box) const {
        SCOPED_TRACE(box.getTitle());
        const Int2 p = box.getPosition();
        const int m = EditorBox::WINDOW_MARGIN;
        // The window shrunk by WINDOW_MARGIN on every side; the box must keep this distance from
        // each edge.
        const Rect inner{m, m, WINDOW.right - m, WINDOW.bottom - m};
        EXPECT_TRUE((Rect{p.x(), p.y(), p.x() + box.getWidth(), p.y() + box.getFullHeight()}.inside(inner)))
            << "box at " << p << " of " << box.getWidth() << " x " << box.getFullHeight();
        // The texts come title first, then one label per button row, in row order; the assertion
        // below relies on this.
        const std::vector<PlacedText> texts = box.getTexts(*font, WINDOW.right);
        expectLaidOut(texts);
        ASSERT_EQ(texts.size(), box.getButtons().size() + 1);
        EXPECT_LE(linesOf(texts[0].text).size(), 2u) << texts[0].text;
        EXPECT_EQ(joinedLines(texts[0].text), box.getTitle());
        // The title must stay left of the close corner, which takes CLOSE_SIZE pixels at the right
        // of the title bar.
        EXPECT_TRUE(rectOf(texts[0]).inside(Rect{p.x(), p.y(), p.x() + box.getWidth() - EditorBox::CLOSE_SIZE,
                                                 p.y() + box.getTitleBarHeight()}))
            << "title at " << rectOf(texts[0]);
        for (size_t row = 0; row < box.getButtons().size(); row++) {
            const PlacedText& label = texts[row + 1];
            // Plates start below the title bar, which can be two lines tall, and step down by
            // ROW_HEIGHT. They run from 10 pixels inside the left edge to 10 pixels inside the
            // right edge and are PLATE_HEIGHT tall.
            const int plateTop = p.y() + box.getTitleBarHeight() + EditorBox::ROW_HEIGHT * int(row);
            const Rect plate{p.x() + 10, plateTop, p.x() + box.getWidth() - 10, plateTop + EditorBox::PLATE_HEIGHT};
            EXPECT_LE(linesOf(label.text).size(), 2u) << label.text;
            EXPECT_TRUE(rectOf(label).inside(plate)) << '"' << label.text << "\" at " << rectOf(label) << " in "
                                                     << plate;
            EXPECT_EQ(joinedLines(label.text), box.getButtons()[row]);
        }
    }

    // Draws the state, keeps its screenshot and checks every layer.
    void checkState(const std::string& name) {
        // Failures from the overlay and from each box are tagged with the state's name.
        SCOPED_TRACE(name);
        draw();
        saveScreenshot("editor_layout_" + name);
        expectOverlayLaidOut();
        for (const EditorBox* box : editor->editorBoxes) {
            expectBoxLaidOut(*box);
        }
    }

    std::unique_ptr<Font> font;
    std::unique_ptr<IndexedWorld> world;
    std::unique_ptr<Editor3D> editor;
};

TEST_F(EditorLayoutTest, OverlaysHoldFarCoordinatesBesideTheMenuButton) {
    // Region-sized values and six-digit coordinates make the cursor text as wide as it can get, to
    // check that it still clears the menu button.
    const Int3 cursors[] = {Int3(0, 0, 0), Int3(-56 * 16, 0, -24 * 16), Int3(999999, 999999, 999999),
                            Int3(-999999, -999999, -999999), Int3(-123456, 54321, -987654)};
    int i = 0;
    for (const Int3& cursor : cursors) {
        editor->cursorIndex = cursor;
        // Type 6 is the last of the demo world's seven cube types, and object type 1 is "Totem".
        editor->currentCubeType = 6;
        editor->currentObjectType = 1;
        checkState("overlays_" + std::to_string(i++));
    }
}

TEST_F(EditorLayoutTest, EveryMenuBoxFitsTheWindow) {
    struct Case {
        const char* name;
        std::vector<int> clicks; // rows clicked after opening "Menu"
    };
    const Case cases[] = {
        {"menu", {}},
        {"help", {HELP}},
        {"cube_types", {CUBE_TYPES}},
        {"select_cube_type", {CUBE_TYPES, 0}},
        {"object_types", {OBJECT_TYPES}},
        {"landscapes", {LANDSCAPES}},
        {"configure_cubes", {LANDSCAPES, CONFIGURE_CUBES}},
        {"configure_accuracy", {LANDSCAPES, CONFIGURE_ACCURACY}},
        {"configure_factor", {LANDSCAPES, CONFIGURE_FACTOR}},
        {"configure_objects", {LANDSCAPES, CONFIGURE_OBJECTS}},
        {"one_region", {LANDSCAPES, ONE_REGION}},
        {"random_objects", {RANDOM_OBJECTS}},
        {"delete", {DELETE}},
        {"shadows", {SHADOWS}},
        {"optimization", {OPTIMIZATION}},
        {"save_and_load", {SAVE_AND_LOAD}},
    };
    // The demo world must give seven cube types, which the cube-type boxes and the message test
    // rely on.
    ASSERT_EQ(world->getNbCubeType(), 7);
    // A far cursor keeps the overlay at its widest while each box is checked.
    editor->cursorIndex = Int3(-123456, 54321, -987654);
    for (const Case& c : cases) {
        press(KeyboardManager::KEYASCII_F10);
        for (const int row : c.clicks) {
            clickTop(row);
        }
        checkState(std::string("box_") + c.name);
        // Each case closes its boxes, so the next F10 starts again from "Menu" alone.
        closeAll();
    }
}

TEST_F(EditorLayoutTest, MessageBoxesFitTheWindow) {
    // Type 2 of 7 leaves fewer than six types from it.
    editor->currentCubeType = 2;
    openFromMenu(LANDSCAPES);
    clickTop(WHOLE_WORLD_8);
    ASSERT_EQ(editor->editorBoxes.back()->getTitle(),
              "There must be min 6 cubes types, and you must select first of the 6!");
    checkState("message_six_cube_types");
    closeAll();

    // No world_heightmap.png in the working folder.
    editor->currentCubeType = 0;
    openFromMenu(LANDSCAPES);
    clickTop(WHOLE_WORLD_8);
    ASSERT_EQ(editor->editorBoxes.back()->getTitle(), "Missing heightmap file!");
    checkState("message_missing_heightmap");
    closeAll();

    // A message wider than the window on one line.
    ASSERT_TRUE(glharness::writeFlatPng("world_heightmap.png", 1024, 1024, BACKGROUND));
    ASSERT_TRUE(glharness::writeFlatPng("world_groundmap.png", 512, 512, BACKGROUND));
    openFromMenu(LANDSCAPES);
    clickTop(WHOLE_WORLD_8);
    ASSERT_EQ(editor->editorBoxes.back()->getTitle(),
              "Pictures of different sizes: world_heightmap.png is 1024x1024, world_groundmap.png is 512x512");
    checkState("message_pictures_of_different_sizes");
}

TEST_F(EditorLayoutTest, DialogFitsTheWindowAtEveryStepWithLongAnswers) {
    const char* const names[6] = {
        "grass_with_small_flowers_and_a_rather_long_name_top.png",
        "dark_dirt_under_the_grass_bottom_face_texture.png",
        "grass_side_with_dirt_and_roots_showing_front.png",
        "grass_side_with_dirt_and_roots_showing_back.png",
        "grass_side_with_dirt_and_roots_showing_left.png",
        "grass_side_with_dirt_and_roots_showing_right_side.png",
    };
    editor->cursorIndex = Int3(-123456, 54321, -987654);
    // F3 with 'q' starts the cube-type dialog at step 1, as the assertion inside the loop checks.
    pressWithF3('q');
    for (int step = 1; step <= Editor3D::DIALOG_STEP_COUNT; step++) {
        // The first six steps each take one long texture name, typed after the field is erased so
        // earlier text does not run on.
        if (step <= 6) {
            editor->editText.eraseText();
            type(names[step - 1]);
        }
        ASSERT_EQ(editor->cubeTypeCreationStep, step);
        checkState("dialog_step_" + std::to_string(step));
        if (step <= 6) {
            // 13 is Enter, which hands over the name. Later steps take 'y' at step 8 and 'n'
            // elsewhere, and nothing follows the last step.
            press(13);
        } else if (step < Editor3D::DIALOG_STEP_COUNT) {
            press(step == 8 ? 'y' : 'n');
        }
    }
}

TEST_F(EditorLayoutTest, NameWiderThanTheWindowIsCutOntoLinesBelowItsPrompt) {
    pressWithF3('q');
    // The name is set directly rather than typed; after Enter the field is erased, so the 150 'w's
    // can come back only as the overlay's display of the handed-over answer.
    editor->editText.text = std::string(150, 'w');
    press(13);
    editor->editText.eraseText();
    draw();
    saveScreenshot("editor_layout_dialog_very_long_name");
    expectOverlayLaidOut();
    const std::vector<PlacedText> texts =
        editor->getOverlayTexts(*font, int(DEMO_OBJECT_TYPES.size()), DEMO_OBJECT_TYPES);
    std::string answer;
    for (const PlacedText& text : texts) {
        // Pieces starting with 'w' are glued together in order; their concatenation must be the
        // whole name, so cutting it into lines neither drops nor repeats a character.
        if (text.text.find('w') == 0) {
            answer += text.text;
        }
    }
    EXPECT_EQ(answer, std::string(150, 'w'));
}

TEST_F(EditorLayoutTest, BoxDraggedOutOfTheWindowComesBackWithItsTitleBarAndCloseCorner) {
    press(KeyboardManager::KEYASCII_F10);
    draw();
    const EditorBox& box = *editor->editorBoxes.back();
    // The targets are far beyond the top-left, far beyond the bottom-right, near the bottom-right
    // corner and near the bottom-left corner.
    const Int2 targets[] = {Int2(-400, -300), Int2(1500, 1200), Int2(790, 590), Int2(5, 590)};
    for (const Int2& target : targets) {
        SCOPED_TRACE(target);
        // The drag grabs 10 pixels into the title bar from wherever the last drag left the box;
        // the reference stays on the same top box.
        const Int2 from = box.getPosition() + Int2(10, 10);
        mouse(MouseEvent::PRESSED, from.x(), from.y());
        mouse(MouseEvent::MOTION_WITH_BUTTON, target.x(), target.y());
        mouse(MouseEvent::RELEASED, target.x(), target.y());
        draw();
        expectBoxLaidOut(box);
    }
    // The close corner answers where it is drawn.
    const Int2 corner = box.getPosition() + Int2(box.getWidth() - 10, 10);
    // After the last drag, a press alone on the drawn corner must close the only box.
    mouse(MouseEvent::PRESSED, corner.x(), corner.y());
    EXPECT_TRUE(editor->editorBoxes.empty());
}

TEST_F(EditorLayoutTest, BoxTallerThanTheWindowKeepsItsTitleBarOnScreen) {
    // Ten more types on the seven demo ones give the 17 rows asserted below, enough to make the
    // box taller than the window.
    for (int i = 0; i < 10; i++) {
        const bool flags[3] = {true, true, true};
        addUniformCubeType(*world, "dirt.png", flags, true);
    }
    openFromMenu(CUBE_TYPES);
    clickTop(0);
    draw();
    saveScreenshot("editor_layout_select_cube_type_17");
    const EditorBox& box = *editor->editorBoxes.back();
    ASSERT_EQ(box.getButtons().size(), 17u);
    // The box is pinned to the top margin so its title bar stays visible, while its sides stay
    // within the window.
    EXPECT_EQ(box.getPosition().y(), EditorBox::WINDOW_MARGIN);
    EXPECT_GE(box.getPosition().x(), 0);
    EXPECT_LE(box.getPosition().x() + box.getWidth(), WINDOW.right);
}

// On the screen, every label of the menu ends inside its plate: the box's
// margin right of the plates shows the box's own colour beside every row.
TEST_F(EditorLayoutTest, MenuLabelsEndInsideTheirPlatesOnScreen) {
    press(KeyboardManager::KEYASCII_F10);
    draw();
    const EditorBox& box = *editor->editorBoxes.back();
    const Int2 p = box.getPosition();
    // The strip of the box right of the plates, whose ends are 10 pixels short of the box's right
    // edge.
    const int marginLeft = p.x() + box.getWidth() - 10;
    // Two pixels below the first plate lies the gap between rows, where the box's own colour is
    // read 5 pixels into the strip.
    const int firstGap = p.y() + EditorBox::TITLE_HEIGHT + EditorBox::PLATE_HEIGHT + 2;
    const glharness::Rgb boxColour = readPixel(marginLeft + 5, firstGap);
    for (size_t row = 0; row < box.getButtons().size(); row++) {
        // TITLE_HEIGHT is used directly because the menu's title fits on one line.
        const int plateTop = p.y() + EditorBox::TITLE_HEIGHT + EditorBox::ROW_HEIGHT * int(row);
        int covered = 0;
        for (int y = plateTop; y < plateTop + EditorBox::PLATE_HEIGHT; y++) {
            for (int x = marginLeft; x < p.x() + box.getWidth(); x++) {
                // A pixel more than 3 away from the box colour in the strip counts as label ink
                // running past the plate.
                covered += pixelNear(x, y, boxColour, 3) ? 0 : 1;
            }
        }
        EXPECT_EQ(covered, 0) << '"' << box.getButtons()[row] << "\" runs past its plate";
    }
}
