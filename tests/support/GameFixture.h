#ifndef KORVEL_TESTS_GAMEFIXTURE_H
#define KORVEL_TESTS_GAMEFIXTURE_H

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GlHarness.h"
#include "LuaFuncs.h"
#include "MainManager.h"
#include "OutputCapture.h"
#include "TestFiles.h"

namespace gamefixture {

// Fills folder with a playable world: the demo world's settings and assets
// and the engine's pictures (linked), the empty world file as world.dat and
// script as world.lua.
inline void makeWorldFolder(const std::string& folder, const std::string& script) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(KORVEL_SOURCE_DIR) / "demo";
    for (const char* name : {"world.xml", "skybox", "water", "player", "sounds", "models", "cube_textures",
                             "cube_shadowed_textures", "cube_bumpmap_textures"}) {
        fs::create_symlink(demo / name, fs::path(folder) / name);
    }
    fs::create_symlink(fs::path(KORVEL_SOURCE_DIR) / "images_engine", fs::path(folder) / "images_engine");
    fs::copy_file(demo / "tests" / "empty_world.dat", fs::path(folder) / "world.dat");
    testfiles::writeFile(folder + "/world.lua", script);
}

// A world script whose Game functions print their name, with extra code in
// each; quit() from Lua ends the game at the end of the frame.
struct Script {
    std::string top;
    std::string init;
    std::string manage;
    std::string draw2D;
    std::string uninit;

    std::string text() const {
        return top + "\nGame = {}\n"
               "function Game.init()\n print(\"init\")\n" + init + "\nend\n"
               "function Game.manage()\n print(\"manage\")\n" + manage + "\nend\n"
               "function Game.draw3D()\n print(\"draw3D\")\nend\n"
               "function Game.draw2D()\n print(\"draw2D\")\n" + draw2D + "\nend\n"
               "function Game.uninit()\n print(\"uninit\")\n" + uninit + "\nend\n";
    }
};

// Where a printed line first stands in the output; -1 when absent.
inline long positionOf(const std::string& output, const std::string& line) {
    const size_t at = output.find(line + "\n");
    return at == std::string::npos ? -1 : long(at);
}

// Checks that lines stand in out in this order, each as a whole line.
inline void expectLinesInOrder(const std::string& out, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = ("\n" + out).find("\n" + line + "\n", from);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << out;
        from = at + line.size() + 1;
    }
}

inline size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        count++;
    }
    return count;
}

} // namespace gamefixture

// A whole game in a fresh working folder: the game object opens the window
// itself, so this fixture does not.
class GameTest : public testing::Test {
protected:
    void SetUp() override {
        if (!glharness::hasDisplay()) {
            GTEST_SKIP() << "no X display (DISPLAY is unset)";
        }
        workFolder = std::make_unique<testfiles::WorkFolder>();
    }

    void TearDown() override {
        game.reset();
        workFolder.reset();
    }

    void startGame(const gamefixture::Script& script) {
        gamefixture::makeWorldFolder(workFolder->folder().path(), script.text());
        game = std::make_unique<MainManager>("korvel_gl_tests", false, "world.dat", "world.lua", "world.xml");
    }

    // Runs frames and returns what they printed.
    std::string runFrames(int count) {
        StdoutCapture stdoutCapture;
        for (int i = 0; i < count; i++) {
            game->manageAndDraw();
        }
        return stdoutCapture.take();
    }

    // Runs a piece of Lua in the game's script, as the script's own code would.
    void runLua(const std::string& code) {
        ASSERT_EQ(luaL_dostring(game->luaFuncs->getLuaState(), code.c_str()), 0) << code;
    }

    std::unique_ptr<MainManager> game;

private:
    std::unique_ptr<testfiles::WorkFolder> workFolder;
};

#endif
