/*
 * Turns argv into strings and returns the exit status of the Application run.
 */
#include <string>
#include <vector>

#include "Application.h"
#include "GLManager.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = BeforeMain::getArgumentsFromArgv(argc, argv);
    return Application().run(arguments);
}
