/*
 * Builds the world that script tests run against. The fixture writes every file the world reads,
 * sets the config values for cubes, regions and assets, then creates the sound manager and the
 * World. load() replaces any earlier script host with one over a fresh world.lua and registers it
 * as the world's custom-object callback. unload() frees the scripted objects before it clears that
 * callback and destroys the host. TearDown() unloads first, then drops the world and the sound
 * manager in the reverse order of their creation.
 */
#ifndef KORVEL_TESTS_SCRIPTWORLDFIXTURE_H
#define KORVEL_TESTS_SCRIPTWORLDFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "CustomObject.h"
#include "DeviceManager.h"
#include "GlHarness.h"
#include "IndexedWorldFixture.h"
#include "LuaFuncs.h"
#include "ScriptTest.h"
#include "SoundManager.h"
#include "World.h"

namespace scripttest {

// A short silent mono WAV file of 16-bit samples.
inline std::string silentWav(int samples = 800) {
    std::string bytes;
    auto u32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&bytes](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF";
    // The RIFF size counts everything after this field: 36 header bytes plus the sample data, so
    // 800 samples give 36 + 1600 = 1636.
    u32(36 + 2 * samples);
    bytes += "WAVEfmt ";
    u32(16);
    // Format 1 is PCM, followed by a channel count of one.
    u16(1);
    u16(1);
    u32(8000);
    // Byte rate is 8000 samples per second times 2 bytes per mono 16-bit sample.
    u32(16000);
    u16(2);
    u16(16);
    bytes += "data";
    u32(2 * samples);
    bytes.append(2 * samples, '\0');
    return bytes;
}

// One triangle, for models.
inline const char* triangleObj() {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
}

} // namespace scripttest

// A window, the default font, a sound cache on OpenAL's null output and a
// World over an empty world file with three cube types (cube edge 8, regions
// of 4 cubes), built from files the fixture writes; load() puts a script host
// over it, installed as the callback of the scripted objects.
class ScriptWorldTest : public GlTestWithDefaultFont {
protected:
    void SetUp() override {
        GlTestWithDefaultFont::SetUp();
        // When the base fixture skips, no files or world are built; TearDown's unload() then finds
        // no host and does nothing.
        if (IsSkipped()) {
            return;
        }
        // The files must exist before the World constructor below reads world.dat and the
        // configured assets.
        writeWorldFiles();
        XMLSimple& config = deviceManager->getConfig();
        config.doubles["size_one_cube"] = 8.0;
        config.ints["size_one_region"] = 4;
        config.doubles["default_distance_vision"] = 300.0;
        config.bools["fast_shadows"] = false;
        config.bools["enable_water"] = false;
        config.strings["skybox_directory"] = "sky";
        config.strings["water_texture"] = "flat.png";
        config.strings["water_sub_texture"] = "flat.png";
        config.strings["player_model_directory"] = "player";
        config.strings["player_sound_walk"] = "silence.wav";
        config.strings["player_sound_jump"] = "silence.wav";
        // The sound manager comes before the world, which is given a pointer to it.
        soundManager = std::make_unique<SoundManager>("korvel_gl_tests");
        world = std::make_unique<World>(font.get(), soundManager.get(), "world.dat", "world.lua");
    }

    void TearDown() override {
        // unload() must run while the world still exists, because it frees objects through it.
        unload();
        world.reset();
        soundManager.reset();
        GlTestWithDefaultFont::TearDown();
    }

    LuaFuncs& load(const std::string& script) {
        // Unloading first frees the old host's objects before a new host takes the callback.
        unload();
        testfiles::writeFile("world.lua", scripttest::emptyGame() + script);
        host = std::make_unique<LuaFuncs>("world.lua", font.get(), soundManager.get(), world.get());
        world->getIndexedWorld().setCustomObjectsCallback(host.get());
        return *host;
    }

    // What the game object does when it unloads the script.
    void unload() {
        if (host != nullptr) {
            // Objects are freed while the callback still points at the live host.
            world->freeCustomObjects();
            world->getIndexedWorld().setCustomObjectsCallback(nullptr);
            host.reset();
        }
    }

    std::unique_ptr<SoundManager> soundManager;
    std::unique_ptr<World> world;
    std::unique_ptr<LuaFuncs> host;

private:
    static void writeWorldFiles() {
        std::filesystem::copy(KORVEL_SOURCE_DIR "/images_engine", "images_engine");
        std::filesystem::create_directory("sky");
        for (const char* face : {"top", "bottom", "left", "right", "front", "back"}) {
            glharness::writeFlatPng(std::string("sky/") + face + ".png", 4, 4, {90, 90, 200});
        }
        glharness::writeFlatPng("flat.png", 4, 4, {0, 0, 255});
        glharness::writeFlatPng("red.png", 16, 16, {255, 0, 0});
        std::filesystem::create_directory("player");
        for (int frame = 1; frame <= 5; frame++) {
            testfiles::writeFile("player/player_frame" + std::to_string(frame) + ".obj", scripttest::triangleObj());
        }
        testfiles::writeFile("a.obj", scripttest::triangleObj());
        testfiles::writeFile("b.obj", scripttest::triangleObj());
        testfiles::writeFile("silence.wav", scripttest::silentWav());
        // The world file holds three cube types and no cubes.
        testfiles::writeFile("world.dat", worldfile::emptyWorld(3));
    }
};

#endif
