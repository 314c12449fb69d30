// The editor's core: cursor, direction keys, camera quadrants and autolock,
// wheel, the shortcut keys that edit the world, and the script's single-box
// selection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CustomObject.h"
#include "Editor3D.h"
#include "EditorBox.h"
#include "EditorFixture.h"
#include "KeyboardManager.h"
#include "OutputCapture.h"
#include "Scene3D.h"

namespace {

// Short aliases for the keyboard manager's key codes keep the case tables below on one line each.
const int UP = KeyboardManager::KEYASCII_UP;
const int DOWN = KeyboardManager::KEYASCII_DOWN;
const int LEFT = KeyboardManager::KEYASCII_LEFT;
const int RIGHT = KeyboardManager::KEYASCII_RIGHT;
const int PAGE_UP = KeyboardManager::KEYASCII_PAGEUP;
const int PAGE_DOWN = KeyboardManager::KEYASCII_PAGEDOWN;
const int F2 = KeyboardManager::KEYASCII_F2;
const int F3 = KeyboardManager::KEYASCII_F3;
const int F4 = KeyboardManager::KEYASCII_F4;
const int F5 = KeyboardManager::KEYASCII_F5;
const int DEL = KeyboardManager::KEYASCII_DEL;
// Space is the plain ASCII code rather than a keyboard manager constant, and it is what opens and
// closes a selection.
const int SPACE = ' ';

// The cubes of a box given by two corners, low <= index < high on each axis.
Voxels boxOfCubes(const Cell& low, const Cell& high, int type) {
    // The high corner is exclusive, so ({0,0,0}, {2,1,3}) gives 2 x 1 x 3 = 6 cubes; a corner pair
    // equal on any axis, or low above high, gives an empty map because that loop never runs.
    Voxels cubes;
    for (int x = low[0]; x < high[0]; x++) {
        for (int y = low[1]; y < high[1]; y++) {
            for (int z = low[2]; z < high[2]; z++) {
                cubes[Cell{x, y, z}] = type;
            }
        }
    }
    return cubes;
}

// The cubes a ball at the origin fills, cube edge 1: the cells of the sample
// points within radius, samples every cube from 0.5 - (radius + 1) on each axis.
Voxels filledBall(float radius, int type) {
    // The samples step by one from 0.5 - (radius + 1) while below radius + 1: radius 1.5 gives -2,
    // -1, 0, 1, 2, while radius 15 gives -15.5 to 15.5, so a whole radius puts the samples on the
    // cube centres.
    std::vector<float> samples;
    for (float sample = 0.5f - (radius + 1.f); sample < radius + 1.f; sample += 1.f) {
        samples.push_back(sample);
    }
    Voxels cubes;
    for (float x : samples) {
        for (float y : samples) {
            for (float z : samples) {
                // Worked for radius 1.5: points like (1,1,0) have a distance of about 1.41 and are
                // kept, but (1,1,1) is about 1.73 and is dropped, leaving 1 + 6 + 12 = 19 cubes.
                if (std::sqrt(x * x + y * y + z * z) <= radius) {
                    // Flooring maps each sample to the cell that holds it, so -15.5 lands in cell
                    // -16 and 2 lands in cell 2, and each cell is keyed once.
                    cubes[Cell{int(std::floor(x)), int(std::floor(y)), int(std::floor(z))}] = type;
                }
            }
        }
    }
    return cubes;
}

} // namespace

// An editor on an empty world of 4-cube regions, no key held.
class Editor3DTest : public EditorFixture {
protected:
    // The default point is (400, 300); the local flag is handed over by name and its value after
    // the call is never read.
    void mouse(int type, int button, int x = 400, int y = 300) {
        bool clearVariables = false;
        editor->injectMouseEvent(MouseEvent{x, y, button, type}, 0, clearVariables);
    }

    // Each call adds one cube type through the fixture, so after addTypes(n) the valid type
    // indices are 0 to n - 1.
    void addTypes(int count) {
        for (int i = 0; i < count; i++) {
            addType();
        }
    }

    // Objects live per region, so this walks every region and appends its custom objects in visit
    // order; callers compare sizes or search by position, never by index order.
    std::vector<CustomObject> objects() const {
        std::vector<CustomObject> all;
        forEachRegion([&](const Int3&, const WorldRegion& region) {
            all.insert(all.end(), region.getCustomObjects().begin(), region.getCustomObjects().end());
        });
        return all;
    }
};

// The first camera update looks at the cursor in the origin cube from 30
// units, and takes the quadrant of the camera's yaw.
TEST_F(Editor3DTest, StartsAtTheOriginWithTheCameraOfQuadrantZero) {
    EXPECT_EQ(editor->cursorIndex, Int3(0, 0, 0));
    // Before any camera update the editor holds yaw 180 and quadrant 0; the update below moves
    // both.
    EXPECT_EQ(editor->cameraAngles, Float3(30.f, 180.f, 0.f));
    EXPECT_EQ(editor->cameraQuadrant, 0);
    // With the camera's yaw at 0 the update picks quadrant 2, and the stored yaw becomes 2 * 90 +
    // 180 = 360.
    GLManager::getScene3D()->camera.setRotation(Float3(0.f, 0.f, 0.f));
    editor->updateCameraEditingMode();
    // The camera stands 30 units along +z from the origin cube's corner, looking back at it.
    EXPECT_EQ(GLManager::getScene3D()->camera.getPosition(),
              editor->getRealFromCubeZoneIndex(Int3(0, 0, 0)) + Float3(0.f, 0.f, 30.f));
    EXPECT_FALSE(editor->isSelecting);
    EXPECT_EQ(editor->cameraAngles, Float3(30.f, 360.f, 0.f));
    EXPECT_EQ(editor->cameraQuadrant, 2);
    EXPECT_EQ(editor->currentCubeType, 0);
    EXPECT_EQ(editor->currentObjectType, 0);
    EXPECT_EQ(editor->cubeTypeCreationStep, 0);
    EXPECT_FLOAT_EQ(editor->cursorMarkerSize, 0.25f);
    EXPECT_TRUE(editor->editorBoxes.empty());
    EXPECT_FALSE(editor->isManagingOnlyCube());
    EXPECT_EQ(colorText, colorWhite);
}

// Each arrow turns a quarter step per quadrant (Up gives +Z, -X, -Z, +X for quadrants 0 to 3),
// page keys always move along Y, and other keys such as 'a' and 'i' give no step.
TEST_F(Editor3DTest, DirectionOfEveryKeyInEveryQuadrant) {
    struct Case {
        int key;
        Int3 byQuadrant[4];
    };
    const Int3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1), O(0, 0, 0);
    const Case cases[] = {
        {UP, {Z, X * -1, Z * -1, X}},      {DOWN, {Z * -1, X, Z, X * -1}}, {LEFT, {X, Z, X * -1, Z * -1}},
        {RIGHT, {X * -1, Z * -1, X, Z}},   {PAGE_UP, {Y, Y, Y, Y}},        {PAGE_DOWN, {Y * -1, Y * -1, Y * -1, Y * -1}},
        {'a', {O, O, O, O}},               {'i', {O, O, O, O}},
    };
    for (const Case& c : cases) {
        for (int q = 0; q < 4; q++) {
            // The quadrant is set directly, so no camera update runs between cases.
            editor->cameraQuadrant = q;
            EXPECT_EQ(editor->getDirectionModifierFromDirectionKey_(c.key), c.byQuadrant[q])
                << "key " << c.key << " quadrant " << q;
        }
    }
}

TEST_F(Editor3DTest, DirectionInAnImpossibleQuadrantIsFatal) {
    // Only quadrants 0 to 3 exist; this expects the lookup to exit with code 1 after printing a
    // fatal report whose source is src/Editor3D and whose condition is "false".
    editor->cameraQuadrant = 4;
    EXPECT_EXIT(editor->getDirectionModifierFromDirectionKey_(UP), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("src/Editor3D", "false", nullptr)));
}

TEST_F(Editor3DTest, CursorSteps) {
    struct Case {
        std::vector<int> held;
        int key;
        int quadrant;
        Int3 step;
    };
    // Regions are 4 cubes wide: F2 steps 2 cubes, F4 32.
    const Case cases[] = {
        {{}, UP, 0, Int3(0, 0, 1)},          {{}, UP, 1, Int3(-1, 0, 0)},       {{}, PAGE_UP, 3, Int3(0, 1, 0)},
        {{}, PAGE_DOWN, 2, Int3(0, -1, 0)},  {{F2}, RIGHT, 0, Int3(-2, 0, 0)},  {{F4}, DOWN, 0, Int3(0, 0, -32)},
        {{F4, F2}, LEFT, 2, Int3(-32, 0, 0)}, {{F2}, PAGE_UP, 0, Int3(0, 2, 0)}, {{}, 'a', 0, Int3(0, 0, 0)},
        {{}, 9, 0, Int3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // The cursor is reset before every case so each step is measured from the same point (5,
        // 6, 7).
        editor->cursorIndex = Int3(5, 6, 7);
        editor->cameraQuadrant = c.quadrant;
        // The held keys act as modifiers: F2 gives half a region, F4 gives 32 cubes, and F4 wins
        // over F2 when both are held.
        pressWith(c.held, c.key);
        EXPECT_EQ(editor->cursorIndex, Int3(5, 6, 7) + c.step) << "key " << c.key << " quadrant " << c.quadrant;
    }
    // Capital 'I' sends the cursor back to the origin, while lowercase 'i' gives no step at all.
    press('I');
    EXPECT_EQ(editor->cursorIndex, Int3(0, 0, 0));
}

class Editor3DOddRegionTest : public Editor3DTest {
protected:
    // An odd region width makes half a region 16.5, which the step truncates to 16.
    int cubesPerRegion() const override { return 33; }
};

TEST_F(Editor3DOddRegionTest, HalfRegionStepsTruncateTowardZero) {
    // In quadrant 0 Left is +X, so one half-region step reaches 16; two Right steps then subtract
    // 32 and give -16.
    pressWith({F2}, LEFT);
    EXPECT_EQ(editor->cursorIndex, Int3(16, 0, 0));
    pressWith({F2}, RIGHT);
    pressWith({F2}, RIGHT);
    EXPECT_EQ(editor->cursorIndex, Int3(-16, 0, 0));
}

TEST_F(Editor3DTest, QuadrantFollowsTheCameraWhileTheLeftButtonIsHeld) {
    struct Case {
        float yaw;
        int quadrant;
    };
    // Each quadrant spans 90 degrees of yaw centred on -180 - 90q: -226 and -314 fall in quadrant
    // 1 around -270, -316 already falls in 2, and -134 falls in 3 while -136 falls in 0; 90 and
    // 180 wrap to 1 and 0.
    const Case cases[] = {{-180.f, 0}, {-226.f, 1}, {-270.f, 1}, {-314.f, 1}, {-316.f, 2}, {0.f, 2},
                          {-90.f, 3},  {90.f, 1},   {-134.f, 3}, {-136.f, 0}, {180.f, 0}};
    Scene3D* const scene = GLManager::getScene3D();
    // The press goes through the manager so the editor sees the left button as held, which is when
    // the quadrant follows the camera.
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_DOWN, 10, 10);
    for (const Case& c : cases) {
        scene->camera.setRotation(Float3(-30.f, c.yaw, 0.f));
        editor->updateCameraEditingMode();
        EXPECT_EQ(editor->cameraQuadrant, c.quadrant) << "yaw " << c.yaw;
        // The stored yaw is the quadrant's quarter turn, q * 90 + 180, and not the camera's actual
        // yaw.
        EXPECT_FLOAT_EQ(editor->cameraAngles.y(), float(c.quadrant * 90 + 180));
        EXPECT_FLOAT_EQ(scene->camera.getAngleY(), c.yaw) << "the camera itself is not turned";
    }
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_UP, 10, 10);
}

// From the editor's first frame, whichever way the camera looked when the
// editor opened and whatever the autolock setting says, Right moves the
// cursor to the right on the screen, Left to the left, Up away from the
// viewer (up the screen) and Down toward it.
TEST_F(Editor3DTest, ArrowsFollowTheScreenFromTheFirstEditorFrame) {
    struct Arrow {
        int key;
        int screenX;   // the sign of the cursor's move on the screen
        int screenY;   // from the top
    };
    const Arrow arrows[] = {{RIGHT, 1, 0}, {LEFT, -1, 0}, {UP, 0, -1}, {DOWN, 0, 1}};
    const auto signOf = [](int value) { return (value > 0) - (value < 0); };
    Scene3D* const scene = GLManager::getScene3D();
    for (const bool autolock : {false, true}) {
        // Both settings must give the same screen directions, because the editor's first frame may
        // come before any autolock turn.
        deviceManager->getConfig().bools["editor_autolock_camera"] = autolock;
        for (const float yaw : {-180.f, -90.f, 0.f, 90.f, -200.f, -110.f, 20.f, 110.f, 170.f, -300.f}) {
            // A fresh editor for every yaw makes each check run on the first frame after
            // construction.
            editor = std::make_unique<Editor3D>(*font, world.get(), "world.dat", "world.lua");
            scene->camera.setRotation(Float3(-30.f, yaw, 0.f));
            editor->updateCameraEditingMode();
            const Camera& seen = scene->camera;   // the keys do not move it
            const auto onScreen = [&](const Int3& cube) {
                // Adding half a cube on each axis projects the cube's centre, so the measured move
                // runs from centre to centre.
                const Float3 centre = editor->getRealFromCubeZoneIndex(cube) + Float3(0.5f, 0.5f, 0.5f);
                // The projection uses the scene's field of view, a 4/3 aspect, a far plane of 1000
                // and an 800 x 600 window.
                return Scene3D::projectToWindow(seen, scene->getFOV(), 4.f / 3.f, 1000.f, Int2(800, 600), 600,
                                                centre);
            };
            for (const Arrow& arrow : arrows) {
                const Int3 before = editor->cursorIndex;
                press(arrow.key);
                const Int2 move = onScreen(editor->cursorIndex) - onScreen(before);
                // The larger screen component decides the direction and the smaller is ignored: a
                // move of (12, -3) counts as right, (1, 0), which matches Right.
                const bool alongX = std::abs(move.x()) > std::abs(move.y());
                EXPECT_EQ(alongX ? signOf(move.x()) : 0, arrow.screenX)
                    << "yaw " << yaw << " key " << arrow.key << " autolock " << autolock;
                EXPECT_EQ(alongX ? 0 : signOf(move.y()), arrow.screenY)
                    << "yaw " << yaw << " key " << arrow.key << " autolock " << autolock;
            }
        }
    }
}

TEST_F(Editor3DTest, CameraLooksAtTheCursorFromItsDistance) {
    // At the default cube edge a cube's real corner equals its index, so the offset is taken from
    // (3, -2, 5) itself.
    editor->cursorIndex = Int3(3, -2, 5);
    editor->updateCameraEditingMode();
    const Float3 offset = GLManager::getScene3D()->camera.getPosition() - Float3(3.f, -2.f, 5.f);
    EXPECT_NEAR(std::sqrt(offset.x() * offset.x() + offset.y() * offset.y() + offset.z() * offset.z()), 30.f,
                1e-3f);
}

TEST_F(Editor3DTest, AutolockSettlesOnTheQuarterTurnOnlyWhenSet) {
    Scene3D* const scene = GLManager::getScene3D();
    scene->camera.setRotation(Float3(-10.f, -250.f, 0.f));
    // With the autolock setting absent, several frames leave the yaw at -250.
    for (int frame = 0; frame < 5; frame++) {
        pumpFrame();
        editor->updateCameraEditingMode();
    }
    EXPECT_FLOAT_EQ(scene->camera.getAngleY(), -250.f) << "an absent setting reads false";

    deviceManager->getConfig().bools["editor_autolock_camera"] = true;
    // Holding the left button for one update is what makes the editor take quadrant 1 from a yaw
    // of -250.
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_DOWN, 10, 10);
    editor->updateCameraEditingMode();
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_UP, 10, 10);
    ASSERT_EQ(editor->cameraQuadrant, 1);
    // Three hundred frames give the autolock time to ease the camera onto pitch -30 and yaw -270,
    // quadrant 1's quarter turn, within half a degree.
    for (int frame = 0; frame < 300; frame++) {
        pumpFrame();
        editor->updateCameraEditingMode();
    }
    EXPECT_NEAR(scene->camera.getAngleX(), -30.f, 0.5f);
    EXPECT_NEAR(scene->camera.getAngleY(), -270.f, 0.5f);
    EXPECT_EQ(editor->cameraQuadrant, 1);
}

TEST_F(Editor3DTest, WheelStepsTheDistanceWithinItsBounds) {
    // Two wheel-ups bring the distance from 30 to 0, so each step is 15 and the distance cannot go
    // below 0.
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_WHEEL_UP);
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_WHEEL_UP);
    EXPECT_FLOAT_EQ(editor->cameraDistance, 0.f);
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_WHEEL_UP);
    EXPECT_FLOAT_EQ(editor->cameraDistance, 0.f) << "a wheel-up at 0 does nothing";
    mouse(MouseEvent::RELEASED, GLManager::MOUSE_WHEEL_DOWN);
    EXPECT_FLOAT_EQ(editor->cameraDistance, 0.f) << "a release is no step";
    // Seventy steps of 15 would reach 1050, but the distance stops at 900, its upper bound.
    for (int i = 0; i < 70; i++) {
        mouse(MouseEvent::PRESSED, GLManager::MOUSE_WHEEL_DOWN);
    }
    EXPECT_FLOAT_EQ(editor->cameraDistance, 900.f);
}

TEST_F(Editor3DTest, MotionTurnsTheCameraOnlyWithTheLeftButtonHeld) {
    Scene3D* const scene = GLManager::getScene3D();
    // Without a button held, motion turns nothing.
    mouse(MouseEvent::MOTION_WITHOUT_BUTTON, -1, 400, 300);
    mouse(MouseEvent::MOTION_WITHOUT_BUTTON, -1, 420, 300);
    EXPECT_FLOAT_EQ(scene->camera.getAngleY(), 0.f);
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_DOWN, 420, 300);
    // With the left button held, a 10-pixel move to the left raises the yaw by 10 degrees, one
    // degree per pixel.
    mouse(MouseEvent::MOTION_WITH_BUTTON, -1, 410, 300);
    GLManager::mouseFunc(GLManager::MOUSE_LEFT_BUTTON, GLManager::MOUSE_BUTTON_UP, 410, 300);
    EXPECT_FLOAT_EQ(scene->camera.getAngleY(), 10.f);
}

TEST_F(Editor3DTest, MenuOpensFromF10AndEachPressInTheTopRightCorner) {
    press(9);
    EXPECT_TRUE(editor->editorBoxes.empty()) << "Tab opens nothing";
    // F10 opens a menu, and then presses with either button near the top right corner probe its
    // edges at x 700 and 701 and y 29 and 30.
    press(KeyboardManager::KEYASCII_F10);
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_RIGHT_BUTTON, 790, 10);
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_LEFT_BUTTON, 701, 29);
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_LEFT_BUTTON, 700, 10);
    mouse(MouseEvent::PRESSED, GLManager::MOUSE_LEFT_BUTTON, 750, 30);
    // Three menus must stand, so each opening adds a new box rather than reusing an open one.
    ASSERT_EQ(editor->editorBoxes.size(), 3u);
    for (const EditorBox* box : editor->editorBoxes) {
        EXPECT_EQ(box->getTitle(), "Menu");
        EXPECT_EQ(box->getPosition(), Int2(100, 50));
        EXPECT_EQ(box->getButtons().size(), 9u);
    }
}

TEST_F(Editor3DTest, SpaceFillsTheSelectionBetweenTwoCornerPoints) {
    // Without any cube type, space does not start a selection.
    press(SPACE);
    EXPECT_FALSE(editor->isSelecting) << "no cube type: space does nothing";

    addTypes(1);
    // The first space records the cursor as the start corner; the second fills from it to the
    // cursor, high corner exclusive, with the current type.
    press(SPACE);
    ASSERT_TRUE(editor->isSelecting);
    EXPECT_EQ(editor->selectionStartIndex, Int3(0, 0, 0));
    editor->cursorIndex = Int3(2, 1, 3);
    press(SPACE);
    EXPECT_FALSE(editor->isSelecting);
    // From (0,0,0) to (2,1,3) this fills 2 x 1 x 3 = 6 cubes of type 0.
    EXPECT_EQ(voxels(), boxOfCubes({0, 0, 0}, {2, 1, 3}, 0));

    // A flat box fills nothing and still closes the selection.
    press(SPACE);
    // The new selection started at (2,1,3), and y is 1 at both ends, so the box has no height.
    editor->cursorIndex = Int3(6, 1, 7);
    press(SPACE);
    EXPECT_FALSE(editor->isSelecting);
    EXPECT_EQ(voxels(), boxOfCubes({0, 0, 0}, {2, 1, 3}, 0));
}

TEST_F(Editor3DTest, SpaceWithF5AddsOneZoneAndFillsNoCubeTwice) {
    addTypes(2);
    editor->currentCubeType = 1;
    editor->cursorIndex = Int3(-1, -1, -1);
    // The box from (-1,-1,-1) to (1,1,1) holds 8 cubes and spans region borders at 0 on every
    // axis.
    press(SPACE);
    editor->cursorIndex = Int3(1, 1, 1);
    pressWith({F5}, SPACE);
    Voxels expected = boxOfCubes({-1, -1, -1}, {1, 1, 1}, 1);
    EXPECT_EQ(voxels(), expected);
    // The single zone is stored as one piece in each of the 8 regions that it touches.
    EXPECT_EQ(zoneCount(), 8) << "one zone, split along the region borders";

    // Without F5 only the empty cells are filled.
    editor->currentCubeType = 0;
    editor->cursorIndex = Int3(0, 0, 0);
    press(SPACE);
    editor->cursorIndex = Int3(2, 1, 1);
    press(SPACE);
    // The box from (0,0,0) to (2,1,1) covers (0,0,0), which keeps type 1, and (1,0,0), which was
    // empty and takes type 0.
    expected[Cell{1, 0, 0}] = 0;
    EXPECT_EQ(voxels(), expected);
}

TEST_F(Editor3DTest, DeleteKeyEmptiesTheSelectionWhateverTheCase) {
    addTypes(1);
    editor->cursorIndex = Int3(4, 2, 4);
    // The selection runs from the high corner back to (0,0,0), and reversed corners still fill 4 x
    // 2 x 4 = 32 cubes.
    press(SPACE);
    editor->cursorIndex = Int3(0, 0, 0);
    press(SPACE);
    press('d');
    EXPECT_EQ(voxels().size(), 32u) << "'d' without a selection does nothing";
    press(SPACE);
    editor->cursorIndex = Int3(2, 2, 2);
    // Delete works in either case, and it both empties the selected 2 x 2 x 2 block and ends the
    // selection, leaving 24 cubes.
    press('D');
    EXPECT_FALSE(editor->isSelecting);
    Voxels expected = boxOfCubes({0, 0, 0}, {4, 2, 4}, 0);
    for (const auto& cube : boxOfCubes({0, 0, 0}, {2, 2, 2}, 0)) {
        expected.erase(cube.first);
    }
    EXPECT_EQ(voxels(), expected);
}

TEST_F(Editor3DTest, BoxKeyFillsOrEmptiesNCubesPerEdgeAroundTheCursor) {
    press('p');
    EXPECT_TRUE(voxels().empty()) << "no digit held";
    // The box key needs both a held digit for the edge and a cube type to fill with.
    pressWith({'5'}, 'p');
    EXPECT_TRUE(voxels().empty()) << "no cube type to fill with";

    addTypes(1);
    editor->cursorIndex = Int3(1, 1, 1);
    // A box of n cubes per edge starts at cursor - n / 2, so with 5 and cursor 1 it runs from -1
    // up to 4, exclusive.
    pressWith({'5'}, 'p');
    EXPECT_EQ(voxels(), boxOfCubes({-1, -1, -1}, {4, 4, 4}, 0));

    // With F5 the capital key empties instead: 3 per edge from 1 - 1 = 0 up to 3.
    pressWith({'3', F5}, 'P');
    Voxels expected = boxOfCubes({-1, -1, -1}, {4, 4, 4}, 0);
    for (const auto& cube : boxOfCubes({0, 0, 0}, {3, 3, 3}, 0)) {
        expected.erase(cube.first);
    }
    EXPECT_EQ(voxels(), expected);

    // The smallest digit held wins: '1' and '9' give one cube.
    pressWith({'9', '1'}, 'p');
    expected[Cell{1, 1, 1}] = 0;
    EXPECT_EQ(voxels(), expected);
}

// A ball is filled from sample points and emptied by the cubes' centres; the
// two meet only when the samples fall on the centres (a whole radius).
TEST_F(Editor3DTest, BallKeyRadiusFromTheDigitAndF2) {
    struct Case {
        std::vector<int> held;
        float radius;
    };
    // The radius is the smallest held digit plus 0.5 ('3' and '7' give 3.5), and '1' with F2 gives
    // 15.
    const Case cases[] = {{{'1'}, 1.5f}, {{'3', '7'}, 3.5f}, {{'1', F2}, 15.f}};
    addTypes(1);
    for (const Case& c : cases) {
        std::vector<int> held = c.held;
        pressWith(held, 's');
        // The cursor is still at the origin, so the expected ball is centred there as filledBall
        // assumes.
        const Voxels filled = filledBall(c.radius, 0);
        EXPECT_EQ(voxels(), filled) << "radius " << c.radius;
        held.push_back(F5);
        // F5 with the capital key empties the same ball; a whole radius of 15 and the half radii
        // both leave nothing.
        pressWith(held, 'S');
        EXPECT_TRUE(voxels().empty()) << "emptying takes what filling made, radius " << c.radius;
        // F4 with Delete clears the whole world so each case starts empty.
        pressWith({F4}, DEL);
    }
}

// A ball too large for one edit is refused with an error line naming the
// cursor's cube.
TEST_F(Editor3DTest, RefusedBallNamesTheCursorsCube) {
    addTypes(1);
    editor->cursorIndex = Int3(5, 6, 7);
    StderrCapture stderrCapture;
    // The refused edit must leave the world untouched and name the cursor's cube (5, 6, 7) in its
    // error line.
    pressWith({'9', F2}, 's');
    EXPECT_EQ(stderrCapture.take(),
              "ERROR : No ball edit at cube (5, 6, 7): one edit may visit at most 4194304 cubes\n");
    EXPECT_TRUE(voxels().empty());
}

TEST_F(Editor3DTest, RemoveLastTypeKeySelectsTheTypeBeforeIt) {
    struct Case {
        int types;
        bool withF3;
        int current;
        int typesAfter;
    };
    // With five types the key selects type 3, the one before the last, whether or not F3 also
    // removes the last type.
    const Case cases[] = {{5, false, 3, 5}, {5, true, 3, 4}, {1, false, 0, 1}, {1, true, 0, 0}, {0, true, -2, 0}};
    for (const Case& c : cases) {
        // All types are removed first so each case starts from exactly its own count.
        while (world->getNbCubeType() > 0) {
            world->removeLastCubeType();
        }
        addTypes(c.types);
        editor->currentCubeType = 0;
        pressWith(c.withF3 ? std::vector<int>{F3} : std::vector<int>{}, 'r');
        EXPECT_EQ(editor->currentCubeType, c.current) << c.types << " types, F3 " << c.withF3;
        EXPECT_EQ(world->getNbCubeType(), c.typesAfter) << c.types << " types, F3 " << c.withF3;
    }
}

TEST_F(Editor3DTest, RemovingTheLastTypeRemovesItsCubes) {
    addTypes(2);
    editor->currentCubeType = 1;
    // This fills a 2-cube box of type 1, the type that F3 with 'r' then removes along with its
    // cubes.
    pressWith({'2'}, 'p');
    pressWith({F3}, 'r');
    EXPECT_EQ(editor->currentCubeType, 0);
    EXPECT_TRUE(voxels().empty());
}

TEST_F(Editor3DTest, PageKeysChangeTypesWithinBoundsOrMoveTheCursor) {
    addTypes(3);
    const int objectTypes = 2;
    struct Case {
        int held;
        int key;
        int cubeType;
        int objectType;
        int cursorY;
    };
    // F3 with a page key steps the cube type and stops at 0 and 2 for three types; 't' or 'T'
    // steps the object type and stops at 0 and 1; with no modifier the page keys move the cursor
    // along y.
    const Case cases[] = {
        {F3, PAGE_UP, 1, 0, 0},  {F3, PAGE_UP, 2, 0, 0},      {F3, PAGE_UP, 2, 0, 0},   {F3, PAGE_DOWN, 1, 0, 0},
        {'t', PAGE_UP, 1, 1, 0}, {'T', PAGE_UP, 1, 1, 0},     {'t', PAGE_DOWN, 1, 0, 0}, {'T', PAGE_DOWN, 1, 0, 0},
        {0, PAGE_UP, 1, 0, 1},   {0, PAGE_DOWN, 1, 0, 0},     {F3, PAGE_DOWN, 0, 0, 0}, {F3, PAGE_DOWN, 0, 0, 0},
    };
    int step = 0;
    for (const Case& c : cases) {
        // The third argument gives the number of object types, 2 here, for the script to declare.
        pressWith(c.held != 0 ? std::vector<int>{c.held} : std::vector<int>{}, c.key, objectTypes);
        EXPECT_EQ(editor->currentCubeType, c.cubeType) << "step " << step;
        EXPECT_EQ(editor->currentObjectType, c.objectType) << "step " << step;
        EXPECT_EQ(editor->cursorIndex.y(), c.cursorY) << "step " << step;
        step++;
    }
    // 't' with F3 changes the object type only.
    pressWith({'t', F3}, PAGE_UP, objectTypes);
    EXPECT_EQ(editor->currentObjectType, 1);
    EXPECT_EQ(editor->currentCubeType, 0);
}

TEST_F(Editor3DTest, ObjectKeysNeedScriptObjectTypes) {
    addTypes(1);
    editor->cursorIndex = Int3(1, 0, 1);
    // With '2' the box runs from the cursor minus 1 to the cursor plus 1, so the column at x 1, z
    // 1 tops out at y 1.
    pressWith({'2'}, 'p');
    editor->cursorIndex = Int3(1, 5, 1);
    for (int key : {'v', 'x'}) {
        StderrCapture stderrCapture;
        // With no object types declared, both keys print the error and place nothing.
        press(key, 0);
        EXPECT_EQ(stderrCapture.take(),
                  "ERROR : The world script declares no script object type: no object placed.\n")
            << char(key);
    }
    EXPECT_TRUE(objects().empty());

    editor->currentObjectType = 1;
    // 'v' places a non-global object on the column top below the cursor, at (1, 1, 1) although the
    // cursor is at y 5.
    press('v', 2);
    editor->cursorIndex = Int3(-2, 3, 2);
    // F5 with 'X' places a global object at the cursor's own real position.
    pressWith({F5}, 'X', 2);
    const std::vector<CustomObject> all = objects();
    ASSERT_EQ(all.size(), 2u);
    for (const CustomObject& object : all) {
        EXPECT_EQ(object.getType(), 1);
        if (object.getIsGlobal()) {
            EXPECT_EQ(object.getPosition(), Float3(-2.f, 3.f, 2.f));
        } else {
            EXPECT_EQ(object.getPosition(), Float3(1.f, 1.f, 1.f)) << "on the topmost point of the column";
        }
    }
    EXPECT_NE(all[0].getIsGlobal(), all[1].getIsGlobal());
}

// V puts the object at the cursor's corner, on the top of the cursor's own
// column, whether the column is one cube wide or part of a wider zone, and
// whatever its neighbours hold.
TEST_F(Editor3DTest, VPlacesTheObjectOnTopOfTheCursorsColumnOfAnyWidth) {
    addTypes(1);
    // Zones are given as corner pairs, the second one exclusive, so this column covers y 0 to 3
    // and its top is at 4.
    world->addCubeZone(Int3(2, 0, 3), Int3(3, 4, 4), 0);     // one cube wide, 4 high
    world->addCubeZone(Int3(3, 0, 3), Int3(4, 7, 4), 0);     // its higher neighbour
    world->addCubeZone(Int3(-4, 0, -4), Int3(-1, 2, -1), 0); // 3 x 3 cubes wide
    world->addCubeZone(Int3(6, 0, 0), Int3(7, 1, 1), 0);     // one cube, a slab floating above it
    world->addCubeZone(Int3(5, 5, -1), Int3(8, 6, 2), 0);
    struct Case {
        Int3 cursor;
        float top;
    };
    // The cursor's height never matters, whether 9 or -5; the tops are 4, the neighbour's 7, 2
    // anywhere in the 3 x 3 zone, and 6 for the slab that floats over the single cube.
    const Case cases[] = {
        {Int3(2, 9, 3), 4.f}, {Int3(3, -5, 3), 7.f}, {Int3(-4, 0, -4), 2.f}, {Int3(-2, 0, -2), 2.f},
        {Int3(-3, 1, -3), 2.f}, {Int3(6, 0, 0), 6.f},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        editor->cursorIndex = c.cursor;
        press('v', 1);
        const std::vector<CustomObject> placed = objects();
        ASSERT_EQ(placed.size(), ++count) << "cursor " << c.cursor.x() << ", " << c.cursor.z();
        // The expected x and z come from the cursor's corner, and y comes from the column top.
        const Float3 corner = editor->getRealFromCubeZoneIndex(c.cursor);
        const Float3 expected(corner.x(), c.top, corner.z());
        const auto found = std::find_if(placed.begin(), placed.end(),
                                        [&](const CustomObject& object) { return object.getPosition() == expected; });
        ASSERT_NE(found, placed.end()) << "cursor " << c.cursor.x() << ", " << c.cursor.z();
        EXPECT_FALSE(found->getIsGlobal());
    }
    // These cells lie just outside the zones' exclusive high corners, or nowhere near them, so no
    // column lies below.
    for (const Int3& empty : {Int3(-1, 0, -1), Int3(4, 0, 3), Int3(0, 0, 0)}) {
        editor->cursorIndex = empty;
        press('v', 1);
    }
    EXPECT_EQ(objects().size(), count) << "beside the columns: nothing below";
}

TEST_F(Editor3DTest, DeleteKeyRemovesAZoneThenAnObjectOrClearsRegions) {
    addTypes(1);
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), 0);
    world->addCustomObject(Float3(0.f, 0.f, 0.f), 0, false, "");
    // Plain Delete removes the zone first and leaves the object for a second press.
    press(DEL);
    EXPECT_TRUE(voxels().empty());
    EXPECT_EQ(objects().size(), 1u);
    press(DEL);
    EXPECT_TRUE(objects().empty());

    // F5: the nearest in the region.
    world->addCubeZone(Int3(2, 2, 2), Int3(3, 3, 3), 0);
    // Plain Delete leaves the zone at (2,2,2), away from the cursor, and F5 then removes it as the
    // nearest one in the region.
    press(DEL);
    EXPECT_EQ(voxels().size(), 1u);
    pressWith({F5}, DEL);
    EXPECT_TRUE(voxels().empty());

    // F2: the cursor's region only; F4: everything.
    world->addCubeZone(Int3(0, 0, 0), Int3(8, 1, 1), 0);
    // The zone from x 0 to 8 lies across two 4-cube regions, and F2 clears only the cursor's
    // region, keeping x 4 to 7.
    pressWith({F2}, DEL);
    EXPECT_EQ(voxels(), boxOfCubes({4, 0, 0}, {8, 1, 1}, 0));
    pressWith({F4}, DEL);
    EXPECT_TRUE(voxels().empty());
}

TEST_F(Editor3DTest, GenerationKeyNeedsSixTypesFromTheCurrentOne) {
    addTypes(6);
    editor->currentCubeType = 1;
    // Generation needs six types counted from the current one; from type 1 only five remain, so a
    // message box opens instead.
    press('g');
    EXPECT_TRUE(voxels().empty());
    ASSERT_EQ(editor->editorBoxes.size(), 1u);
    EXPECT_EQ(editor->editorBoxes.back()->getTitle(),
              "There must be min 6 cubes types, and you must select first of the 6!");

    editor->currentCubeType = 0;
    press('g');
    EXPECT_FALSE(voxels().empty()) << "one region generated at the cursor";
}

TEST_F(Editor3DTest, ReloadKeyReadsTheWorldFileAndSelectsTheFirstType) {
    addTypes(3);
    // The saved file holds three types and no cubes, so the zone added after the save is gone
    // after the reload.
    ASSERT_TRUE(world->saveWorldToFile("world.dat"));
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), 0);
    editor->currentCubeType = 2;
    press(12);
    EXPECT_EQ(editor->currentCubeType, 0);
    EXPECT_EQ(world->getNbCubeType(), 3);
    EXPECT_TRUE(voxels().empty());
}

TEST_F(Editor3DTest, ReloadOfAMissingOrForeignWorldFileKeepsTheWorld) {
    addTypes(2);
    world->addCubeZone(Int3(0, 0, 0), Int3(1, 1, 1), 1);
    editor->currentCubeType = 1;
    // A null entry stands for a missing file; the other entries are written as the file's content.
    for (const char* content : {static_cast<const char*>(nullptr), "", "WORLD", "PNG\x89 not a world"}) {
        if (content == nullptr) {
            std::remove("world.dat");
        } else {
            testfiles::writeFile("world.dat", content);
        }
        StderrCapture stderrCapture;
        press(12);
        // Every failed reload must print an error and keep the types, the current type and the
        // single cube as they were.
        EXPECT_NE(stderrCapture.take().find("ERROR : "), std::string::npos);
        EXPECT_EQ(world->getNbCubeType(), 2);
        EXPECT_EQ(editor->currentCubeType, 1);
        EXPECT_EQ(voxels().size(), 1u);
    }
}

TEST_F(Editor3DTest, SingleBoxSelection) {
    Int3 corner1(9, 9, 9), corner2(9, 9, 9);
    // While inactive, the call returns false and leaves its corner arguments as they were, and the
    // key and mouse injectors report the events as not taken.
    EXPECT_FALSE(editor->manageOnlyCubeCreation(corner1, corner2));
    EXPECT_EQ(corner1, Int3(9, 9, 9)) << "inactive: arguments untouched";
    EXPECT_FALSE(editor->injectKeyEventOnlyCube(UP));
    EXPECT_FALSE(editor->injectMouseEventOnlyCube(MouseEvent{1, 1, -1, MouseEvent::MOTION_WITHOUT_BUTTON}));

    // The start point is truncated toward zero to cube (2, -1, 4), and the start call made after
    // it is ignored.
    editor->startOnlyCubeCreation(Float3(2.9f, -1.5f, 4.f));
    ASSERT_TRUE(editor->isManagingOnlyCube());
    editor->startOnlyCubeCreation(Float3(50.f, 50.f, 50.f));
    // The keys are taken but do not move the box, as the corners below show.
    EXPECT_TRUE(editor->injectKeyEventOnlyCube(UP));
    EXPECT_TRUE(editor->injectKeyEventOnlyCube(PAGE_UP));
    EXPECT_TRUE(editor->injectKeyEventOnlyCube(LEFT));
    // While the selection is active, the call fills the corners, the second one being the first
    // plus one on each axis, but returns false.
    EXPECT_FALSE(editor->manageOnlyCubeCreation(corner1, corner2));
    EXPECT_EQ(corner1, Int3(2, -1, 4)) << "truncated toward zero; a second start changes nothing";
    EXPECT_EQ(corner2, Int3(3, 0, 5));

    // The mouse turns the camera, with or without a button.
    GLManager::getScene3D()->injectMouseMotionForCameraAngle(Int2(100, 100), false);
    EXPECT_TRUE(editor->injectMouseEventOnlyCube(MouseEvent{90, 100, -1, MouseEvent::MOTION_WITHOUT_BUTTON}));
    EXPECT_FLOAT_EQ(GLManager::getScene3D()->camera.getAngleY(), 10.f);

    // Space ends the selection, and the next call returns true once with the final corners.
    EXPECT_TRUE(editor->injectKeyEventOnlyCube(SPACE));
    corner1 = corner2 = Int3(0, 0, 0);
    EXPECT_TRUE(editor->manageOnlyCubeCreation(corner1, corner2));
    EXPECT_EQ(corner1, Int3(2, -1, 4));
    EXPECT_EQ(corner2, Int3(3, 0, 5));
    EXPECT_FALSE(editor->isManagingOnlyCube());
    corner1 = Int3(7, 7, 7);
    // After that one true result, the selection is inactive again and the corner arguments stay
    // untouched.
    EXPECT_FALSE(editor->manageOnlyCubeCreation(corner1, corner2));
    EXPECT_EQ(corner1, Int3(7, 7, 7));
}

class Editor3DWideCubeTest : public Editor3DTest {
protected:
    float cubeEdge() const override { return 1.5f; }
};

TEST_F(Editor3DWideCubeTest, ConversionsTruncateTowardZero) {
    // With an edge of 1.5, (3, -3, 1) scales to (4.5, -4.5, 1.5) and is truncated toward zero to
    // (4, -4, 1).
    EXPECT_EQ(editor->getRealFromCubeZoneIndex(Int3(3, -3, 1)), Float3(4.f, -4.f, 1.f));
    // Dividing by 1.5 gives about (2.93, -2.93, -0.67), which truncates to (2, -2, 0), so -0.67
    // lands in cube 0 and not -1.
    EXPECT_EQ(editor->getCubeZoneIndexFromReal(Float3(4.4f, -4.4f, -1.f)), Int3(2, -2, 0));
    // The marker is a quarter of a cube edge: 0.25 x 1.5 = 0.375.
    EXPECT_FLOAT_EQ(editor->cursorMarkerSize, 0.375f);
}

TEST_F(Editor3DTest, ParallelepipedAndSphereHelpers) {
    addTypes(1);
    // A box with no height in y adds nothing and returns false; reversed corners on the next call
    // still fill 8 cubes.
    EXPECT_FALSE(Editor3D::addCubesParallelepiped(world.get(), Int3(0, 0, 0), Int3(2, 0, 2), 0));
    EXPECT_TRUE(voxels().empty());
    EXPECT_TRUE(Editor3D::addCubesParallelepiped(world.get(), Int3(2, 2, 2), Int3(0, 0, 0), 0));
    EXPECT_EQ(voxels(), boxOfCubes({0, 0, 0}, {2, 2, 2}, 0));
    // Removing from x 0 to 1 clears the x = 0 layer and leaves the four cubes at x = 1.
    EXPECT_TRUE(Editor3D::removeCubesParallelepiped(world.get(), Int3(0, 0, 0), Int3(1, 2, 2)));
    EXPECT_EQ(voxels(), boxOfCubes({1, 0, 0}, {2, 2, 2}, 0));

    // A hole takes the cells that a fill of the same ball fills: those whose
    // sample point (offset from the cube centres by a non-whole radius) lies
    // within the radius.
    Voxels left = boxOfCubes({1, 0, 0}, {2, 2, 2}, 0);
    Editor3D::removeCubesSphere(world.get(), Int3(2, 1, 1), 0.8f);
    left.erase(Cell{1, 0, 0});
    EXPECT_EQ(voxels(), left) << "the sample of cell (1,0,0) lies 0.52 from the centre";
    Editor3D::removeCubesSphere(world.get(), Int3(1, 1, 1), 0.9f);
    EXPECT_EQ(voxels(), left) << "the samples of the cells left lie 0.94 and more from the centre";
    // The world must be empty before the ball fill so the result can be compared with filledBall
    // alone.
    world->removeCubesParallelepipedHole_(Float3(1.f, 1.f, 1.f), Float3(2.f, 2.f, 2.f), false, -1);
    ASSERT_TRUE(voxels().empty());
    // For a radius of 2.5 the samples run over the whole numbers from -3 to 3, and the fill keeps
    // the cells whose sample lies within 2.5 of the origin.
    Editor3D::addCubesSphere(world.get(), Int3(0, 0, 0), 2.5f, 0);
    EXPECT_EQ(voxels(), filledBall(2.5f, 0));
}
