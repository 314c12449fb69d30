#ifndef KORVEL_TESTS_GAMEWORLDKIT_H
#define KORVEL_TESTS_GAMEWORLDKIT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceManager.h"
#include "Font.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "KeyboardManager.h"
#include "Player.h"
#include "SoundManager.h"
#include "UniformCubeType.h"
#include "World.h"
#include "WorldFileBytes.h"
#include "XMLSimple.h"

namespace gamekit {

// The edge of one cube and of one region (4 cubes) of the kit's worlds.
const float CUBE_EDGE = 8.f;
const int CUBES_PER_REGION = 4;
// The player's collision box: 15 high, 4 x 4 wide.
const float PLAYER_HEIGHT = 15.f;
const float PLAYER_HALF_WIDTH = 2.f;

} // namespace gamekit

// A window, the settings and files a World and its Player need in the
// working folder (engine images, five player frames, two sounds, a sky box
// of one colour in "sky"), an empty world file, the default font and the
// sound cache. Tests make the World or a lone Player themselves.
class GameWorldTest : public GlTest {
protected:
    static constexpr glharness::Rgb SKY_COLOUR = {90, 160, 230};

    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        gameassets::copyEngineImages();
        gameassets::writePlayerFrames("player", gameassets::boxObj(4.f, gamekit::PLAYER_HEIGHT, 4.f));
        testfiles::writeFile("walk.wav", gameassets::monoWav(800, 8000));
        testfiles::writeFile("jump.wav", gameassets::monoWav(800, 8000));
        ASSERT_TRUE(gameassets::writeSkyBox("sky", SKY_COLOUR, 8));
        testfiles::writeFile("world.dat", worldfile::emptyWorld());

        XMLSimple& settings = config();
        settings.doubles["size_one_cube"] = gamekit::CUBE_EDGE;
        settings.ints["size_one_region"] = gamekit::CUBES_PER_REGION;
        settings.bools["fast_shadows"] = false;
        settings.strings["skybox_directory"] = "sky";
        settings.strings["player_model_directory"] = "player";
        settings.strings["player_sound_walk"] = "walk.wav";
        settings.strings["player_sound_jump"] = "jump.wav";
        settings.doubles["player_collision_size_height"] = gamekit::PLAYER_HEIGHT;
        settings.doubles["player_collision_size_width"] = gamekit::PLAYER_HALF_WIDTH;
        settings.doubles["player_collision_size_depth"] = gamekit::PLAYER_HALF_WIDTH;
        settings.doubles["player_speed_max"] = 0.005;
        settings.doubles["player_speed_capacity"] = 0.0001;
        settings.doubles["player_speed_deceleration"] = 0.00005;
        settings.doubles["player_animation_speed"] = 100.0;
        settings.doubles["max_distance_camera"] = 100.0;
        settings.doubles["mouse_horizontal_speed"] = 0.5;
        settings.doubles["mouse_vertical_speed"] = 0.25;
        settings.doubles["default_distance_vision"] = 300.0;

        font = std::make_unique<Font>();
        sounds = std::make_unique<SoundManager>("korvel_gl_tests");
    }

    void TearDown() override {
        world.reset();
        player.reset();
        sounds.reset();
        font.reset();
        GlTest::TearDown();
    }

    static XMLSimple& config() { return deviceManager->getConfig(); }
    static Scene3D& scene() { return *GLManager::getScene3D(); }
    static void holdKey(int code, bool held = true) { GLManager::getKeyboardManager()->keyPressed[code] = held; }

    void makeWorld() { world = std::make_unique<World>(font.get(), sounds.get(), "world.dat", "world.lua"); }
    void makePlayer() { player = std::make_unique<Player>(sounds.get()); }

    // A collidable cube type of the default texture.
    int addCubeType(bool collidable = true) {
        const bool flags[3] = {true, true, true};
        return addUniformCubeType(world->getIndexedWorld(), "", flags, collidable);
    }

    std::unique_ptr<Font> font;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<World> world;
    std::unique_ptr<Player> player;
};

#endif
