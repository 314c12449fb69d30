/*
 * Exercises the game world end to end against a live GL context: start-up output and defaults, the
 * distance of vision, the sky box, fog, water, full-screen sprites, cube queries, world saving,
 * input forwarding and sprite release. A second fixture checks the saved-game file byte for byte,
 * and also loading it, refusing damaged files and the world's position bound. Fixtures build the
 * world in SetUp and capture its start-up output. Most tests then drive `manage`, the draw passes
 * or `SavedGame` directly and read back GL state, pixels or files.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <limits>
#include <string>

#include "GameWorldKit.h"
#include "OutputCapture.h"
#include "SavedGame.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "SkyBox.h"
#include "SpriteManager.h"
#include "UniformCubeType.h"
#include "Water.h"

using glharness::Rgb;

namespace {

const Rgb FLOOR_COLOUR = {200, 120, 40};
const Rgb CLEAR_COLOUR = {250, 0, 250};
const BasicVector<4u, unsigned char> CLEAR(250, 0, 250, 255);

// Encodes the value little-endian, least significant byte first: 0x01020304 becomes the bytes 04
// 03 02 01, matching the layout the saved-game tests expect.
std::string le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; i++) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string lef(float value) {
    // `memcpy` copies the float's IEEE bits into an integer without breaking aliasing rules;
    // `le32` then lays them out little-endian.
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return le32(bits);
}

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    // The next search starts one past the previous hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        found++;
    }
    return found;
}

} // namespace

class WorldTest : public GameWorldTest {
protected:
    void SetUp() override {
        GameWorldTest::SetUp();
        // A skipped base setup has no usable context, so the world is not built.
        if (IsSkipped()) {
            return;
        }
        // The capture spans only `makeWorld`, so `startOutput` holds exactly the world's loading
        // output for the start-up test.
        StdoutCapture stdoutCapture;
        makeWorld();
        startOutput = stdoutCapture.take();
    }

    // A floor of cubes 48 x 48 wide and two cubes thick with its top at y =
    // 16, textured in FLOOR_COLOUR; regions below y = 0 are not drawn.
    int addFloor() {
        std::filesystem::create_directory("cube_textures");
        EXPECT_TRUE(glharness::writeFlatPng("cube_textures/floor.png", 16, 16, FLOOR_COLOUR));
        const bool flags[3] = {true, true, true};
        // The returned type id is what the cube queries later report for floor cubes.
        const int type = addUniformCubeType(world->getIndexedWorld(), "floor.png", flags, true);
        // Cube coordinates from -3 to 3 on x and z and 0 to 2 on y; the query test shows the upper
        // corner is exclusive, so cubes 0..5 per side and 0..1 in height are filled.
        EXPECT_TRUE(world->getIndexedWorld().addCubeZone(Int3(-3, 0, -3), Int3(3, 2, 3), type));
        return type;
    }

    // The player in place, the camera pitched down toward it, the world's
    // passes drawn for two frames; the second is left unswapped.
    void drawFrame(const Float3& playerAt, float pitch) {
        world->getPlayer()->setPosition(playerAt);
        scene().camera.setAngleX(pitch);
        scene().camera.setAngleY(0.f);
        for (int frame = 0; frame < 2; frame++) {
            if (frame > 0) {
                // Only frames after the first are pumped, so the last frame drawn stays in the
                // buffer that `readPixel` and the screenshot read.
                pumpFrame();
            }
            // The passes run in game order: update, clear, camera follow, cube pass, water pass,
            // then the 2D pass in 2D mode.
            world->manage(false);
            world->clearBackground(CLEAR);
            world->updateCameraPlayer();
            world->draw3D(false);
            world->draw3DWater();
            GLManager::getScene2D()->set2DMode();
            // The world's own full-screen flag is passed on, so a test that set it earlier draws
            // the whole frame in that state.
            world->draw2D(world->isSpriteFullscreenDrawn());
        }
    }

    float fogEnd() const {
        float end = 0.f;
        // Reads the fog end from current GL state, so it reflects the last `draw3D` call.
        glGetFloatv(GL_FOG_END, &end);
        return end;
    }

    std::string startOutput;
};

TEST_F(WorldTest, StartsWithTheLoadingPictureAndItsPartsInOrder) {
    const std::string lines[] = {"==== Loading player\n", "==== Player loaded\n", "==== Loading skybox\n",
                                 "==== Skybox loaded\n",  "==== Loading water\n",  "==== Water loaded\n"};
    size_t at = 0;
    for (const std::string& line : lines) {
        // Each search starts after the previous match, so the lines must appear in this order, not
        // merely all be present.
        const size_t found = startOutput.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << startOutput;
        at = found + line.size();
    }
    EXPECT_EQ(count(startOutput, "Loading image 'images_engine/loading.png'"), 1u);
    // The loading picture is loaded once and no longer held by the image bank after start-up.
    EXPECT_EQ(SpriteManager::getImagesBank().count("images_engine/loading.png"), 0u) << "the picture is released";
    EXPECT_EQ(scene().getFOV(), 90.f);
    EXPECT_TRUE(scene().isLighting());
    EXPECT_EQ(world->getDistanceVision(), 300.f);
    EXPECT_EQ(world->fogColor, (BasicVector<4u, unsigned char>(255, 255, 255, 255)));
    EXPECT_FALSE(world->isSpriteFullscreenDrawn());
    EXPECT_EQ(world->getWorldFile(), "world.dat");
    EXPECT_EQ(world->getScriptFile(), "world.lua");
}

// The far plane is twice the distance plus 400, the fog ends at the distance.
TEST_F(WorldTest, DistanceOfVisionSetsTheFarPlaneAndTheFogEnd) {
    struct Case {
        float distance;
        float farPlane;
    };
    // These cases give far planes of 2000, 800 and 1400, that is twice the distance plus 800: 2 ×
    // 600 + 800 = 2000.
    const Case cases[] = {{600.f, 2000.f}, {0.f, 800.f}, {300.f, 1400.f}};
    for (const Case& c : cases) {
        world->setDistanceVision(c.distance);
        EXPECT_EQ(world->getDistanceVision(), c.distance);
        // The far plane is only updated by `manage`; the fog end is only set by the cube pass,
        // hence the order.
        world->manage(false);
        EXPECT_EQ(scene().zFar, c.farPlane);
        world->draw3D(false);
        EXPECT_EQ(fogEnd(), c.distance);
        // The sky box is kept one unit inside the far plane: 2000 gives a size of 1999.
        EXPECT_EQ(world->getSkyBox()->getSize().x(), c.farPlane - 1.f);
    }
}

TEST_F(WorldTest, AbsentDistanceSettingGivesADistanceOfZero) {
    // The world is dropped before the setting is erased so the rebuilt world reads the changed
    // config.
    world.reset();
    config().doubles.erase("default_distance_vision");
    makeWorld();
    EXPECT_EQ(world->getDistanceVision(), 0.f);
    world->manage(false);
    // With a distance of 0 the far plane is still 800.
    EXPECT_EQ(scene().zFar, 800.f);
}

// A changed folder setting swaps the sky box at the next frame, once.
TEST_F(WorldTest, SkyBoxIsReplacedOnceWhenItsSettingChanges) {
    ASSERT_TRUE(gameassets::writeSkyBox("sky2", Rgb{10, 20, 30}, 8));
    const SkyBox* const first = world->getSkyBox();
    world->manage(false);
    // Without a setting change `manage` keeps the same sky box object.
    EXPECT_EQ(world->getSkyBox(), first);

    config().strings["skybox_directory"] = "sky2";
    StdoutCapture stdoutCapture;
    // The swap happens in the first `manage` after the change; the two further calls must not swap
    // again.
    world->manage(false);
    const SkyBox* const second = world->getSkyBox();
    world->manage(false);
    world->manage(false);
    const std::string output = stdoutCapture.take();
    EXPECT_NE(second, first);
    EXPECT_EQ(world->getSkyBox(), second);
    // Six images, one per face, are loaded from the new folder exactly once.
    EXPECT_EQ(count(output, "Loading image 'sky2/"), 6u);
    EXPECT_EQ(SpriteManager::getImagesBank().count("sky/top.png"), 0u) << "the old pictures are released";

    world->draw3D(false);
    // The cube pass publishes the current sky box; destroying the world clears it.
    EXPECT_EQ(skyBoxInstance, second);
    world.reset();
    EXPECT_EQ(skyBoxInstance, nullptr);
}

// The fog takes the world's colour, each byte over 256.
TEST_F(WorldTest, FogTakesTheWorldsColourInTheCubePass) {
    world->fogColor = BasicVector<4u, unsigned char>(128, 64, 0, 255);
    world->manage(false);
    world->draw3D(false);
    float colour[4] = {0.f, 0.f, 0.f, 0.f};
    glGetFloatv(GL_FOG_COLOR, colour);
    // 128 / 256 = 0.5 and 64 / 256 = 0.25; dividing by 255 would miss `EXPECT_FLOAT_EQ`'s
    // tolerance.
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.f);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    world->draw3DWater();
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "the water pass ends with the fog off";
}

// One frame from behind the player standing on a floor of cubes: the sky
// above the horizon, the floor's texture below, the player's box between.
TEST_F(WorldTest, FrameShowsTheSkyTheFloorOfCubesAndThePlayer) {
    addFloor();
    drawFrame(Float3(0.f, 16.f, 0.f), -20.f);
    saveScreenshot("WorldTest_PlayerOnFloor");
    expectPixelNear(WINDOW_WIDTH / 2, 20, SKY_COLOUR);
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT - 20, FLOOR_COLOUR, 40);
    // The camera looks at a point 10 units above the feet: the player's box
    // stands just below the centre.
    const int playerRow = WINDOW_HEIGHT / 2 + 70;
    // At this row the centre pixel must be neither floor nor sky, while 40 pixels to the right the
    // floor shows again: the player's box is narrower than that.
    EXPECT_FALSE(pixelNear(WINDOW_WIDTH / 2, playerRow, FLOOR_COLOUR, 20)) << readPixel(WINDOW_WIDTH / 2, playerRow);
    EXPECT_FALSE(pixelNear(WINDOW_WIDTH / 2, playerRow, SKY_COLOUR, 20));
    expectPixelNear(WINDOW_WIDTH / 2 + 40, playerRow, FLOOR_COLOUR, 40);
}

// While the script shows a full-screen sprite the player stays, nothing of
// the world is drawn and no underwater tint either; the clear still shows.
TEST_F(WorldTest, FullScreenSpriteFreezesThePlayerAndHidesTheWorld) {
    addFloor();
    config().bools["enable_water"] = true;
    // Drawing the 2D pass with `true` puts the world in full-screen-sprite mode before `manage`
    // runs.
    world->draw2D(true);
    world->getPlayer()->setPosition(Float3(0.f, 30.f, 0.f));
    world->manage(true);
    // In that mode a player placed in mid-air at y = 30 does not fall.
    EXPECT_EQ(world->getPlayer()->getPosition(), Float3(0.f, 30.f, 0.f));

    // The player is placed at y = -20, below the floor and below y = 0, where the water tint would
    // otherwise apply; every sampled row must still show only the clear colour.
    drawFrame(Float3(0.f, -20.f, 0.f), -20.f);
    for (const int y : {20, WINDOW_HEIGHT / 2, WINDOW_HEIGHT - 20}) {
        expectPixelNear(WINDOW_WIDTH / 2, y, CLEAR_COLOUR, 2);
    }
    world->draw2D(false);
    world->manage(true);
    // Once the 2D pass is drawn without the sprite, gravity applies again.
    EXPECT_LT(world->getPlayer()->getPosition().y(), 30.f) << "the player moves again";
}

// With water on, the water pass draws the surface (untextured without its
// settings) and the 2D pass tints the screen when the camera is below it.
TEST_F(WorldTest, WaterIsDrawnAndTintsTheScreenOnlyWhenEnabled) {
    for (const bool enabled : {false, true}) {
        config().bools["enable_water"] = enabled;
        world->setDistanceVision(100.f);
        world->manage(false);
        world->clearBackground(CLEAR);
        // The camera is 20 units up looking straight down, so the screen centre lands on the water
        // surface if it is drawn.
        scene().camera.setPosition(Float3(0.f, 20.f, 0.f));
        scene().camera.setAngleX(-90.f);
        scene().camera.setAngleY(0.f);
        scene().updateCamera();
        world->draw3DWater();
        const bool drawn = !pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, CLEAR_COLOUR, 2);
        EXPECT_EQ(drawn, enabled) << "water drawn: " << enabled;
        // The water pass leaves fog disabled whether or not water is on.
        EXPECT_FALSE(glIsEnabled(GL_FOG));

        world->clearBackground(colorBlack);
        // The camera is moved below the surface so the 2D pass applies the underwater tint when
        // water is enabled.
        scene().camera.setPosition(Float3(0.f, -50.f, 0.f));
        GLManager::getScene2D()->set2DMode();
        world->draw2D(false);
        // The tint is checked over a black background, where it shows as this colour within 3.
        const bool tinted = pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, Rgb{0, 52, 128}, 3);
        EXPECT_EQ(tinted, enabled) << "tint: " << enabled;
    }
}

TEST_F(WorldTest, CubeQueriesAndPointTestsReadTheCubeWorld) {
    const int type = addFloor();
    struct Case {
        Int3 cube;
        int type;
    };
    // The cases cover an inside cube, the inclusive lower corner, the exclusive top and side, and
    // far-away points, all outside giving -1.
    const Case cases[] = {
        {Int3(0, 1, 0), type}, {Int3(-3, 0, 2), type}, {Int3(0, 2, 0), -1},
        {Int3(3, 1, 0), -1},   {Int3(1000, 1000, 1000), -1}, {Int3(-1000, 1, 0), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world->getCubeTypeAt(c.cube), c.type) << c.cube;
    }
    Float3 centre;
    Float3 size;
    // The floor is kept as one piece per region: the one holding the point.
    EXPECT_EQ(world->getCollidingCubeInfos(Float3(1.f, 15.f, 1.f), centre, size), type);
    EXPECT_EQ(centre, Float3(12.f, 8.f, 12.f));
    EXPECT_EQ(size, Float3(24.f, 16.f, 24.f));
    // One unit above the top there is no cube.
    EXPECT_EQ(world->getCollidingCubeInfos(Float3(1.f, 17.f, 1.f), centre, size), -1);

    const Float3 start(5.f, 5.f, 5.f);
    Float3 out(9.f, 9.f, 9.f);
    EXPECT_FALSE(world->isThere3DIntersection(start, Float3(1.f, 17.f, 1.f), out));
    // On a miss the output point is left untouched.
    EXPECT_EQ(out, Float3(9.f, 9.f, 9.f));
    EXPECT_TRUE(world->isThere3DIntersection(start, Float3(1.f, 15.f, 1.f), out));
    // When the segment's end lies inside the floor, the output is the start point itself.
    EXPECT_EQ(out, start);
    // A vertical segment from y = 30 to -30 crosses the floor.
    EXPECT_TRUE(world->isThere3DIntersection2(Float3(1.f, 30.f, 1.f), Float3(1.f, -30.f, 1.f), out));
}

TEST_F(WorldTest, SaveWorldWritesTheStartFileOrTheGivenName) {
    const std::string before = testfiles::readFile("world.dat");
    addFloor();
    // An empty name saves to the world's start file, `world.dat`, which the added floor changes.
    EXPECT_TRUE(world->saveWorld(""));
    const std::string after = testfiles::readFile("world.dat");
    EXPECT_NE(after, before);
    EXPECT_TRUE(world->saveWorld("copy.dat"));
    // A named save writes the same bytes as the start file.
    EXPECT_EQ(testfiles::readFile("copy.dat"), after);
}

TEST_F(WorldTest, ForwardsMouseShadowsAndReverseLookToItsParts) {
    Player& player = *world->getPlayer();
    world->injectMouseEvent(MouseEvent{0, 0, GLManager::MOUSE_WHEEL_UP, MouseEvent::PRESSED});
    // One wheel-up press shortens the player's camera distance to 30 / 1.4.
    EXPECT_NEAR(player.cameraDistance, 30.f / 1.4f, 1e-4f);
    StdoutCapture stdoutCapture;
    world->setReverseMouseYCamera(true);
    // The setter prints this exact line before forwarding to the player.
    EXPECT_EQ(stdoutCapture.take(), "isReverseMouseYCamera: 1\n");
    EXPECT_TRUE(player.isReverseMouseYCamera());
    world->enableShadows(true);
    EXPECT_TRUE(world->getIndexedWorld().getEnableShadows());
    world->enableShadows(false);
    EXPECT_FALSE(world->getIndexedWorld().getEnableShadows());
}

// Deleting the world leaves no sprite behind for the sprite manager's end check.
TEST_F(WorldTest, DeletingTheWorldReleasesEverySprite) {
    // A water texture setting makes `manage` create a sprite, so there is something for the
    // release check to find.
    config().strings["water_texture"] = "w.png";
    ASSERT_TRUE(glharness::writeFlatPng("w.png", 8, 8, Rgb{1, 2, 3}));
    world->manage(false);
    EXPECT_FALSE(SpriteManager::getSprites().empty());
    world.reset();
    EXPECT_TRUE(SpriteManager::getSprites().empty());
}

// ---- Saved games ----

class SavedGameWorldTest : public WorldTest {
protected:
    void placePlayer() {
        // These values must stay in step with `playerRecord`.
        world->getPlayer()->setPosition(Float3(1.5f, 2.f, -3.f));
        world->getPlayer()->setMovementType(Player::MVT_TYPE_FLY);
        scene().camera.setAngleY(30.f);
        scene().camera.setAngleX(-10.f);
    }

    static std::string playerRecord() {
        // 24 bytes: position x, y, z, the camera's Y then X angle, and the movement type, where
        // fly is 2.
        return lef(1.5f) + lef(2.f) + lef(-3.f) + lef(30.f) + lef(-10.f) + le32(2);
    }

    // Loads the bytes into a player placed elsewhere; returns the error output.
    std::string loadBytes(const std::string& bytes, SavedGame::Variables& variables, bool& loaded) {
        testfiles::writeFile("game.savegame", bytes);
        // The player is first moved to a known other state, so a refused load can be told apart
        // from an applied one.
        world->getPlayer()->setPosition(Float3(7.f, 7.f, 7.f));
        world->getPlayer()->setMovementType(Player::MVT_TYPE_WALK);
        scene().camera.setAngleY(5.f);
        scene().camera.setAngleX(6.f);
        StderrCapture stderrCapture;
        loaded = SavedGame::load("game.savegame", *world, variables);
        return stderrCapture.take();
    }
};

TEST_F(SavedGameWorldTest, SavedGameIsByteExact) {
    placePlayer();
    EXPECT_TRUE(SavedGame::save("empty.savegame", *world, {}));
    // 24 bytes of player record plus a count of 0 gives 28.
    EXPECT_EQ(testfiles::readFile("empty.savegame"), playerRecord() + le32(0));
    EXPECT_EQ(testfiles::readFile("empty.savegame").size(), 28u);

    EXPECT_TRUE(SavedGame::save("vars.savegame", *world, {{"score", 12}, {"a", 1}, {"B", 2}}));
    // Each variable is a name length, the name and its value. The expected order "B", "a", "score"
    // is byte order, uppercase before lowercase, not the order given.
    EXPECT_EQ(testfiles::readFile("vars.savegame"),
              playerRecord() + le32(3) + le32(1) + "B" + le32(2) + le32(1) + "a" + le32(1) + le32(5) + "score" +
                  le32(12));

    // A second save under the same name keeps only the second.
    EXPECT_TRUE(SavedGame::save("vars.savegame", *world, {}));
    EXPECT_EQ(testfiles::readFile("vars.savegame").size(), 28u);
    // Replacing the file leaves no `.tmp` file behind.
    EXPECT_FALSE(std::filesystem::exists("vars.savegame.tmp"));
}

TEST_F(SavedGameWorldTest, LoadingRestoresThePlayerTheCameraAndTheVariables) {
    SavedGame::Variables variables = {{"old", 1}};
    bool loaded = false;
    std::string errors = loadBytes(playerRecord() + le32(1) + le32(5) + "score" + le32(12), variables, loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(world->getPlayer()->getPosition(), Float3(1.5f, 2.f, -3.f));
    EXPECT_EQ(scene().camera.getAngleY(), 30.f);
    EXPECT_EQ(scene().camera.getAngleX(), -10.f);
    EXPECT_EQ(world->getPlayer()->getMovementType(), Player::MVT_TYPE_FLY);
    // Loading replaces the variables rather than merging: "old" is gone.
    EXPECT_EQ(variables, (SavedGame::Variables{{"score", 12}}));

    // A file of only the player's record empties the variables quietly.
    variables = {{"old", 1}};
    // Without a count after the record, loading succeeds with no variables and no error.
    errors = loadBytes(playerRecord(), variables, loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(variables.empty());
    EXPECT_EQ(world->getPlayer()->getPosition(), Float3(1.5f, 2.f, -3.f));
}

// Loading in walk mode keeps the speeds the player had.
TEST_F(SavedGameWorldTest, LoadingKeepsTheCurrentSpeeds) {
    // Movement type 0 with both angles zero.
    const std::string walking = lef(1.f) + lef(2.f) + lef(3.f) + lef(0.f) + lef(0.f) + le32(0);
    testfiles::writeFile("walk.savegame", walking);
    Player& player = *world->getPlayer();
    player.speedForward = 0.004f;
    player.speedSide = -0.002f;
    player.speedVertical = 0.001f;
    SavedGame::Variables variables;
    EXPECT_TRUE(SavedGame::load("walk.savegame", *world, variables));
    EXPECT_EQ(player.speedForward, 0.004f);
    EXPECT_EQ(player.speedSide, -0.002f);
    EXPECT_EQ(player.speedVertical, 0.001f);
    EXPECT_EQ(player.getPosition(), Float3(1.f, 2.f, 3.f));
}

// The whole file is checked before anything is applied: damage anywhere in
// it (the player's record or the variables) changes nothing and gives an
// error line naming the damage.
TEST_F(SavedGameWorldTest, DamagedFileChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string bytes;
        const char* damage;
    };
    const std::string record = playerRecord();
    const std::string angles = lef(30.f) + lef(-10.f);
    const Case cases[] = {
        {"empty file", "", "the file ends inside the player's record"},
        {"cut in the position", record.substr(0, 10), "the file ends inside the player's record"},
        {"cut in the type", record.substr(0, 22), "the file ends inside the player's record"},
        {"37 bytes of 0xFF", std::string(37, '\xFF'), "the player's position is not a finite number"},
        {"NaN position", lef(1.f) + lef(nan) + lef(3.f) + angles + le32(0) + le32(0),
         "the player's position is not a finite number"},
        {"infinite position", lef(-inf) + lef(2.f) + lef(3.f) + angles + le32(0) + le32(0),
         "the player's position is not a finite number"},
        {"infinite yaw", lef(1.f) + lef(2.f) + lef(3.f) + lef(inf) + lef(0.f) + le32(0) + le32(0),
         "the camera's angles are not finite numbers"},
        {"unknown type", record.substr(0, 20) + le32(7) + le32(0), "unknown movement type 7"},
        {"negative type", record.substr(0, 20) + le32(uint32_t(-1)), "unknown movement type -1"},
        {"variables cut short", record + le32(2) + le32(1) + "a" + le32(1) + le32(9) + "b",
         "a variable record does not fit"},
        {"absurd name length", record + le32(1) + le32(0xFFFFFFF0u) + "bb", "a variable record does not fit"},
    };
    for (const Case& c : cases) {
        SavedGame::Variables variables = {{"old", 1}};
        bool loaded = true;
        const std::string errors = loadBytes(c.bytes, variables, loaded);
        EXPECT_FALSE(loaded) << c.what;
        // `rfind` at position 0 checks that the error output starts with the prefix and damage
        // text.
        EXPECT_EQ(errors.rfind(std::string("ERROR : Damaged saved game: ") + c.damage, 0), 0u) << c.what << ": "
                                                                                               << errors;
        // Every part of the state set by `loadBytes` must be unchanged.
        EXPECT_EQ(world->getPlayer()->getPosition(), Float3(7.f, 7.f, 7.f)) << c.what;
        EXPECT_EQ(scene().camera.getAngleY(), 5.f) << c.what;
        EXPECT_EQ(scene().camera.getAngleX(), 6.f) << c.what;
        EXPECT_EQ(world->getPlayer()->getMovementType(), Player::MVT_TYPE_WALK) << c.what;
        EXPECT_EQ(variables, (SavedGame::Variables{{"old", 1}})) << c.what;
    }
}

TEST_F(SavedGameWorldTest, MissingOrUnwritableFileIsAnErrorLine) {
    SavedGame::Variables variables = {{"old", 1}};
    StderrCapture stderrCapture;
    // Both failures are captured in one stream, and each must print its own error line.
    EXPECT_FALSE(SavedGame::load("absent.savegame", *world, variables));
    EXPECT_FALSE(SavedGame::save("no/such/folder/game.savegame", *world, {}));
    const std::string errors = stderrCapture.take();
    EXPECT_NE(errors.find("ERROR : The saved game 'absent.savegame' could not be opened"), std::string::npos);
    EXPECT_NE(errors.find("ERROR : The game could not be saved to 'no/such/folder/game.savegame'"), std::string::npos);
}

// A player who walks off the floor's edge falls to the world's bound and
// stands there; the game saved there loads back whole. A player set beyond
// the bound is not saved: a load would refuse the file, and the one there
// stays as it was.
TEST_F(SavedGameWorldTest, FallOffTheEdgeEndsAtTheBoundAndItsSavedGameLoadsBack) {
    addFloor();
    Player& player = *world->getPlayer();
    player.setPosition(Float3(20.f, 18.f, 0.f));
    scene().camera.setAngleY(-90.f);   // forward is +x, over the edge at x = 24
    // Forward is along +x and the player starts 2 units above the floor; the first loop lets it
    // land before walking.
    world->manage(true);
    const float limit = world->getIndexedWorld().getWorldLimit();
    for (int frame = 0; frame < 100 && !player.isOnGround(); frame++) {
        player.manageWithPeriod(*world, 10000);
    }
    ASSERT_TRUE(player.isOnGround()) << "on the floor, whose top is at y = 16";
    holdKey(KeyboardManager::KEYASCII_UP);
    // Walking stops once x passes 30, past the edge at x = 24, with a cap of 500 steps.
    for (int frame = 0; frame < 500 && player.getPosition().x() < 30.f; frame++) {
        player.manageWithPeriod(*world, 10000);
    }
    holdKey(KeyboardManager::KEYASCII_UP, false);
    ASSERT_GE(player.getPosition().x(), 30.f) << "off the floor";
    // Longer steps speed up the fall; the loop ends once y reaches the world's negative bound.
    for (int frame = 0; frame < 2000 && player.getPosition().y() > -limit; frame++) {
        player.manageWithPeriod(*world, 100000);
    }
    const Float3 fallen = player.getPosition();
    // The fall is clamped exactly at -limit, not past it, and the player counts as on the ground
    // there.
    EXPECT_EQ(fallen.y(), -limit);
    EXPECT_TRUE(player.isOnGround());
    player.manageWithPeriod(*world, 100000);
    EXPECT_EQ(player.getPosition(), fallen) << "it stands on the bound";

    StderrCapture roundTripErrors;
    ASSERT_TRUE(SavedGame::save("fall.savegame", *world, {{"score", 3}}));
    const std::string saved = testfiles::readFile("fall.savegame");
    // The first 12 bytes hold the position, with y exactly at the bound.
    EXPECT_EQ(saved.substr(0, 12), lef(fallen.x()) + lef(-limit) + lef(fallen.z()));
    // The player is moved away so that the load has to restore the fallen position.
    player.setPosition(Float3(0.f, 16.f, 0.f));
    SavedGame::Variables variables;
    EXPECT_TRUE(SavedGame::load("fall.savegame", *world, variables));
    EXPECT_EQ(player.getPosition(), fallen);
    EXPECT_EQ(variables, (SavedGame::Variables{{"score", 3}}));
    EXPECT_EQ(roundTripErrors.take(), "");

    // The smallest float above `limit`, so even one step outside the bound is refused.
    const float beyond = std::nextafter(limit, 2.f * limit);
    for (const Float3& outside : {Float3(0.f, -beyond, 0.f), Float3(beyond, 0.f, 0.f), Float3(0.f, 0.f, -2.f * limit)}) {
        player.setPosition(outside);
        StderrCapture stderrCapture;
        EXPECT_FALSE(SavedGame::save("fall.savegame", *world, {}));
        EXPECT_EQ(stderrCapture.take(), "ERROR : The game is not saved to 'fall.savegame', since a load would refuse "
                                        "it: the player's position lies outside the world; the file there is "
                                        "unchanged\n");
        // A refused save leaves the earlier file byte for byte as it was.
        EXPECT_EQ(testfiles::readFile("fall.savegame"), saved);
    }
    EXPECT_FALSE(std::filesystem::exists("fall.savegame.tmp"));
}
