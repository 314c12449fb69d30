// The editor's menu boxes, walked with synthetic mouse events: where each box
// opens, its rows, the marks of the configuration boxes, the message boxes,
// and what every row does to the world and to the editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Editor3D.h"
#include "Editor3DWorldGeneration.h"
#include "EditorBox.h"
#include "EditorFixture.h"
#include "KeyboardManager.h"
#include "OutputCapture.h"
#include "TestFiles.h"

namespace {

typedef std::vector<std::string> Labels;

// The text of the message box opened when fewer than six types exist from the current type on.
const char* const SIX_TYPES = "There must be min 6 cubes types, and you must select first of the 6!";

// Menu rows.
enum { HELP, CUBE_TYPES, OBJECT_TYPES, LANDSCAPES, RANDOM_OBJECTS, DELETE, SHADOWS, OPTIMIZATION, SAVE_AND_LOAD };

} // namespace

class Editor3DMenusTest : public EditorFixture {
protected:
    void mouse(int type, int x, int y) {
        bool clearVariables = false;
        // The left button is always used; the editor must never ask the caller to clear its
        // variables.
        editor->injectMouseEvent(MouseEvent{x, y, GLManager::MOUSE_LEFT_BUTTON, type}, objectTypes, clearVariables);
        EXPECT_FALSE(clearVariables);
    }

    // A press and a release on a row of a box that was not drawn yet (50 wide).
    void click(const EditorBox* box, int row) {
        const Int2 p = box->getPosition();
        // Row centres: 55 pixels below the box's top for row 0, then 50 pixels per row; the x
        // offset of 20 falls inside a box that is 50 wide before its first draw.
        mouse(MouseEvent::PRESSED, p.x() + 20, p.y() + 55 + 50 * row);
        mouse(MouseEvent::RELEASED, p.x() + 20, p.y() + 55 + 50 * row);
    }

    void clickTop(int row) { click(top(), row); }

    // Opens "Menu" and clicks one of its rows.
    void openSubmenu(int menuRow) {
        press(KeyboardManager::KEYASCII_F10);
        clickTop(menuRow);
    }

    void press(int key) {
        bool clearVariables = false;
        // The clearVariables flag is ignored here, unlike in mouse.
        editor->injectKeyEvent(key, objectTypes, clearVariables);
    }

    // The last box in the list is the top one, the one that is drawn over the others.
    const EditorBox* top() const { return editor->editorBoxes.back(); }

    Labels titles() const {
        Labels all;
        for (const EditorBox* box : editor->editorBoxes) {
            all.push_back(box->getTitle());
        }
        return all;
    }

    void addTypes(int count) {
        for (int i = 0; i < count; i++) {
            addType();
        }
    }

    // The stderr text of an action.
    template <class F>
    std::string errorsOf(F action) {
        StderrCapture stderrCapture;
        action();
        return stderrCapture.take();
    }

    // The editor over a new empty world of these edges, saving into worldFile.
    void useWorld(float cubeEdge, int regionEdge, const std::string& worldFile) {
        // The editor is dropped before the world it points into; the configuration is written
        // before the new world is built, so the world and the editor's labels read the new edges.
        editor.reset();
        world.reset();
        XMLSimple& config = deviceManager->getConfig();
        config.doubles["size_one_cube"] = cubeEdge;
        config.ints["size_one_region"] = regionEdge;
        world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
        editor = std::make_unique<Editor3D>(*font, world.get(), worldFile, "world.lua");
    }

    int objectTypes = 0;
};

TEST_F(Editor3DMenusTest, MenuRowsReplaceTheMenuWithTheirBoxes) {
    struct Case {
        int row;
        const char* title;
        Labels labels;
    };
    // Each menu row replaces the Menu box with one box at (150, 100); among them only Help carries
    // a picture and has no rows.
    const Case cases[] = {
        {HELP, "Help", {}},
        {CUBE_TYPES,
         "Cube aggregate types",
         {"Select a cube type", "Previous cube type [F3+PgDown]", "Next cube type [F3+PgUp]",
          "Remove last cube type [F3+r]", "Modify current cube type [F3+m]", "Add a new cube type [F3+q]"}},
        {OBJECT_TYPES,
         "Script object types",
         {"Previous script object type [t+PgDown]", "Next script object type [t+PgUp]"}},
        {LANDSCAPES,
         "Generate landscapes",
         {"Configure number of additional random cubes", "Configure heightmap accuracy",
          "Configure heightmap height factor", "Configure number of custom objects", "Generate one region",
          "Generate 8x8 regions, using 'world_heightmap.png' (32x32 cubes, 32 units across) [F4+g]",
          "Generate 32x32 regions, using 'world_heightmap.png' (128x128 cubes, 128 units across)",
          "Generate 64x64 regions, using 'world_heightmap.png' (256x256 cubes, 256 units across)",
          "Generate floating islands on 8x8 regions", "Generate floating holes on 8x8 regions"}},
        {RANDOM_OBJECTS,
         "Generate random objects",
         {"Configure number of custom objects", "Add random objects on 2x2 regions",
          "Add random objects on 8x8 regions", "Add random objects on 32x32 regions"}},
        {DELETE,
         "Delete cubes and objects",
         {"Delete cube or object below cursor [del]", "Delete the nearest cube or object in region [F5+del]",
          "Parallelepiped hole of radius NUMBER [(F5+)NUMBER+p]", "Spherical hole of radius NUMBER [(F5+)NUMBER+s]",
          "Clear all cubes and objects in current region [F2+DEL]",
          "Clear all cubes and objects in 8x8x8 regions around cursor",
          "Clear all cubes and objects in 32x32x32 regions around cursor",
          "Clear all cubes and objects in all regions [F4+DEL]"}},
        {SHADOWS, "Shadows calculation", {"calculate shadows current region", "calculate shadows all regions"}},
        {OPTIMIZATION,
         "Cubes optimization",
         {"optimize current region", "optimize 8x8x8 regions", "optimize 32x32x32 regions", "optimize all regions"}},
        {SAVE_AND_LOAD,
         "Save and load",
         {"Save world into world.dat [Ctrl+s]", "Load world from world.dat [Ctrl+l]"}},
    };
    press(KeyboardManager::KEYASCII_F10);
    EXPECT_EQ(top()->getButtons(),
              Labels({"Help", "Cube aggregate types", "Script object types", "Generate landscapes",
                      "Generate random objects", "Delete cubes and objects", "Shadows calculation",
                      "Cubes optimization", "Save and load"}));
    // The Menu box is at (100, 50), so (140, 60) is its close corner; a press alone closes it.
    mouse(MouseEvent::PRESSED, 140, 60);
    ASSERT_TRUE(editor->editorBoxes.empty());
    for (const Case& c : cases) {
        // Opens the menu without F10, so each case starts with only the Menu box.
        editor->openMenuBox_();
        clickTop(c.row);
        EXPECT_EQ(titles(), Labels({c.title})) << c.title;
        EXPECT_EQ(top()->getPosition(), Int2(150, 100)) << c.title;
        EXPECT_EQ(top()->getButtons(), c.labels) << c.title;
        EXPECT_EQ(top()->getPicture() != nullptr, c.row == HELP) << c.title;
        // Closed by its corner: the box's right edge is still 50 pixels off its left.
        mouse(MouseEvent::PRESSED, 190, 110);
        mouse(MouseEvent::RELEASED, 190, 110);
        EXPECT_TRUE(editor->editorBoxes.empty()) << c.title;
    }
}

// The README's row of the menu names every row of the menu, in order, as the menu writes it.
TEST_F(Editor3DMenusTest, TheReadmeNamesTheMenuRowsAsTheMenuDoes) {
    const std::string readme = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/README.md");
    // The README's row for F10 is the one that starts with "| F10" at the beginning of a line.
    const size_t start = readme.find("\n| F10");
    ASSERT_NE(start, std::string::npos) << "no row of F10 in the README";
    const std::string row = readme.substr(start, readme.find('\n', start + 1) - start);
    press(KeyboardManager::KEYASCII_F10);
    size_t after = 0;
    for (const std::string& label : top()->getButtons()) {
        // Each label must appear in double quotes at or after where the previous one was found,
        // which checks both presence and order.
        const size_t at = row.find("\"" + label + "\"", after);
        EXPECT_NE(at, std::string::npos) << label << " is not named, or not in the menu's order: " << row;
        // A missing label keeps the previous position, so the labels after it are still checked
        // for order.
        after = at == std::string::npos ? after : at;
    }
}

// The landscape rows state the land that they generate with the cube and
// region edges in force; the save and load rows name the world file in use.
TEST_F(Editor3DMenusTest, RowsStateTheLandTheyGenerateAndTheWorldFileInUse) {
    struct Case {
        float cubeEdge;
        int regionEdge;
        const char* worldFile;
        Labels landscapes; // rows 5 to 7
        const char* oneRegion;
        Labels saveAndLoad;
    };
    // The spans scale with the configured edges. With cubes 8 units wide and regions 16 cubes: 8 x
    // 16 = 128 cubes across for 8x8 regions, and 128 x 8 = 1024 units. With 0.7 and 7: 56 cubes
    // and 39.2 units. The 32x32 and 64x64 rows are four and eight times the 8x8 row.
    const Case cases[] = {
        {8.f, 16, "world.dat",
         {"Generate 8x8 regions, using 'world_heightmap.png' (128x128 cubes, 1024 units across) [F4+g]",
          "Generate 32x32 regions, using 'world_heightmap.png' (512x512 cubes, 4096 units across)",
          "Generate 64x64 regions, using 'world_heightmap.png' (1024x1024 cubes, 8192 units across)"},
         "One region (16x16 cubes) [g]",
         {"Save world into world.dat [Ctrl+s]", "Load world from world.dat [Ctrl+l]"}},
        {2.5f, 20, "other.dat",
         {"Generate 8x8 regions, using 'world_heightmap.png' (160x160 cubes, 400 units across) [F4+g]",
          "Generate 32x32 regions, using 'world_heightmap.png' (640x640 cubes, 1600 units across)",
          "Generate 64x64 regions, using 'world_heightmap.png' (1280x1280 cubes, 3200 units across)"},
         "One region (20x20 cubes) [g]",
         {"Save world into other.dat [Ctrl+s]", "Load world from other.dat [Ctrl+l]"}},
        {0.7f, 7, "saves/island.dat",
         {"Generate 8x8 regions, using 'world_heightmap.png' (56x56 cubes, 39.2 units across) [F4+g]",
          "Generate 32x32 regions, using 'world_heightmap.png' (224x224 cubes, 156.8 units across)",
          "Generate 64x64 regions, using 'world_heightmap.png' (448x448 cubes, 313.6 units across)"},
         "One region (7x7 cubes) [g]",
         {"Save world into saves/island.dat [Ctrl+s]", "Load world from saves/island.dat [Ctrl+l]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worldFile);
        useWorld(c.cubeEdge, c.regionEdge, c.worldFile);
        openSubmenu(LANDSCAPES);
        const Labels& rows = top()->getButtons();
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(Labels(rows.begin() + 5, rows.begin() + 8), c.landscapes);
        // Row 4 opens the one-region box, whose first row names the region's size in cubes.
        clickTop(4);
        EXPECT_EQ(top()->getButtons().at(0), c.oneRegion);
        openSubmenu(SAVE_AND_LOAD);
        EXPECT_EQ(top()->getButtons(), c.saveAndLoad);
    }
}

TEST_F(Editor3DMenusTest, CubeTypeRowsChangeRemoveModifyAndAdd) {
    struct Case {
        int row;
        int currentBefore;
        int currentAfter;
        int typesAfter;
        int dialogStep;
        bool boxStays;
    };
    // Starting from three types: rows 1 and 2 step to the previous or next type and stay at the
    // first or last; row 3 removes the last type and moves the current one back onto what remains;
    // rows 4 and 5 open the dialog at step 1 and close the box.
    const Case cases[] = {
        {1, 2, 1, 3, 0, true}, {1, 0, 0, 3, 0, true}, {2, 1, 2, 3, 0, true}, {2, 2, 2, 3, 0, true},
        {3, 2, 1, 2, 0, true}, {4, 1, 1, 2, 1, false}, {5, 1, 1, 2, 1, false},
    };
    addTypes(3);
    openSubmenu(CUBE_TYPES);
    for (const Case& c : cases) {
        editor->currentCubeType = c.currentBefore;
        // The dialog opened by rows 4 and 5 is reset so that it does not carry into the next case.
        editor->cubeTypeCreationStep = 0;
        if (editor->editorBoxes.empty()) {
            openSubmenu(CUBE_TYPES);
        }
        click(top(), c.row);
        EXPECT_EQ(editor->currentCubeType, c.currentAfter) << "row " << c.row;
        EXPECT_EQ(world->getNbCubeType(), c.typesAfter) << "row " << c.row;
        EXPECT_EQ(editor->cubeTypeCreationStep, c.dialogStep) << "row " << c.row;
        EXPECT_EQ(editor->editorBoxes.size(), c.boxStays ? 1u : 0u) << "row " << c.row;
    }
    EXPECT_FALSE(editor->isModifyingCubeType) << "row 5 adds";

    // With no type, removing and modifying do nothing.
    while (world->getNbCubeType() > 0) {
        world->removeLastCubeType();
    }
    editor->cubeTypeCreationStep = 0;
    editor->currentCubeType = 0;
    openSubmenu(CUBE_TYPES);
    // With no type, removing keeps the current index and modifying opens no dialog; the box is
    // closed either way.
    clickTop(3);
    clickTop(4);
    EXPECT_EQ(editor->currentCubeType, 0);
    EXPECT_EQ(editor->cubeTypeCreationStep, 0);
    EXPECT_TRUE(editor->editorBoxes.empty());
}

TEST_F(Editor3DMenusTest, SelectACubeTypeListsTheTypesWithTheirIcons) {
    std::filesystem::create_directory("cube_textures");
    ASSERT_TRUE(glharness::writeFlatPng("cube_textures/grass.png", 60, 20, {0, 200, 0}));
    const bool flags[3] = {true, true, true};
    // Type 0 has a readable picture, type 1 no name, type 2 a file that does not exist, and type 3
    // a file that is not a picture.
    world->addCubeType("grass.png", "", "", "", "", "", flags, true);
    world->addCubeType("", "", "", "", "", "", flags, true);
    world->addCubeType("missing.png", "", "", "", "", "", flags, true);
    testfiles::writeFile("cube_textures/words.png", "not a picture\n");
    world->addCubeType("words.png", "", "", "", "", "", flags, true);
    openSubmenu(CUBE_TYPES);
    // Clicking "Select a cube type" loads the icons, and its errors are collected.
    const std::string errors = errorsOf([&] { clickTop(0); });
    // Type numbers in the messages and in the rows start at 1, while ids start at 0.
    EXPECT_NE(errors.find("ERROR : No icon for the cube type 3: cannot load 'cube_textures/missing.png'."),
              std::string::npos)
        << "icons without an image are left out";
    EXPECT_NE(errors.find("ERROR : No icon for the cube type 4: cannot load 'cube_textures/words.png'."),
              std::string::npos)
        << "nor are icons of a file that is not a picture";
    EXPECT_EQ(titles(), Labels({"Select a cube type"}));
    EXPECT_EQ(top()->getPosition(), Int2(200, 150)) << "in the place of the cube types box";
    EXPECT_EQ(top()->getButtons(), Labels({"1", "2", "3", "4"}));
    // Only type 0 gets an icon, keyed by its id.
    ASSERT_EQ(top()->getIcons().size(), 1u);
    EXPECT_EQ(top()->getIcons().begin()->first, 0);

    clickTop(1);
    EXPECT_EQ(editor->currentCubeType, 1);
    world->removeLastCubeType();
    // Row 3 names a type that no longer exists, so the current type stays and the box stays open.
    clickTop(3);
    EXPECT_EQ(editor->currentCubeType, 1) << "a type removed meanwhile cannot be chosen";
    EXPECT_EQ(titles(), Labels({"Select a cube type"}));
}

TEST_F(Editor3DMenusTest, ScriptObjectTypeRowsStayWithinTheTypes) {
    objectTypes = 2;
    openSubmenu(OBJECT_TYPES);
    // With two object types, Next twice stays at the last (1) and Previous twice stays at the
    // first (0).
    const int rows[] = {1, 1, 0, 0};
    const int expected[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; i++) {
        clickTop(rows[i]);
        EXPECT_EQ(editor->currentObjectType, expected[i]) << "click " << i;
    }
    EXPECT_EQ(titles(), Labels({"Script object types"}));
}

// Each type row names in brackets the keys that do what the row does: the
// hint is read from the label, its keys pressed from the same start, and
// both must end on the same type.
TEST_F(Editor3DMenusTest, TypeRowHintsNameTheKeysThatDoTheSame) {
    struct Case {
        int menuRow;
        int row;
        int* current;
    };
    // Each row is paired with the editor field that it changes, so one loop checks cube types and
    // object types alike.
    const Case cases[] = {
        {CUBE_TYPES, 1, &editor->currentCubeType},
        {CUBE_TYPES, 2, &editor->currentCubeType},
        {OBJECT_TYPES, 0, &editor->currentObjectType},
        {OBJECT_TYPES, 1, &editor->currentObjectType},
    };
    addTypes(3);
    objectTypes = 3;
    for (const Case& c : cases) {
        openSubmenu(c.menuRow);
        const std::string label = top()->getButtons()[c.row];
        SCOPED_TRACE(label);
        *c.current = 1;
        clickTop(c.row);
        const int byRow = *c.current;
        ASSERT_NE(byRow, 1) << "the row changes the type";
        // Closed by its corner, the box not drawn yet (50 wide).
        const Int2 corner = top()->getPosition() + Int2(40, 10);
        mouse(MouseEvent::PRESSED, corner.x(), corner.y());
        mouse(MouseEvent::RELEASED, corner.x(), corner.y());
        ASSERT_TRUE(editor->editorBoxes.empty());

        // Reads the hint from the label: "[F3+PgUp]" gives modifier "F3" and key "PgUp".
        const size_t open = label.find('[');
        const size_t plus = label.find('+', open);
        ASSERT_NE(plus, std::string::npos);
        const std::string modifier = label.substr(open + 1, plus - open - 1);
        const std::string page = label.substr(plus + 1, label.find(']', plus) - plus - 1);
        ASSERT_TRUE(modifier == "F3" || modifier == "t") << modifier;
        ASSERT_TRUE(page == "PgUp" || page == "PgDown") << page;
        // The modifier is held only through the key press, as the editor reads it from keyPressed.
        const int held = modifier == "F3" ? int(KeyboardManager::KEYASCII_F3) : int('t');
        *c.current = 1;
        GLManager::getKeyboardManager()->keyPressed[held] = true;
        press(page == "PgUp" ? KeyboardManager::KEYASCII_PAGEUP : KeyboardManager::KEYASCII_PAGEDOWN);
        GLManager::getKeyboardManager()->keyPressed[held] = false;
        EXPECT_EQ(*c.current, byRow) << "the hinted keys";
    }
}

TEST_F(Editor3DMenusTest, ConfigurationBoxesMarkTheCurrentValueAndCloseOnAChoice) {
    struct Case {
        int landscapesRow;
        Labels labels;
        int markedBefore;
        int chosen;
        float (*value)();
        float chosenValue;
    };
    // Each configuration box marks the current value with " <= ". The first round marks the value
    // the test starts from, the second the one chosen in the first round. The chosen row sets a
    // static setting of the world generation, so the values persist across boxes.
    const Case cases[] = {
        {0,
         {"None", "From 0 to 20", "From 0 to 50", "From 0 to 100", "From 0 to 250", "From 0 to 600", "From 0 to 1000"},
         0,
         6,
         [] { return float(Editor3DWorldGeneration::nbMaxCubesRandomGeneration); },
         1000.f},
        {1,
         {"Subdivision 1 cube: very accurate", "Subdivision 2 cubes", "Subdivision 4 cubes", "Subdivision 8 cubes"},
         0,
         2,
         [] { return float(Editor3DWorldGeneration::nbCubesOneSubdivision); },
         4.f},
        {2,
         {"x0.1 (small)", "x0.2 (medium)", "x0.4 (big)", "x1 (very big)"},
         1,
         0,
         [] { return Editor3DWorldGeneration::heightmapFactor; },
         0.1f},
        {3,
         {"None", "From 0 to 5", "From 0 to 20", "From 0 to 100"},
         0,
         3,
         [] { return float(Editor3DWorldGeneration::nbMaxObjectsRandomGeneration); },
         100.f},
    };
    openSubmenu(LANDSCAPES);
    const EditorBox* const landscapes = top();
    for (const Case& c : cases) {
        for (int round = 0; round < 2; round++) {
            click(landscapes, c.landscapesRow);
            ASSERT_EQ(editor->editorBoxes.size(), 2u);
            EXPECT_EQ(top()->getTitle(), landscapes->getButtons()[c.landscapesRow]);
            // The configuration box opens at (100, 50), not at the landscapes box's (150, 100),
            // and stacks on top of it.
            EXPECT_EQ(top()->getPosition(), Int2(100, 50)) << "stacked without parent";
            Labels marked = c.labels;
            marked[round == 0 ? c.markedBefore : c.chosen] += " <= ";
            EXPECT_EQ(top()->getButtons(), marked);
            clickTop(c.chosen);
            EXPECT_EQ(c.value(), c.chosenValue);
            EXPECT_EQ(titles(), Labels({"Generate landscapes"})) << "only the configuration box closes";
        }
    }

    // The objects' bound is also set from the random objects box.
    mouse(MouseEvent::PRESSED, 190, 110);
    ASSERT_TRUE(editor->editorBoxes.empty());
    openSubmenu(RANDOM_OBJECTS);
    clickTop(0);
    EXPECT_EQ(top()->getTitle(), "Configure number of custom objects");
    // Row 3 is marked because 100 was chosen in the landscapes box: both boxes set the same value.
    EXPECT_EQ(top()->getButtons()[3], "From 0 to 100 <= ");
    clickTop(1);
    // Row 1 of this box stands for "From 0 to 5".
    EXPECT_EQ(Editor3DWorldGeneration::nbMaxObjectsRandomGeneration, 5);
    EXPECT_EQ(titles(), Labels({"Generate random objects"}));
}

TEST_F(Editor3DMenusTest, GenerationNeedsSixTypesFromTheCurrentOne) {
    addTypes(8);
    openSubmenu(LANDSCAPES);
    clickTop(4);
    EXPECT_EQ(titles(), Labels({"Generate one region"}));
    EXPECT_EQ(top()->getPosition(), Int2(100, 50));

    // With 8 types, current type 3 leaves only types 3 to 7, five in all, so generation refuses
    // and stacks the message box.
    editor->currentCubeType = 3;
    clickTop(0);
    EXPECT_EQ(titles(), Labels({"Generate one region", SIX_TYPES}));
    EXPECT_EQ(top()->getButtons(), Labels({"Ok"}));
    EXPECT_EQ(zoneCount(), 0);
    clickTop(0);
    EXPECT_EQ(titles(), Labels({"Generate one region"}));

    // Current type 2 leaves six types, 2 to 7. Each of the five rows is clicked with the cursor 8
    // cubes higher than for the previous row, and each must add zones.
    for (int kind = 0; kind <= 4; kind++) {
        editor->currentCubeType = 2;
        editor->cursorIndex = Int3(0, 8 * kind, 0);
        const int before = zoneCount();
        clickTop(kind);
        EXPECT_GT(zoneCount(), before) << "kind " << kind;
        EXPECT_EQ(titles(), Labels({"Generate one region"}));
    }
}

TEST_F(Editor3DMenusTest, WholeWorldGenerationWithoutAHeightmapOpensAMessage) {
    addTypes(8);
    openSubmenu(LANDSCAPES);
    editor->currentCubeType = 3;
    // Row 5 checks for six types before anything else, so the six-types message appears first.
    clickTop(5);
    EXPECT_EQ(titles(), Labels({"Generate landscapes", SIX_TYPES}));
    clickTop(0);

    editor->currentCubeType = 2;
    // With enough types, each whole-world row without world_heightmap.png opens the message in
    // place of the landscapes box, at (200, 150).
    for (int row : {5, 6, 7}) {
        clickTop(row);
        EXPECT_EQ(titles(), Labels({"Missing heightmap file!"})) << "row " << row;
        EXPECT_EQ(top()->getPosition(), Int2(200, 150)) << "in the place of the landscapes box";
        EXPECT_EQ(top()->getButtons(), Labels({"Ok"}));
        clickTop(0);
        EXPECT_TRUE(editor->editorBoxes.empty());
        openSubmenu(LANDSCAPES);
    }
    EXPECT_EQ(zoneCount(), 0);
}

// A heightmap too large for a texture: a message box names the picture and
// its size in the place of the landscapes box, and nothing is generated.
TEST_F(Editor3DMenusTest, WholeWorldGenerationFromATooLargePictureOpensAMessage) {
    addTypes(8);
    ASSERT_TRUE(glharness::writeFlatPng("world_groundmap.png", 4, 4, glharness::Rgb{0, 0, 0}));
    std::string huge = testfiles::readFile("world_groundmap.png");
    // Overwrites the eight bytes at offset 16, where a PNG header stores its width and height, so
    // the picture claims the size named in the expected message while its pixels stay small.
    huge.replace(16, 8, std::string("\x00\x00\x27\x10\x00\x00\x27\x10", 8));
    testfiles::writeFile("world_heightmap.png", huge);
    openSubmenu(LANDSCAPES);
    editor->currentCubeType = 2;
    StderrCapture stderrCapture;
    clickTop(5);
    stderrCapture.take();
    EXPECT_EQ(titles(), Labels({"Picture too large: world_heightmap.png is 10000 x 10000 pixels; a picture may be at "
                                "most 8192 pixels on a side"}));
    EXPECT_EQ(top()->getButtons(), Labels({"Ok"}));
    clickTop(0);
    EXPECT_TRUE(editor->editorBoxes.empty());
    EXPECT_EQ(zoneCount(), 0);
    std::remove("world_heightmap.png");
    std::remove("world_groundmap.png");
}

// F4+g and the 8x8 row refuse pictures that cannot be used alike: a message
// box with the reason, the same lines on standard output and standard error,
// nothing generated. The editor goes on: its box closes, and F4+g generates
// once the heightmap is whole.
TEST_F(Editor3DMenusTest, LandscapeKeyRefusesPicturesLikeItsRow) {
    addTypes(6);
    ASSERT_TRUE(glharness::writeFlatPng("world_groundmap.png", 16, 16, glharness::Rgb{0, 0, 0}));
    ASSERT_TRUE(glharness::writeFlatPng("whole.png", 16, 16, glharness::Rgb{90, 60, 30}));
    const std::string whole = testfiles::readFile("whole.png");
    const std::string cutShort = "Unreadable picture world_heightmap.png: unexpected end of file";
    // Each problem with the heightmap is tried by both ways below; the empty heightmap string
    // means that no file is written.
    const struct {
        const char* name;
        std::string heightmap; // "": no file
        std::string problem;
        std::string errors;
    } cases[] = {
        {"heightmap missing", "", "Missing heightmap file!", ""},
        {"heightmap cut short in its pixels", whole.substr(0, whole.size() - 20), cutShort,
         "ERROR : " + cutShort + ": nothing generated\n"},
    };
    const struct {
        const char* name;
        std::function<void()> generate;
    } ways[] = {
        {"F4+g", [&] { pressWith({KeyboardManager::KEYASCII_F4}, 'g'); }},
        {"8x8 row", [&] {
             openSubmenu(LANDSCAPES);
             clickTop(5);
         }},
    };
    for (const auto& c : cases) {
        std::remove("world_heightmap.png");
        if (!c.heightmap.empty()) {
            testfiles::writeFile("world_heightmap.png", c.heightmap);
        }
        std::vector<std::string> printed;
        // Both ways must open the same message box, print the same standard error text, generate
        // nothing and close on Ok.
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            StdoutCapture stdoutCapture;
            StderrCapture stderrCapture;
            way.generate();
            printed.push_back(stdoutCapture.take());
            EXPECT_EQ(stderrCapture.take(), c.errors);
            ASSERT_EQ(titles(), Labels({c.problem}));
            EXPECT_EQ(top()->getButtons(), Labels({"Ok"}));
            EXPECT_EQ(zoneCount(), 0);
            clickTop(0);
            EXPECT_TRUE(editor->editorBoxes.empty());
        }
        // The two ways must also print the same standard output.
        EXPECT_EQ(printed[0], printed[1]) << c.name;
    }

    // With a whole heightmap, F4+g generates zones and opens no box.
    testfiles::writeFile("world_heightmap.png", whole);
    StdoutCapture stdoutCapture;
    StderrCapture stderrCapture;
    pressWith({KeyboardManager::KEYASCII_F4}, 'g');
    stdoutCapture.take();
    stderrCapture.take();
    EXPECT_TRUE(editor->editorBoxes.empty());
    EXPECT_GT(zoneCount(), 0);
}

class Editor3DMenusWideCubeTest : public Editor3DMenusTest {
protected:
    // Cubes 3 units wide, so the 8x8 row reads 32 cubes and 32 x 3 = 96 units.
    float cubeEdge() const override { return 3.f; }
};

// The 8x8 landscape spans, in cubes and in world units, what its row states.
TEST_F(Editor3DMenusWideCubeTest, LandscapeSpansWhatItsRowStates) {
    addTypes(6);
    ASSERT_TRUE(glharness::writeFlatPng("world_heightmap.png", 8, 8, glharness::Rgb{50, 50, 50}));
    ASSERT_TRUE(glharness::writeFlatPng("world_groundmap.png", 8, 8, glharness::Rgb{0, 0, 0}));
    openSubmenu(LANDSCAPES);
    EXPECT_EQ(top()->getButtons()[5],
              "Generate 8x8 regions, using 'world_heightmap.png' (32x32 cubes, 96 units across) [F4+g]");
    StdoutCapture stdoutCapture;
    clickTop(5);
    stdoutCapture.take();
    const unsigned axes[] = {0, 2};
    for (const unsigned axis : axes) {
        SCOPED_TRACE(axis == 0 ? "along x" : "along z");
        // Both bounds start so that the origin counts: with no cubes the span is -1 - 0 + 1 = 0.
        int lowCube = 0;
        int highCube = -1;
        for (const auto& cube : voxels()) {
            lowCube = std::min(lowCube, cube.first[axis]);
            highCube = std::max(highCube, cube.first[axis]);
        }
        float lowUnit = 0.f;
        float highUnit = 0.f;
        forEachRegion([&](const Int3&, const WorldRegion& region) {
            for (const CubeZone& zone : region.getCubeZones()) {
                // A zone spans its centre plus or minus half its size on the axis.
                lowUnit = std::min(lowUnit, zone.getCenter()[axis] - zone.getSize()[axis] / 2.f);
                highUnit = std::max(highUnit, zone.getCenter()[axis] + zone.getSize()[axis] / 2.f);
            }
        });
        EXPECT_EQ(highCube - lowCube + 1, 32);
        EXPECT_FLOAT_EQ(highUnit - lowUnit, 96.f);
    }
    std::remove("world_heightmap.png");
    std::remove("world_groundmap.png");
}

TEST_F(Editor3DMenusTest, FloatingIslandsNeedACubeTypeHolesDoNot) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 20;
    openSubmenu(LANDSCAPES);
    // Floating islands need a cube type: with none the click prints an error and adds no zone.
    EXPECT_NE(errorsOf([&] { clickTop(8); }).find("ERROR : "), std::string::npos);
    EXPECT_EQ(zoneCount(), 0);
    addTypes(1);
    clickTop(8);
    EXPECT_GT(zoneCount(), 0);
    EXPECT_EQ(titles(), Labels({"Generate landscapes"}));
    StdoutCapture stdoutCapture;
    // Floating holes work without a type; the printed count is checked as given.
    clickTop(9);
    EXPECT_NE(stdoutCapture.take().find("Generate 1024 cubes"), std::string::npos);
}

TEST_F(Editor3DMenusTest, RandomObjectsNeedScriptObjectTypes) {
    addTypes(1);
    world->addCubeZone(Int3(-20, -1, -20), Int3(20, 0, 20), 0);
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 100;
    openSubmenu(RANDOM_OBJECTS);
    // With zero object types the click prints an error and places no object.
    EXPECT_NE(errorsOf([&] { clickTop(2); }).find("ERROR : "), std::string::npos);
    int objects = 0;
    forEachRegion([&](const Int3&, const WorldRegion& region) { objects += int(region.getCustomObjects().size()); });
    EXPECT_EQ(objects, 0);

    objectTypes = 1;
    clickTop(2);
    // objects is still 0 from the count above, so this sum is only the objects of the second
    // click.
    forEachRegion([&](const Int3&, const WorldRegion& region) { objects += int(region.getCustomObjects().size()); });
    EXPECT_GT(objects, 0);
    EXPECT_EQ(titles(), Labels({"Generate random objects"}));
}

TEST_F(Editor3DMenusTest, DeleteRows) {
    struct Case {
        int row;
        Int3 cursor;
        int zonesLeft;
    };
    // One-cube zones at x = 0 and z = 0: twelve at y = -16 to -5 and 4 to 15
    // in steps of 2, and two far away at y = 100 and 150.
    const Case cases[] = {
        {0, Int3(0, 4, 0), 13}, {0, Int3(0, 4, 0), 13},  {1, Int3(0, 4, 0), 12}, {2, Int3(1, 9, 1), 10},
        {3, Int3(0, 11, 0), 8}, {4, Int3(0, -16, 0), 6}, {5, Int3(0, -5, 0), 2}, {6, Int3(0, 40, 0), 1},
        {7, Int3(0, 0, 0), 0},
    };
    addTypes(1);
    for (int y = -16; y < 16; y += 2) {
        // Keeps the y values -16 to -6 and 4 to 14, six each, skipping -4 to 2.
        if (y < -5 || y >= 4) {
            world->addCubeZone(Int3(0, y, 0), Int3(1, y + 1, 1), 0);
        }
    }
    world->addCubeZone(Int3(0, 100, 0), Int3(1, 101, 1), 0);
    world->addCubeZone(Int3(0, 150, 0), Int3(1, 151, 1), 0);
    ASSERT_EQ(zoneCount(), 14);
    // An object at y = 4, above the zone there, so the rows at that cursor have an object as well
    // as a zone to take.
    world->addCustomObject(Float3(0.f, 4.f, 0.f), 0, false, "");
    openSubmenu(DELETE);
    for (const Case& c : cases) {
        editor->cursorIndex = c.cursor;
        clickTop(c.row);
        EXPECT_EQ(zoneCount(), c.zonesLeft) << "row " << c.row;
        EXPECT_EQ(titles(), Labels({"Delete cubes and objects"})) << "row " << c.row;
    }
}

TEST_F(Editor3DMenusTest, ShadowRowsAtTheCursorNeedItInTheTable) {
    addTypes(1);
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), 0);
    openSubmenu(SHADOWS);
    // A cursor far from the only zone makes the current-region row print an error.
    editor->cursorIndex = Int3(500, 0, 0);
    StdoutCapture stdoutCapture;
    EXPECT_NE(errorsOf([&] { clickTop(0); }).find("ERROR : "), std::string::npos);
    editor->cursorIndex = Int3(0, 0, 0);
    clickTop(0);
    clickTop(1);
    const std::string out = stdoutCapture.take();
    EXPECT_NE(out.find("Calculating shadows for region"), std::string::npos);
    EXPECT_NE(out.find("Calculating shadows ... please wait"), std::string::npos);
    EXPECT_EQ(titles(), Labels({"Shadows calculation"}));
}

TEST_F(Editor3DMenusTest, OptimizationRowsMergeTheZonesOfTheirRegions) {
    struct Case {
        int row;
        int zonesLeft;
    };
    // A row of four one-cube zones in each of three regions, two of them
    // around the cursor at x = 0 and one 30 regions away.
    const Case cases[] = {{0, 9}, {1, 6}, {2, 6}, {3, 3}};
    addTypes(1);
    for (int x : {0, 1, 2, 3, -4, -3, -2, -1, 120, 121, 122, 123}) {
        world->addCubeZone(Int3(x, 0, 0), Int3(x + 1, 1, 1), 0);
    }
    ASSERT_EQ(zoneCount(), 12);
    openSubmenu(OPTIMIZATION);
    for (const Case& c : cases) {
        clickTop(c.row);
        EXPECT_EQ(zoneCount(), c.zonesLeft) << "row " << c.row;
    }
    EXPECT_EQ(titles(), Labels({"Cubes optimization"}));
}

TEST_F(Editor3DMenusTest, SaveAndLoadRowsUseTheEditorsWorldFile) {
    editor = std::make_unique<Editor3D>(*font, world.get(), "other.dat", "world.lua");
    addTypes(2);
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), 1);
    openSubmenu(SAVE_AND_LOAD);
    // The save row must write exactly the bytes that a direct save of the same world writes.
    clickTop(0);
    ASSERT_TRUE(world->saveWorldToFile("expected.dat"));
    EXPECT_EQ(testfiles::readFile("other.dat"), testfiles::readFile("expected.dat"));

    world->addCubeZone(Int3(2, 0, 0), Int3(3, 1, 1), 0);
    editor->currentCubeType = 1;
    // Loading drops the zone added after the save and sets the current type back to 0.
    clickTop(1);
    EXPECT_EQ(editor->currentCubeType, 0);
    EXPECT_EQ(voxels(), Voxels({{Cell{0, 0, 0}, 1}}));

    std::remove("other.dat");
    // With the file gone, loading prints an error and leaves the world as it was.
    EXPECT_NE(errorsOf([&] { clickTop(1); }).find("ERROR : "), std::string::npos);
    EXPECT_EQ(voxels(), Voxels({{Cell{0, 0, 0}, 1}}));
    EXPECT_EQ(titles(), Labels({"Save and load"}));
}

TEST_F(Editor3DMenusTest, StackOfBoxes) {
    // Three menus at (100, 50): a press reaches the top one only.
    for (int i = 0; i < 3; i++) {
        // Each F10 stacks another Menu at (100, 50), so a click lands on all three places but only
        // the top box takes it.
        press(KeyboardManager::KEYASCII_F10);
    }
    clickTop(OBJECT_TYPES);
    EXPECT_EQ(titles(), Labels({"Menu", "Menu", "Script object types"}));

    // The close corner removes only the top box that it hits.
    mouse(MouseEvent::PRESSED, 140, 60);
    mouse(MouseEvent::RELEASED, 140, 60);
    EXPECT_EQ(titles(), Labels({"Menu", "Script object types"}));

    // A press on a title bar starts a drag and passes on to the boxes below;
    // the motions go to the top box dragged; a release ends every drag.
    mouse(MouseEvent::PRESSED, 120, 60);
    ASSERT_TRUE(editor->editorBoxes.front()->isDragging());
    mouse(MouseEvent::MOTION_WITH_BUTTON, 320, 260);
    EXPECT_EQ(editor->editorBoxes.front()->getPosition(), Int2(300, 250));
    mouse(MouseEvent::RELEASED, 320, 260);
    for (const EditorBox* box : editor->editorBoxes) {
        EXPECT_FALSE(box->isDragging());
    }

    // Clicks inside "Help" pass to the boxes below it.
    editor->openMenuBox_();
    clickTop(HELP);
    ASSERT_EQ(top()->getTitle(), "Help");
    EXPECT_EQ(top()->getPosition(), Int2(150, 100));
    objectTypes = 2;
    // The press falls inside Help at (150, 100) and reaches the Script object types box below it,
    // on its Next row.
    mouse(MouseEvent::PRESSED, 170, 210);
    EXPECT_EQ(editor->currentObjectType, 1) << "the row under Help's picture took the press";
}
