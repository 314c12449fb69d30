// The editor's ten-step cube-type dialog, driven by key codes, and a world
// built through keys that survives a save and a reload.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CubeType.h"
#include "Editor3D.h"
#include "EditorBox.h"
#include "EditorFixture.h"
#include "GlHarness.h"
#include "Image.h"
#include "KeyboardManager.h"
#include "OutputCapture.h"
#include "Sprite.h"
#include "TestFiles.h"
#include "UniformCubeType.h"

namespace {

const int ENTER = KeyboardManager::KEYASCII_ENTER;
const int ESCAPE = KeyboardManager::KEYASCII_ESCAPE;
const int F3 = KeyboardManager::KEYASCII_F3;

// Answers to the dialog: the texts typed before each Enter of steps 1 to 6,
// then one key for each of steps 7 to 10.
struct Answers {
    // Steps 1 to 6 each take one entry, which keeps its text from the previous step; keys holds
    // one character per step from 7 to 10.
    std::vector<std::string> typed;
    std::string keys;
};

} // namespace

class Editor3DDialogTest : public EditorFixture {
protected:
    void pressWithF3(int key) {
        // The editor reads modifiers from keyPressed, so F3 is set only around this one press and
        // cleared again so later keys are not combined with it.
        GLManager::getKeyboardManager()->keyPressed[F3] = true;
        press(key);
        GLManager::getKeyboardManager()->keyPressed[F3] = false;
    }

    void type(const std::string& text) {
        for (char c : text) {
            // The cast keeps bytes above 127 positive, as key codes are.
            press(static_cast<unsigned char>(c));
        }
    }

    // Six entries each end with Enter, then the remaining characters go one per press.
    void answer(const Answers& answers) {
        for (const std::string& text : answers.typed) {
            type(text);
            press(ENTER);
        }
        type(answers.keys);
    }

    // Checks the six face texture names, the three texture flags and the collidable answer of a
    // stored type, by id.
    void expectType(int id, const std::vector<std::string>& names, const std::vector<bool>& flags, bool collidable) {
        const CubeType* const cubeType = world->getCubeType(id);
        for (int face = 0; face < 6; face++) {
            EXPECT_EQ(cubeType->nameTexture[face], names[face]) << "face " << face;
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(cubeType->textureFlags[k], flags[k]) << "flag " << k;
        }
        EXPECT_EQ(cubeType->collidable, collidable);
    }

};

TEST_F(Editor3DDialogTest, TenStepsAddACubeTypeWithTheFlagsInverted) {
    struct Case {
        Answers answers;
        std::vector<std::string> names;
        std::vector<bool> flags;
        bool collidable;
    };
    // Answers invert into the flags: 'y' stores false and 'n' true, in either case. Empty entries
    // repeat the previous face's text, so the first case gives grass.png on all six faces. At step
    // 10, 'y' gives collidable true and 'N' false.
    const Case cases[] = {
        {{{"grass.png", "", "", "", "", ""}, "ynyy"},
         {"grass.png", "grass.png", "grass.png", "grass.png", "grass.png", "grass.png"},
         {false, true, false},
         true},
        // The entry keeps its text from one name to the next; 'a' at step 8 is ignored.
        {{{"t", "b", "f", "k", "l", "r"}, "NaYNN"},
         {"t", "tb", "tbf", "tbfk", "tbfkl", "tbfklr"},
         {true, false, true},
         false},
    };
    int id = 0;
    // Each pass adds one type, so the new type's id equals the number of types before it and
    // becomes the current type.
    for (const Case& c : cases) {
        pressWithF3('q');
        ASSERT_EQ(editor->cubeTypeCreationStep, 1);
        EXPECT_FALSE(editor->isModifyingCubeType);
        answer(c.answers);
        EXPECT_EQ(editor->cubeTypeCreationStep, 0);
        ASSERT_EQ(world->getNbCubeType(), id + 1);
        EXPECT_EQ(editor->currentCubeType, id) << "the new type is current";
        expectType(id, c.names, c.flags, c.collidable);
        id++;
    }
}

TEST_F(Editor3DDialogTest, StepsAdvanceOnlyOnTheirKeys) {
    pressWithF3('Q');
    type("a.png");
    // Function key codes must neither reach the entry nor end step 1.
    for (int functionKey = KeyboardManager::KEYASCII_F1; functionKey <= KeyboardManager::KEYASCII_F12; functionKey++) {
        press(functionKey);  // F9 would be Backspace and F10 Tab in the low byte
    }
    EXPECT_EQ(editor->editText.text, "a.png");
    EXPECT_EQ(editor->cubeTypeCreationStep, 1);
    for (int step = 1; step <= 6; step++) {
        press(ENTER);
        EXPECT_EQ(editor->cubeTypeCreationStep, step + 1);
    }
    // At step 7 only y or n is taken; these four characters leave the step unchanged.
    type("a q!");
    EXPECT_EQ(editor->cubeTypeCreationStep, 7);
    press('Y');
    EXPECT_EQ(editor->cubeTypeCreationStep, 8);
    // 'Y' at step 7 stores false in flag 0, the same inversion as in the table.
    EXPECT_FALSE(editor->cubeTypeFlags[0]);
}

TEST_F(Editor3DDialogTest, AnyOtherKeyAtTheLastStepKeepsThePreviousCollidableAnswer) {
    // A space at step 10 still ends the dialog and adds the type, but leaves the collidable answer
    // as it was.
    const Answers withOtherKey{{"", "", "", "", "", ""}, "yyy "};
    pressWithF3('q');
    answer(withOtherKey);
    EXPECT_TRUE(world->getCubeType(0)->collidable) << "before any answer the type is collidable";

    pressWithF3('q');
    // The second type's 'n' sets the answer to false, and the third type's space keeps that false.
    answer({{"", "", "", "", "", ""}, "yyyn"});
    pressWithF3('q');
    answer(withOtherKey);
    ASSERT_EQ(world->getNbCubeType(), 3);
    EXPECT_FALSE(world->getCubeType(2)->collidable);
}

TEST_F(Editor3DDialogTest, EscapeAtAnyStepChangesNothing) {
    // One existing type whose first face name must survive every cancelled dialog.
    world->addCubeType("keep.png", "", "", "", "", "", editor->cubeTypeFlags, true);
    for (int steps = 0; steps < 10; steps++) {
        pressWithF3('q');
        for (int step = 0; step < steps; step++) {
            // Steps 1 to 6 advance on Enter and steps 7 to 9 on 'y', so the inner loop stops one
            // step short of finishing.
            press(step < 6 ? ENTER : 'y');
        }
        ASSERT_EQ(editor->cubeTypeCreationStep, steps + 1);
        KeyboardManager* const keyboard = GLManager::getKeyboardManager();
        // Cleared before the press so that the check below sees only what this press did to the
        // flag.
        keyboard->keyConsumed[ESCAPE] = false;
        press(ESCAPE);
        EXPECT_EQ(editor->cubeTypeCreationStep, 0) << "escape at step " << steps + 1;
        EXPECT_TRUE(keyboard->keyConsumed[ESCAPE]) << "the main menu must not also take it";
        EXPECT_EQ(world->getNbCubeType(), 1);
        EXPECT_EQ(editor->currentCubeType, 0);
        EXPECT_EQ(world->getCubeType(0)->nameTexture[0], "keep.png");
    }
}

TEST_F(Editor3DDialogTest, ModifyingRedefinesTheCurrentType) {
    pressWithF3('m');
    EXPECT_EQ(editor->cubeTypeCreationStep, 0) << "no type to modify";

    // Two types, so the modified type (0) and an untouched one (1) can be told apart.
    addUniformCubeType(*world, "a", editor->cubeTypeFlags, true);
    addUniformCubeType(*world, "b", editor->cubeTypeFlags, true);
    editor->currentCubeType = 0;
    pressWithF3('m');
    EXPECT_TRUE(editor->isModifyingCubeType);
    EXPECT_EQ(editor->editText.text, "") << "opening erases the entry";
    // "nnyn" stores flags true, true, false and collidable false; the sixth face appends "end" to
    // the kept "new".
    answer({{"new", "", "", "", "", "end"}, "nnyn"});
    EXPECT_EQ(world->getNbCubeType(), 2);
    EXPECT_EQ(editor->currentCubeType, 0);
    expectType(0, {"new", "new", "new", "new", "new", "newend"}, {true, true, false}, false);
    EXPECT_EQ(world->getCubeType(1)->nameTexture[0], "b");
}

TEST_F(Editor3DDialogTest, ModifyingATypeRemovedMeanwhileOnlyPrintsAnError) {
    world->addCubeType("a", "", "", "", "", "", editor->cubeTypeFlags, true);
    pressWithF3('m');
    // Six entries and three flag keys leave the dialog waiting at step 10; the type is then
    // removed before the last key.
    answer({{"", "", "", "", "", ""}, "yyy"});
    world->removeLastCubeType();
    StderrCapture stderrCapture;
    // The final answer finds no type to change: it prints an ERROR line to standard error and
    // closes the dialog without adding a type.
    press('y');
    EXPECT_NE(stderrCapture.take().find("ERROR : "), std::string::npos);
    EXPECT_EQ(editor->cubeTypeCreationStep, 0);
    EXPECT_EQ(world->getNbCubeType(), 0);
}

TEST_F(Editor3DDialogTest, WhileOpenTheShortcutsAreOff) {
    addUniformCubeType(*world, "", editor->cubeTypeFlags, true);
    editor->cursorIndex = Int3(1, 2, 3);
    pressWithF3('m');
    // While the dialog is open, F10 opens no menu, 'i' and ' ' go into the entry, and F3+q types a
    // 'q' instead of opening another dialog.
    press(KeyboardManager::KEYASCII_F10);
    type("i ");
    pressWithF3('q');
    EXPECT_TRUE(editor->editorBoxes.empty());
    EXPECT_EQ(editor->cursorIndex, Int3(1, 2, 3));
    EXPECT_FALSE(editor->isSelecting);
    EXPECT_TRUE(editor->isModifyingCubeType) << "nothing reopens an open dialog";
    EXPECT_EQ(editor->editText.text, "i q");
    EXPECT_TRUE(editor->isCubeTypeDialogOpen());
}

// A cube type and a zone made with keys only, saved with Ctrl+S and read
// back from the file by a new world.
TEST_F(Editor3DDialogTest, WorldBuiltWithKeysSurvivesSaveAndReload) {
    pressWithF3('q');
    // Faces: stone.png on all six, the sixth with side.png appended; "nyny" stores flags true,
    // false, true and collidable true.
    answer({{"stone.png", "", "", "", "", "side.png"}, "nyny"});
    press(' ');
    press(KeyboardManager::KEYASCII_UP);
    press(KeyboardManager::KEYASCII_UP);
    press(KeyboardManager::KEYASCII_LEFT);
    press(KeyboardManager::KEYASCII_PAGEUP);
    press(' ');
    press(19);

    // The editor is destroyed before the world it was given; a new world then loads world.dat from
    // disk, so only saved data can pass the checks.
    editor.reset();
    world.reset();
    world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
    ASSERT_EQ(world->getNbCubeType(), 1);
    expectType(0, {"stone.png", "stone.png", "stone.png", "stone.png", "stone.png", "stone.pngside.png"},
               {true, false, true}, true);
    // The zone built with the keys: two cubes of type 0 at x = 0, y = 0, z = 0 and 1.
    Voxels expected;
    for (int z = 0; z < 2; z++) {
        expected[Cell{0, 0, z}] = 0;
    }
    EXPECT_EQ(voxels(), expected);
}

// Face textures named in the dialog that are not pictures (a text file, a
// picture cut short): the type is made and changed, its faces show the
// default picture, and one error line names each file for the whole run.
TEST_F(Editor3DDialogTest, FaceTexturesThatAreNotPicturesAreNamedOnceAndDrawnWithTheDefault) {
    std::filesystem::create_directories(CubeType::DIRECTORY_TEXTURES);
    std::filesystem::create_directories(CubeType::DIRECTORY_SHADOWED_TEXTURES);
    for (const char* name : {"words.png", "cut.png"}) {
        // Valid pictures of the same names go into the shadowed textures directory first; the two
        // textures checked below are read from the plain textures directory.
        ASSERT_TRUE(glharness::writeFlatPng(CubeType::DIRECTORY_SHADOWED_TEXTURES + name, 4, 4, {100, 50, 25}));
    }
    const std::string picture = testfiles::readFile(CubeType::DIRECTORY_SHADOWED_TEXTURES + "cut.png");
    testfiles::writeFile(CubeType::DIRECTORY_TEXTURES + "words.png", "not a picture\n");
    // Keeps only the first half of a valid PNG, so the file starts as a picture but ends early.
    testfiles::writeFile(CubeType::DIRECTORY_TEXTURES + "cut.png", picture.substr(0, picture.size() / 2));
    StderrCapture stderrCapture;
    // Two types use words.png and each is drawn, yet its error must appear only once for the run.
    for (int made = 0; made < 2; made++) {
        pressWithF3('q');
        answer({{"words.png", "", "", "", "", ""}, "yyyy"});
        editor->drawEditor2D(*font, 0, {});
    }
    // The modify dialog changes the current type, the second one made, to cut.png.
    pressWithF3('m');
    answer({{"cut.png", "", "", "", "", ""}, "yyyy"});
    editor->drawEditor2D(*font, 0, {});
    const std::string errors = stderrCapture.take();

    ASSERT_EQ(world->getNbCubeType(), 2);
    EXPECT_EQ(world->getCubeType(1)->nameTexture[0], "cut.png");
    for (int id = 0; id < 2; id++) {
        CubeType* const type = world->getCubeType(id);
        // Loading after the draws must give every face a texture whose first image is the default
        // picture.
        type->loadIfNeeded();
        for (int face = 0; face < 6; face++) {
            ASSERT_NE(type->textureFace[face], nullptr) << face;
            EXPECT_EQ(type->textureFace[face]->images[0]->getName(), CubeType::DEFAULT_TEXTURE) << face;
        }
    }
    std::vector<std::string> lines;
    std::istringstream errorLines(errors);
    for (std::string line; std::getline(errorLines, line);) {
        lines.push_back(line);
    }
    // Exactly two error lines: one for words.png and one for cut.png.
    ASSERT_EQ(lines.size(), 2u) << errors;
    EXPECT_THAT(lines[0], testing::StartsWith("ERROR : Cube texture file 'cube_textures/words.png' cannot be read "
                                              "as a picture ("));
    EXPECT_THAT(lines[1], testing::StartsWith("ERROR : Cube texture file 'cube_textures/cut.png' cannot be read "
                                              "as a picture ("));
    for (const std::string& line : lines) {
        EXPECT_THAT(line, testing::EndsWith("): its faces are drawn with the default picture"));
    }
}
