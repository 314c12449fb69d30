#include "Application.h"

#include "Errors.h"
#include "MainManager.h"

namespace {

void checkValue(const std::vector<std::string>& arguments, size_t i) {
    FATAL_CHECK(arguments.size() >= i+1, "Bad arguments!");
}

} // namespace

Application::Application() {
}

int Application::run(const std::vector<std::string>& arguments) {
    const CommandLine options = parseArguments(arguments, checkValue);
    playWorld(arguments.empty() ? std::string() : arguments[0], options);
    return 0;
}

CommandLine Application::parseArguments(const std::vector<std::string>& arguments, ValueCheck checkValue) {
    CommandLine options;
    for (size_t i = 1; i < arguments.size(); i++) {
        const std::string& argument = arguments[i];
        std::string* value = nullptr;
        if (argument == "--fullscreen") {
            options.fullscreen = true;
        } else if (argument == "--world_dat") {
            value = &options.worldDataFile;
        } else if (argument == "--world_lua") {
            value = &options.worldLuaFile;
        } else if (argument == "--world_xml") {
            value = &options.worldConfigFile;
        }
        if (value != nullptr) {
            i++;
            checkValue(arguments, i);
            *value = arguments[i];
        }
    }
    return options;
}

void Application::playWorld(const std::string& programPath, const CommandLine& options) {
    MainManager* const game = new MainManager(programPath, options.fullscreen, options.worldDataFile,
                                              options.worldLuaFile, options.worldConfigFile);
    while (game->running) {
        game->manageAndDraw();
    }
    delete game;
}
