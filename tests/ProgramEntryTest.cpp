#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

typedef std::vector<std::string> Arguments;

// A value option without its value: the scan must never read past the list.
void failOnMissingValue(const Arguments& arguments, size_t i) {
    if (i >= arguments.size()) {
        ADD_FAILURE() << "value " << i << " missing in a list of " << arguments.size();
    }
}

// Runs the program entry in a folder holding only the named world files,
// without an X display, so that a window opened too early fails differently.
void runWithFilesWithoutDisplay(const std::vector<std::string>& presentFiles, const Arguments& arguments) {
    testfiles::TempDir folder;
    std::filesystem::current_path(folder.path());
    for (const std::string& name : presentFiles) {
        testfiles::writeFile(name, "x");
    }
    unsetenv("DISPLAY");
    Application().run(arguments);
}

} // namespace

TEST(ProgramEntryTest, ScanTakesOptionsValuesAndIgnoresTheRest) {
    struct Case {
        Arguments arguments;
        bool fullscreen;
        const char* data;
        const char* script;
        const char* settings;
    };
    const Case cases[] = {
        {{"korvel"}, false, "world.dat", "world.lua", "world.xml"},
        {{}, false, "world.dat", "world.lua", "world.xml"},
        {{"korvel", "--fullscreen"}, true, "world.dat", "world.lua", "world.xml"},
        {{"korvel", "--world_dat", "a.dat", "--world_lua", "b.lua", "--world_xml", "c.xml"},
         false, "a.dat", "b.lua", "c.xml"},
        // A value is never read as an option.
        {{"korvel", "--world_lua", "--fullscreen"}, false, "world.dat", "--fullscreen", "world.xml"},
        {{"korvel", "--world_xml", "--world_dat", "--world_dat", "x"}, false, "x", "world.lua", "--world_dat"},
        // The last of an option given twice wins.
        {{"korvel", "--world_dat", "first", "--fullscreen", "--world_dat", "second"}, true, "second", "world.lua",
         "world.xml"},
        // Unknown arguments, also ones that look like options, change nothing.
        {{"korvel", "--benchmark", "--FULLSCREEN", "-fullscreen", "--world_dat=x.dat", "world.dat2", ""},
         false, "world.dat", "world.lua", "world.xml"},
        // The program path is never taken as an option.
        {{"--fullscreen"}, false, "world.dat", "world.lua", "world.xml"},
        {{"--world_dat", "x.dat"}, false, "world.dat", "world.lua", "world.xml"},
    };
    for (const Case& c : cases) {
        const CommandLine options = Application::parseArguments(c.arguments, failOnMissingValue);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(options.fullscreen, c.fullscreen);
        EXPECT_EQ(options.worldDataFile, c.data);
        EXPECT_EQ(options.worldLuaFile, c.script);
        EXPECT_EQ(options.worldConfigFile, c.settings);
    }
}

TEST(ProgramEntryDeathTest, ValueOptionAsLastArgumentIsBadArguments) {
    const std::string pattern = testfiles::fatalReportPattern("src/Application", "arguments.size() >= i+1",
                                                              "Bad arguments!");
    const Arguments cases[] = {
        {"korvel", "--world_dat"},
        {"korvel", "--fullscreen", "--world_lua"},
        {"korvel", "--world_dat", "a.dat", "--world_xml"},
    };
    for (const Arguments& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // No world file exists here: the arguments are refused before anything else.
        EXPECT_EXIT(runWithFilesWithoutDisplay({}, arguments), ExitedWithCode(1), testing::ContainsRegex(pattern));
    }
}

TEST(ProgramEntryDeathTest, MissingWorldFileIsFatalBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> present;
        const char* condition;
        const char* message;
    };
    const Case cases[] = {
        {{}, "FileManager::fileExists(worldDataFile)", "Missing file: w.dat"},
        {{"w.xml"}, "FileManager::fileExists(worldDataFile)", "Missing file: w.dat"},
        {{"w.dat"}, "FileManager::fileExists(worldLuaFile)", "Missing file: w.lua"},
        {{"w.dat", "w.lua"}, "FileManager::fileExists(worldConfigFile)", "Missing file: w.xml"},
    };
    const Arguments arguments = {"korvel", "--world_dat", "w.dat", "--world_lua", "w.lua", "--world_xml", "w.xml"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(runWithFilesWithoutDisplay(c.present, arguments), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern("src/MainManager", c.condition, c.message)));
    }
}
