#include <string>
#include <vector>

#include "Application.h"
#include "Errors.h"
#include "GLManager.h"

namespace {

void checkValue(const std::vector<std::string>& arguments, size_t i) {
    FATAL_CHECK(arguments.size() >= i+1, "Bad arguments!");
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = BeforeMain::getArgumentsFromArgv(argc, argv);
    const CommandLine options = Application::parseArguments(arguments, checkValue);
    return Application::start(arguments.empty() ? std::string() : arguments[0], options);
}
