#include "BenchWindow.h"

#include <cstdlib>
#include <filesystem>

#include "DeviceManager.h"

bool openBenchWindow() {
    static const bool opened = [] {
        if (std::getenv("DISPLAY") == nullptr) {
            return false;
        }
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvel-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy(std::filesystem::path(KORVEL_SOURCE_DIR) / "images_engine", folder / "images_engine");
        std::filesystem::current_path(folder);
        DeviceManager::newInstance("korvel_bench", "korvel bench", 800, 600, false);
        return true;
    }();
    return opened;
}
