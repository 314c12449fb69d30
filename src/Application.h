#ifndef VELLUX_APPLICATION_H
#define VELLUX_APPLICATION_H

#include <string>
#include <vector>

// The program's options, read from its command line.
struct CommandLine {
    bool fullscreen = false;
    bool help = false;
    std::string worldDataFile = "world.dat";
    std::string worldLuaFile = "world.lua";
    std::string worldConfigFile = "world.xml";
    // Every argument that is neither an option nor an option's value, in order.
    std::vector<std::string> unknownOptions;
    // A value option given as the last argument, without its value; empty when there is none.
    std::string optionWithoutValue;
};

// The program entry as a class: reads the options and plays the world until
// the game stops running.
class Application {
public:
    // Exit status of a command line holding an unknown option or missing a value.
    static constexpr int EXIT_USAGE = 2;
    static const char* const USAGE;

    Application();

    // arguments[0] is the program's path; returns the program's exit status.
    int run(const std::vector<std::string>& arguments);

    // Scans arguments from index 1; a value is never read as an option and an
    // option given twice keeps its last value.
    static CommandLine parseArguments(const std::vector<std::string>& arguments);

    // Answers a request for help, an unknown option or a missing value without
    // opening a window, else plays the world; returns the program's exit status.
    static int start(const std::string& programPath, const CommandLine& options);

    // Builds the game object, runs its frames while it runs, deletes it.
    static void playWorld(const std::string& programPath, const CommandLine& options);

private:
    static int refuseCommandLine(const CommandLine& options);
};

#endif
