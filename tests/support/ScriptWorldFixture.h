#ifndef KORVEL_TESTS_SCRIPTWORLDFIXTURE_H
#define KORVEL_TESTS_SCRIPTWORLDFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CustomObject.h"
#include "DeviceManager.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "LuaFuncs.h"
#include "ScriptTest.h"
#include "SoundManager.h"
#include "World.h"
#include "WorldFileBytes.h"

// A window, the default font, a sound cache on OpenAL's null output and a
// World over an empty world file with three cube types (cube edge 8, regions
// of 4 cubes), built from files the fixture writes; load() puts a script host
// over it, installed as the callback of the scripted objects.
class ScriptWorldTest : public GlTestWithDefaultFont {
protected:
    void SetUp() override {
        GlTestWithDefaultFont::SetUp();
        if (IsSkipped()) {
            return;
        }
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
        soundManager = std::make_unique<SoundManager>("korvel_gl_tests");
        world = std::make_unique<World>(font.get(), soundManager.get(), "world.dat", "world.lua");
    }

    void TearDown() override {
        unload();
        world.reset();
        soundManager.reset();
        GlTestWithDefaultFont::TearDown();
    }

    LuaFuncs& load(const std::string& script) {
        unload();
        testfiles::writeFile("world.lua", scripttest::emptyGame() + script);
        host = std::make_unique<LuaFuncs>("world.lua", font.get(), soundManager.get(), world.get());
        world->getIndexedWorld().setCustomObjectsCallback(host.get());
        return *host;
    }

    // What the game object does when it unloads the script.
    void unload() {
        if (host != nullptr) {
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
        gameassets::copyEngineImages();
        gameassets::writeSkyBox("sky", {90, 90, 200}, 4);
        glharness::writeFlatPng("flat.png", 4, 4, {0, 0, 255});
        glharness::writeFlatPng("red.png", 16, 16, {255, 0, 0});
        gameassets::writePlayerFrames("player", gameassets::triangleObj());
        testfiles::writeFile("a.obj", gameassets::triangleObj());
        testfiles::writeFile("b.obj", gameassets::triangleObj());
        testfiles::writeFile("silence.wav", gameassets::monoWav(800, 0));
        testfiles::writeFile("world.dat", worldfile::emptyWorld(3));
    }
};

#endif
