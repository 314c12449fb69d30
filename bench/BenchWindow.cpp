#include "BenchWindow.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "DeviceManager.h"

namespace {

// A folder of this process's own, so that benchmarks run side by side do not
// overwrite each other's world files; it goes when the process ends.
const std::filesystem::path& benchFolder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvel-bench-" + std::to_string(getpid()));
    return folder;
}

void removeBenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(benchFolder(), ignored);
}

} // namespace

bool openBenchWindow() {
    static const bool opened = [] {
        if (std::getenv("DISPLAY") == nullptr) {
            return false;
        }
        const std::filesystem::path& folder = benchFolder();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::atexit(removeBenchFolder);
        std::filesystem::copy(std::filesystem::path(KORVEL_SOURCE_DIR) / "images_engine", folder / "images_engine");
        std::filesystem::current_path(folder);
        DeviceManager::newInstance("korvel_bench", "korvel bench", 800, 600, false);
        return true;
    }();
    return opened;
}
