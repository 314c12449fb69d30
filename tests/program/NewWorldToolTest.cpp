// Makes a world folder with tools/make_world.sh and plays it with the real
// korvel program.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "GlHarness.h"
#include "TestFiles.h"

namespace {

// Runs a shell command; its exit status, or -1 when it did not exit.
int run(const std::string& command) {
    const int result = std::system(command.c_str());
    return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}

int makeWorld(const std::string& folder) {
    return run("'" KORVEL_SOURCE_DIR "/tools/make_world.sh' '" + folder + "' > /dev/null 2>&1");
}

// The made world.lua, played until its fifth frame.
const char* const FIVE_FRAMES_SCRIPT =
    "dofile(\"world.lua\")\n"
    "local manage = Game.manage\n"
    "local frames = 0\n"
    "function Game.manage()\n"
    "    manage()\n"
    "    frames = frames + 1\n"
    "    if frames == 5 then\n"
    "        print(\"new world played five frames\")\n"
    "        print(getPlayerMovementType())\n"
    "        quitGame()\n"
    "    end\n"
    "end\n";

// The face names of the cube types of a world file.
struct WorldFileHead {
    int32_t version;
    std::set<std::string> faceNames;
    int32_t typeCount;
};

int32_t int32At(const std::string& bytes, size_t& at) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    at += 4;
    return value;
}

WorldFileHead readHead(const std::string& bytes) {
    WorldFileHead head{};
    size_t at = 5;
    head.version = int32At(bytes, at);
    head.typeCount = int32At(bytes, at);
    for (int32_t type = 0; type < head.typeCount; type++) {
        for (int face = 0; face < 6; face++) {
            const int32_t length = int32At(bytes, at);
            head.faceNames.insert(bytes.substr(at, size_t(length)));
            at += size_t(length);
        }
        at += 4;
    }
    return head;
}

} // namespace

TEST(NewWorldToolTest, TheMadeWorldFileHoldsSixCubeTypesAndAnEmptyTable) {
    const testfiles::TempDir folder;
    ASSERT_EQ(makeWorld(folder.file("world")), 0);
    const std::string bytes = testfiles::readFile(folder.file("world/world.dat"));
    ASSERT_EQ(bytes.substr(0, 5), "WORLD");
    const WorldFileHead head = readHead(bytes);
    EXPECT_EQ(head.version, 1);
    EXPECT_EQ(head.typeCount, 6);
    for (const std::string& name : head.faceNames) {
        for (const char* textures : {"cube_textures", "cube_shadowed_textures"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("world/") + textures + "/" + name))
                << textures << "/" << name;
        }
    }
    // Origin (-1,-1,-1), size (2,2,2), then eight cells of two empty lists.
    const std::string table = std::string(12, '\xff') + std::string("\2\0\0\0\2\0\0\0\2\0\0\0", 12);
    EXPECT_EQ(bytes.substr(bytes.size() - 24 - 8 * 16), table + std::string(8 * 16, '\0'));
}

TEST(NewWorldToolTest, RefusesAFolderThatIsNotEmpty) {
    const testfiles::TempDir folder;
    testfiles::writeFile(folder.file("kept.txt"), "mine");
    EXPECT_EQ(makeWorld(folder.path()), 1);
    EXPECT_EQ(testfiles::readFile(folder.file("kept.txt")), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder.file("world.dat")));
}

TEST(NewWorldToolTest, TheMadeWorldPlaysAndEndsCleanly) {
    if (!glharness::hasDisplay()) {
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    }
    const testfiles::TempDir folder;
    const std::string world = folder.file("world");
    ASSERT_EQ(makeWorld(world), 0);
    testfiles::writeFile(world + "/five_frames.lua", FIVE_FRAMES_SCRIPT);
    const int status = run("cd '" + world + "' && ALSOFT_DRIVERS=null '" KORVEL_PROGRAM
                           "' --world_lua five_frames.lua > out.txt 2> err.txt < /dev/null");
    const std::string out = testfiles::readFile(world + "/out.txt");
    const std::string err = testfiles::readFile(world + "/err.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    EXPECT_NE(out.find("\n==== Loading world done\n"), std::string::npos) << out;
    // The made script starts the player flying over the empty world.
    EXPECT_NE(out.find("\nlua print: new world played five frames\nlua print: 2\n"), std::string::npos) << out;
}
