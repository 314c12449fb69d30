/*
 * Creates and destroys the single global deviceManager. The constructor hands its arguments to the
 * inherited init, and config is reached through getConfig.
 */
#include "DeviceManager.h"

#include "Errors.h"

DeviceManager* deviceManager = NULL;

DeviceManager::DeviceManager(std::string programName, std::string title, int width, int height, bool fullscreen) {
    init(programName, title.c_str(), width, height, fullscreen);
}

DeviceManager::~DeviceManager() {
}

void DeviceManager::newInstance(std::string programName, std::string title, int width, int height,
                                bool fullscreen) {
    // Calling newInstance twice without deleteInstance in between is fatal, and so is deleting
    // when there is no instance.
    FATAL_CHECK(deviceManager == NULL);
    deviceManager = new DeviceManager(programName, title, width, height, fullscreen);
}

void DeviceManager::deleteInstance() {
    FATAL_CHECK(deviceManager != NULL);
    delete deviceManager;
    deviceManager = NULL;
}

XMLSimple& DeviceManager::getConfig() {
    return config;
}
