// Checks the committed demo world in demo/: its settings name every key the
// game reads and files that exist, its pictures load without rescaling, its
// world file passes the loader's checks and its cube types name textures
// that exist, its models find their materials and textures, and its scripts
// define every function the game and the object hooks call.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CubeType.h"
#include "IndexedWorld.h"
#include "XMLSimple.h"

namespace {

namespace fs = std::filesystem;

// Ends in a slash so every helper below can append a path relative to the demo folder.
const std::string DEMO = std::string(KORVEL_SOURCE_DIR) + "/demo/";

bool exists(const std::string& relativePath) {
    return fs::exists(DEMO + relativePath);
}

// Parses demo/world.xml into the settings store; the tests look keys up in its four maps: strings,
// doubles, ints and bools.
XMLSimple loadDemoSettings() {
    XMLSimple settings;
    settings.loadFile((DEMO + "world.xml").c_str());
    return settings;
}

// Every settings key the game reads, by section.
const char* const STRING_KEYS[] = {
    "skybox_directory", "water_texture", "water_sub_texture",
    "player_model_directory", "player_sound_walk", "player_sound_jump",
};
const char* const DOUBLE_KEYS[] = {
    "size_one_cube", "default_distance_vision", "max_view_distance_detailed_in_region_units",
    "water_deep_amplitude", "water_waves_amplitude", "player_collision_size_height",
    "player_collision_size_width", "player_collision_size_depth", "player_speed_max",
    "player_speed_capacity", "player_speed_deceleration", "player_animation_speed",
    "mouse_horizontal_speed", "mouse_vertical_speed", "max_distance_camera",
};
const char* const INT_KEYS[] = {"size_one_region"};
const char* const BOOL_KEYS[] = {
    "fast_shadows", "enable_water", "enable_water_waves", "enable_multi_layered_water",
    "render_under_water", "optimization_world_load_progressive", "enable_parallelization_regions_near",
    "enable_parallelization_regions_far", "editor_autolock_camera",
};

TEST(DemoWorldTest, SettingsDefineEveryKeyTheGameReads) {
    const XMLSimple settings = loadDemoSettings();
    for (const char* key : STRING_KEYS) {
        // Each array is checked against the map of its own type, so a key filed under the wrong
        // type counts as missing.
        EXPECT_EQ(settings.strings.count(key), 1u) << key;
    }
    for (const char* key : DOUBLE_KEYS) {
        EXPECT_EQ(settings.doubles.count(key), 1u) << key;
    }
    for (const char* key : INT_KEYS) {
        EXPECT_EQ(settings.ints.count(key), 1u) << key;
    }
    for (const char* key : BOOL_KEYS) {
        EXPECT_EQ(settings.bools.count(key), 1u) << key;
    }
    // A cube edge or region edge of 0 is refused by the region table.
    EXPECT_GT(settings.doubles.at("size_one_cube"), 0.0);
    // at() throws std::out_of_range for an absent key, which gtest reports as a failure in
    // addition to the count checks above.
    EXPECT_GT(settings.ints.at("size_one_region"), 0);
    EXPECT_GT(settings.doubles.at("default_distance_vision"), 0.0);
}

TEST(DemoWorldTest, SettingsNameFilesThatExist) {
    // Not const, because the map's operator[] used below is non-const.
    XMLSimple settings = loadDemoSettings();
    for (const char* key : {"water_texture", "water_sub_texture", "player_sound_walk", "player_sound_jump"}) {
        EXPECT_TRUE(exists(settings.strings[key])) << key << " = " << settings.strings[key];
    }
    // The skybox folder must hold one picture per cube face, six in all.
    for (const char* face : {"bottom", "top", "left", "right", "front", "back"}) {
        const std::string path = settings.strings["skybox_directory"] + "/" + face + ".png";
        EXPECT_TRUE(exists(path)) << path;
    }
    // Five numbered frame models, 1 to 5, must exist in the player's model folder.
    for (int frame = 1; frame <= 5; frame++) {
        const std::string path =
            settings.strings["player_model_directory"] + "/player_frame" + std::to_string(frame) + ".obj";
        EXPECT_TRUE(exists(path)) << path;
    }
}

// Width, height, bit depth and colour type from a PNG file's header.
struct PngHeader {
    // With zero sizes and colour type -1, a file that is too short or not a PNG fails every check
    // of the picture test instead of passing.
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = -1;
};

// A PNG starts with an 8-byte signature whose bytes 1 to 3 spell PNG. The IHDR chunk's 4-byte
// length and 4-byte type follow, so its data begins at byte 16 with width, height, bit depth and
// colour type. Reading 26 bytes covers exactly that far.
PngHeader readPngHeader(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[26] = {};
    file.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    PngHeader header;
    if (file.gcount() != sizeof(bytes) || std::string(reinterpret_cast<char*>(bytes + 1), 3) != "PNG") {
        return header;
    }
    // Big-endian, as PNG stores it: the bytes 00 00 01 00 give 256.
    header.width = uint32_t(bytes[16]) << 24 | uint32_t(bytes[17]) << 16 | uint32_t(bytes[18]) << 8 | bytes[19];
    header.height = uint32_t(bytes[20]) << 24 | uint32_t(bytes[21]) << 16 | uint32_t(bytes[22]) << 8 | bytes[23];
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    return header;
}

bool isPowerOfTwo(uint32_t value) {
    // value - 1 flips the lowest set bit and every bit below it, so the AND is zero only when one
    // bit is set. For example, 64 & 63 is 0 but 96 & 95 is 64. The values 0 and 1 are refused
    // outright.
    return value >= 2 && (value & (value - 1)) == 0;
}

// Every file of the demo folder with that extension, the engine's shared
// pictures (a link to the repository's own folder) left out.
std::vector<std::string> demoFilesWithExtension(const std::string& extension) {
    std::vector<std::string> files;
    // Walks every folder below the demo and gives each file's path relative to it, such as
    // sub/x.png.
    for (auto it = fs::recursive_directory_iterator(DEMO); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) {
            // A link is neither followed nor listed: disable_recursion_pending keeps the iterator
            // from descending into it, and continue skips the link entry itself.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == extension) {
            files.push_back(fs::relative(it->path(), DEMO).string());
        }
    }
    return files;
}

TEST(DemoWorldTest, PicturesArePowerOfTwoEightBitRgbOrRgba) {
    const std::vector<std::string> pictures = demoFilesWithExtension(".png");
    // A floor on the count keeps the loop from passing with nothing found, for example when DEMO
    // names an empty folder.
    EXPECT_GE(pictures.size(), 20u);
    for (const std::string& picture : pictures) {
        const PngHeader header = readPngHeader(DEMO + picture);
        EXPECT_TRUE(isPowerOfTwo(header.width) && isPowerOfTwo(header.height))
            << picture << " is " << header.width << "x" << header.height;
        EXPECT_EQ(header.bitDepth, 8) << picture;
        // In the PNG standard, colour type 2 is RGB and 6 is RGBA, so palette and grey pictures
        // are refused.
        EXPECT_TRUE(header.colourType == 2 || header.colourType == 6) << picture << " colour type " << header.colourType;
    }
}

TEST(DemoWorldTest, BumpMapsAreFourPixelsOnOneSide) {
    for (const std::string& picture : demoFilesWithExtension(".png")) {
        // rfind from position 0 only tests whether the path starts with the folder name.
        if (picture.rfind("cube_bumpmap_textures/", 0) == 0) {
            const PngHeader header = readPngHeader(DEMO + picture);
            EXPECT_TRUE(header.width == 4 || header.height == 4) << picture;
        }
    }
}

// The cube-type records of a world file, after the loader's own checks of
// its header and layout.
std::vector<CubeTypeRecord> readCubeTypes(const std::string& path) {
    // The cube-type count is read from wherever the loader's checks leave the stream.
    const FileHandle file = IndexedWorld::openWorldFile_(path);
    IndexedWorld::checkWorldFileLayout(file.get());
    int32_t count = 0;
    std::vector<CubeTypeRecord> types;
    // A failed read leaves the list empty, and a count of zero or less reads no records.
    if (std::fread(&count, sizeof(count), 1, file.get()) == 1) {
        for (int32_t i = 0; i < count; i++) {
            types.push_back(CubeTypeRecord::read(file.get()));
        }
    }
    return types;
}

TEST(DemoWorldTest, WorldFilesPassTheLoadersChecks) {
    EXPECT_EQ(readCubeTypes(DEMO + "tests/empty_world.dat").size(), 0u);
    // The empty world's exact length is pinned, so any change to that file's length fails here.
    EXPECT_EQ(fs::file_size(DEMO + "tests/empty_world.dat"), 165u);
    EXPECT_GE(readCubeTypes(DEMO + "world.dat").size(), 5u);
}

TEST(DemoWorldTest, CubeTypesNameTexturesThatExist) {
    // Each texture name of every type must exist in both the plain and the shadowed folder, and
    // every type in the demo must be collidable.
    for (const CubeTypeRecord& type : readCubeTypes(DEMO + "world.dat")) {
        for (const std::string& name : type.names) {
            EXPECT_TRUE(exists("cube_textures/" + name)) << name;
            EXPECT_TRUE(exists("cube_shadowed_textures/" + name)) << name;
        }
        EXPECT_TRUE(type.collidable);
    }
}

// The first word after a keyword on each line of a text file that starts with it.
std::vector<std::string> wordsAfter(const std::string& path, const std::string& keyword) {
    // Words are split on whitespace, so indented lines still match and a line holding only the
    // keyword adds nothing. For "mtllib  box.mtl" the word is box.mtl.
    std::ifstream file(path);
    std::vector<std::string> words;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string first;
        std::string word;
        if (fields >> first && first == keyword && fields >> word) {
            words.push_back(word);
        }
    }
    return words;
}

TEST(DemoWorldTest, ModelsFindTheirMaterialsAndTextures) {
    const std::vector<std::string> models = demoFilesWithExtension(".obj");
    EXPECT_GE(models.size(), 7u);
    for (const std::string& model : models) {
        // Names in a model and in its material file are relative to the model's folder. A model at
        // the demo's top gives "/", which after DEMO's own slash still names the demo folder.
        const std::string folder = fs::path(model).parent_path().string() + "/";
        const std::vector<std::string> libraries = wordsAfter(DEMO + model, "mtllib");
        // ASSERT stops the whole test at the first model that lacks exactly one material library.
        ASSERT_EQ(libraries.size(), 1u) << model;
        ASSERT_TRUE(exists(folder + libraries[0])) << model;
        // map_Kd lines name diffuse textures, each looked up relative to the model's folder as
        // well.
        for (const std::string& texture : wordsAfter(DEMO + folder + libraries[0], "map_Kd")) {
            EXPECT_TRUE(exists(folder + texture)) << model << ": " << texture;
        }
    }
}

// What running a script's top level leaves behind: the object types it
// declares and its global tables.
class ScriptRun {
public:
    // Sets the global initActiveObjects to a closure that records its arguments, with the address
    // of declaredTypes as its upvalue, then loads and runs the script's top level once. Copying is
    // deleted because the closure keeps that address.
    explicit ScriptRun(const std::string& path) : lua(luaL_newstate()) {
        luaL_openlibs(lua);
        lua_pushlightuserdata(lua, &declaredTypes);
        lua_pushcclosure(lua, &ScriptRun::initActiveObjects, 1);
        lua_setglobal(lua, "initActiveObjects");
        const int status = luaL_loadfile(lua, path.c_str());
        // On failure Lua leaves its message on top of the stack. error stays empty only when both
        // loading and running succeed.
        error = status == 0 && lua_pcall(lua, 0, 0, 0) == 0 ? "" : lua_tostring(lua, -1);
    }
    ~ScriptRun() { lua_close(lua); }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // True when the global table holds a function under that name.
    bool hasFunction(const std::string& table, const std::string& name) {
        lua_getglobal(lua, table.c_str());
        bool found = false;
        if (lua_istable(lua, -1)) {
            lua_getfield(lua, -1, name.c_str());
            found = lua_isfunction(lua, -1);
            lua_pop(lua, 1);
        }
        lua_pop(lua, 1);
        return found;
    }

    std::string error;
    std::vector<std::string> declaredTypes;

private:
    // Appends every argument in call order, so repeated calls add to the same list, and returns no
    // values to Lua.
    static int initActiveObjects(lua_State* state) {
        auto* const names = static_cast<std::vector<std::string>*>(lua_touserdata(state, lua_upvalueindex(1)));
        for (int i = 1; i <= lua_gettop(state); i++) {
            names->push_back(lua_tostring(state, i));
        }
        return 0;
    }

    lua_State* lua;
};

TEST(DemoWorldTest, ScriptsDefineWhatTheGameAndTheHooksCall) {
    // Order matters: vectors compare element by element, so the scripts must declare Gem before
    // Totem.
    const std::vector<std::string> typesOfTheWorld = {"Gem", "Totem"};
    for (const char* script : {"world.lua", "tests/quit_after_frames.lua"}) {
        ScriptRun run(DEMO + script);
        ASSERT_EQ(run.error, "") << script;
        // hasFunction gives false when Game is not a table, so a script without a Game table fails
        // all five checks.
        for (const char* function : {"init", "manage", "draw3D", "draw2D", "uninit"}) {
            EXPECT_TRUE(run.hasFunction("Game", function)) << script << ": Game." << function;
        }
        // The world file holds objects of both types, so both scripts declare them.
        EXPECT_EQ(run.declaredTypes, typesOfTheWorld) << script;
        for (const std::string& type : run.declaredTypes) {
            // Each declared type's global table must hold all six hooks.
            for (const char* hook : {"load", "init", "manage", "draw", "uninit", "unload"}) {
                EXPECT_TRUE(run.hasFunction(type, hook)) << script << ": " << type << "." << hook;
            }
        }
    }
}

} // namespace
