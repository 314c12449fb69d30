/*
 * Tests Application's command line handling. parseArguments turns an argument list into a
 * CommandLine. run either answers with usage and error text plus an exit status, or goes on to
 * check that the world files exist. The death test runs the program entry in a temporary folder
 * with DISPLAY unset, and expects a fatal report and exit code 1 for each missing world file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "OutputCapture.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// The first element is the program path, as argv gives it.
typedef std::vector<std::string> Arguments;

// Runs the program entry in a folder holding only the named world files,
// without an X display, so that a window opened too early fails differently.
void runWithFilesWithoutDisplay(const std::vector<std::string>& presentFiles, const Arguments& arguments) {
    testfiles::TempDir folder;
    // Changes the process's working folder, so the relative world file names resolve inside the
    // temporary folder. Under EXPECT_EXIT this happens in the death-test child process.
    std::filesystem::current_path(folder.path());
    for (const std::string& name : presentFiles) {
        // Only whether each file exists matters to these cases, so one byte is enough.
        testfiles::writeFile(name, "x");
    }
    // With DISPLAY unset, any attempt to open an X window fails.
    unsetenv("DISPLAY");
    // The status is ignored: each case expects the run to exit before it returns.
    Application().run(arguments);
}

} // namespace

TEST(ProgramEntryTest, ScanTakesOptionsAndValuesAndListsTheRest) {
    struct Case {
        Arguments arguments;
        bool fullscreen;
        const char* data;
        const char* script;
        const char* settings;
        bool help;
        Arguments unknown;
    };
    // Each case gives the expected fullscreen flag, the data, script and settings file names, the
    // help flag and the unrecognised arguments. When an option is absent, its default name stays.
    const Case cases[] = {
        {{"korvel"}, false, "world.dat", "world.lua", "world.xml", false, {}},
        {{}, false, "world.dat", "world.lua", "world.xml", false, {}},
        {{"korvel", "--fullscreen"}, true, "world.dat", "world.lua", "world.xml", false, {}},
        {{"korvel", "--world_dat", "a.dat", "--world_lua", "b.lua", "--world_xml", "c.xml"},
         false, "a.dat", "b.lua", "c.xml", false, {}},
        // A value is never read as an option.
        {{"korvel", "--world_lua", "--fullscreen"}, false, "world.dat", "--fullscreen", "world.xml", false, {}},
        {{"korvel", "--world_xml", "--world_dat", "--world_dat", "x"}, false, "x", "world.lua", "--world_dat",
         false, {}},
        {{"korvel", "--world_dat", "--help"}, false, "--help", "world.lua", "world.xml", false, {}},
        // The last of an option given twice wins.
        {{"korvel", "--world_dat", "first", "--fullscreen", "--world_dat", "second"}, true, "second", "world.lua",
         "world.xml", false, {}},
        {{"korvel", "--help"}, false, "world.dat", "world.lua", "world.xml", true, {}},
        {{"korvel", "--fullscreen", "-h", "--world_lua", "b.lua"}, true, "world.dat", "b.lua", "world.xml", true,
         {}},
        // Anything else is listed, also what only looks like an option.
        {{"korvel", "--benchmark", "--FULLSCREEN", "-fullscreen", "--world_dat=x.dat", "world.dat2", "", "-help"},
         false, "world.dat", "world.lua", "world.xml", false,
         {"--benchmark", "--FULLSCREEN", "-fullscreen", "--world_dat=x.dat", "world.dat2", "", "-help"}},
        {{"korvel", "--help", "--bogus"}, false, "world.dat", "world.lua", "world.xml", true, {"--bogus"}},
        // The program path is never taken as an option.
        {{"--fullscreen"}, false, "world.dat", "world.lua", "world.xml", false, {}},
        {{"--world_dat", "x.dat"}, false, "world.dat", "world.lua", "world.xml", false, {"x.dat"}},
    };
    for (const Case& c : cases) {
        const CommandLine options = Application::parseArguments(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(options.fullscreen, c.fullscreen);
        EXPECT_EQ(options.worldDataFile, c.data);
        EXPECT_EQ(options.worldLuaFile, c.script);
        EXPECT_EQ(options.worldConfigFile, c.settings);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.unknownOptions, c.unknown);
        // Every value option in these cases has a following argument, so nothing is named here.
        EXPECT_EQ(options.optionWithoutValue, "");
    }
    // A value option as the last argument is named; the scan reads nothing past the list.
    const CommandLine options = Application::parseArguments({"korvel", "--world_dat", "a.dat", "--world_lua"});
    EXPECT_EQ(options.worldDataFile, "a.dat");
    // worldLuaFile keeps its default when its value is missing.
    EXPECT_EQ(options.worldLuaFile, "world.lua");
    EXPECT_EQ(options.optionWithoutValue, "--world_lua");
}

// No answer opens a window or looks for a world file: the folder is empty
// and there is no display.
TEST(ProgramEntryTest, HelpUnknownOptionsAndMissingValuesAreAnsweredWithoutPlaying) {
    struct Case {
        Arguments arguments;
        int status;
        std::string out;
        std::string err;
    };
    const std::string usage = Application::USAGE;
    // Status 0 is given only for help alone. Any unknown option or missing value gives 2, with
    // every error line in argument order before the usage text, even when --help is present.
    // Example: in "--help x --world_dat w.dat -v", w.dat is taken as a value, and only x and -v
    // are reported.
    const Case cases[] = {
        {{"korvel", "--help"}, 0, usage, ""},
        {{"korvel", "-h", "--fullscreen"}, 0, usage, ""},
        {{"korvel", "--bogus"}, 2, "", "korvel: unknown option: --bogus\n" + usage},
        {{"korvel", "--help", "x", "--world_dat", "w.dat", "-v"}, 2, "",
         "korvel: unknown option: x\nkorvel: unknown option: -v\n" + usage},
        {{"korvel", "--world_dat"}, 2, "", "korvel: option needs a value: --world_dat\n" + usage},
        {{"korvel", "--help", "--fullscreen", "--world_lua"}, 2, "",
         "korvel: option needs a value: --world_lua\n" + usage},
        {{"korvel", "--world_dat", "a.dat", "--bogus", "--world_xml"}, 2, "",
         "korvel: unknown option: --bogus\nkorvel: option needs a value: --world_xml\n" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const testfiles::WorkFolder folder;
        StdoutCapture stdoutCapture;
        StderrCapture stderrCapture;
        const int status = Application().run(c.arguments);
        // Both captures are taken before the checks, so any failure message that gtest prints is
        // not caught by a capture.
        const std::string err = stderrCapture.take();
        const std::string out = stdoutCapture.take();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
    // The usage text names every option the scan accepts.
    for (const char* option : {"--world_dat", "--world_lua", "--world_xml", "--fullscreen", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(ProgramEntryDeathTest, MissingWorldFileIsFatalBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> present;
        const char* condition;
        const char* message;
    };
    // The files are checked in the order data, script, settings, and the first one missing is
    // fatal. With only w.xml present, the data file is still the one reported.
    const Case cases[] = {
        {{}, "FileManager::fileExists(worldDataFile)", "Missing file: w.dat"},
        {{"w.xml"}, "FileManager::fileExists(worldDataFile)", "Missing file: w.dat"},
        {{"w.dat"}, "FileManager::fileExists(worldLuaFile)", "Missing file: w.lua"},
        {{"w.dat", "w.lua"}, "FileManager::fileExists(worldConfigFile)", "Missing file: w.xml"},
    };
    // Explicit names keep the default world.* files out of the check.
    const Arguments arguments = {"korvel", "--world_dat", "w.dat", "--world_lua", "w.lua", "--world_xml", "w.xml"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The child must exit with code 1, and its stderr must match a report that names
        // src/MainManager, the failed condition and the message.
        EXPECT_EXIT(runWithFilesWithoutDisplay(c.present, arguments), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern("src/MainManager", c.condition, c.message)));
    }
}
