#ifndef KORVEL_TESTS_GAMEWORLDKIT_H
#define KORVEL_TESTS_GAMEWORLDKIT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "DeviceManager.h"
#include "Font.h"
#include "GlHarness.h"
#include "IndexedWorldFixture.h"
#include "KeyboardManager.h"
#include "Player.h"
#include "SoundManager.h"
#include "World.h"
#include "XMLSimple.h"

namespace gamekit {

// The edge of one cube and of one region (4 cubes) of the kit's worlds.
const float CUBE_EDGE = 8.f;
const int CUBES_PER_REGION = 4;
// The player's collision box: 15 high, 4 x 4 wide.
const float PLAYER_HEIGHT = 15.f;
const float PLAYER_HALF_WIDTH = 2.f;

// An OBJ box of that size standing on the origin.
inline void writeBoxModel(const std::string& path, float width, float height, float depth) {
    const std::string w = std::to_string(width / 2.f);
    const std::string h = std::to_string(height);
    const std::string d = std::to_string(depth / 2.f);
    testfiles::writeFile(path, "v -" + w + " 0 -" + d + "\nv " + w + " 0 -" + d + "\nv " + w + " 0 " + d +
                                   "\nv -" + w + " 0 " + d + "\nv -" + w + " " + h + " -" + d + "\nv " + w + " " +
                                   h + " -" + d + "\nv " + w + " " + h + " " + d + "\nv -" + w + " " + h + " " + d +
                                   "\nf 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n");
}

// A tenth of a second of a 16-bit mono tone, as a WAV file.
inline void writeTone(const std::string& path) {
    const uint32_t rate = 8000;
    const uint32_t samples = rate / 10;
    std::string bytes;
    auto u32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&bytes](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF";
    u32(36 + samples * 2);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; i++) {
        u16(uint16_t(i % 16 < 8 ? 8000 : -8000));
    }
    testfiles::writeFile(path, bytes);
}

inline void writeSkyBox(const std::string& folder, const glharness::Rgb& colour) {
    std::filesystem::create_directory(folder);
    for (const char* face : {"top", "bottom", "left", "right", "front", "back"}) {
        ASSERT_TRUE(glharness::writeFlatPng(folder + "/" + face + ".png", 8, 8, colour));
    }
}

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
        std::filesystem::copy(KORVEL_SOURCE_DIR "/images_engine", "images_engine");
        std::filesystem::create_directory("player");
        for (int i = 1; i <= Player::FRAME_COUNT; i++) {
            gamekit::writeBoxModel("player/player_frame" + std::to_string(i) + ".obj", 4.f, 15.f, 4.f);
        }
        gamekit::writeTone("walk.wav");
        gamekit::writeTone("jump.wav");
        gamekit::writeSkyBox("sky", SKY_COLOUR);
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
        return world->getIndexedWorld().addCubeType("", "", "", "", "", "", flags, collidable);
    }

    std::unique_ptr<Font> font;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<World> world;
    std::unique_ptr<Player> player;
};

#endif
