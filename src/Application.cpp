/*
 * Parses the command line into a CommandLine, then refuses it, prints help or plays the world.
 * Refusal wins over help: "-h --bogus" prints the unknown option and the usage to standard error
 * and exits with EXIT_USAGE. Playing the world creates the game and calls its frame method until
 * its running flag clears, and the status is then 0.
 */
#include "Application.h"

#include <iostream>

#include "MainManager.h"

const char* const Application::USAGE =
    "Usage: korvel [options]\n"
    "Plays the world of the working folder.\n"
    "\n"
    "Options:\n"
    "  --world_dat FILE  the world file (default world.dat)\n"
    "  --world_lua FILE  the world script (default world.lua)\n"
    "  --world_xml FILE  the world settings (default world.xml)\n"
    "  --fullscreen      play in full screen\n"
    "  -h, --help        print this help and exit\n"
    "\n"
    "Without a sound device the game plays silently after an error line;\n"
    "ALSOFT_DRIVERS=null plays silently without it.\n";

Application::Application() {
}

int Application::run(const std::vector<std::string>& arguments) {
    const CommandLine options = parseArguments(arguments);
    // With no arguments at all the program path is empty.
    return start(arguments.empty() ? std::string() : arguments[0], options);
}

CommandLine Application::parseArguments(const std::vector<std::string>& arguments) {
    CommandLine options;
    for (size_t i = 1; i < arguments.size(); i++) {
        const std::string& argument = arguments[i];
        std::string* value = nullptr;
        if (argument == "--fullscreen") {
            options.fullscreen = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--world_dat") {
            value = &options.worldDataFile;
        } else if (argument == "--world_lua") {
            value = &options.worldLuaFile;
        } else if (argument == "--world_xml") {
            value = &options.worldConfigFile;
        } else {
            options.unknownOptions.push_back(argument);
        }
        if (value == nullptr) {
            continue;
        }
        // A value option given as the last argument is recorded, and its field keeps its default.
        if (i + 1 == arguments.size()) {
            options.optionWithoutValue = argument;
            break;
        }
        // The next argument is taken as the value whatever it looks like: "--world_dat
        // --fullscreen" sets worldDataFile to "--fullscreen" and leaves fullscreen unset.
        i++;
        *value = arguments[i];
    }
    return options;
}

int Application::start(const std::string& programPath, const CommandLine& options) {
    // This is checked before help, so a bad command line never opens a window or exits with 0.
    if (!options.unknownOptions.empty() || !options.optionWithoutValue.empty()) {
        return refuseCommandLine(options);
    }
    if (options.help) {
        std::cout << USAGE << std::flush;
        return 0;
    }
    playWorld(programPath, options);
    return 0;
}

int Application::refuseCommandLine(const CommandLine& options) {
    for (const std::string& option : options.unknownOptions) {
        std::cerr << "korvel: unknown option: " << option << "\n";
    }
    if (!options.optionWithoutValue.empty()) {
        std::cerr << "korvel: option needs a value: " << options.optionWithoutValue << "\n";
    }
    std::cerr << USAGE << std::flush;
    return EXIT_USAGE;
}

void Application::playWorld(const std::string& programPath, const CommandLine& options) {
    MainManager* const game = new MainManager(programPath, options.fullscreen, options.worldDataFile,
                                              options.worldLuaFile, options.worldConfigFile);
    // running is read again after each frame, so the frame that clears it is the last one.
    while (game->running) {
        game->manageAndDraw();
    }
    delete game;
}
