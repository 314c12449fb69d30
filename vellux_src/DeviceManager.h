#ifndef VELLUX_DEVICEMANAGER_H
#define VELLUX_DEVICEMANAGER_H

#include <string>

#include "GLManager.h"
#include "XMLSimple.h"

// The one object through which every subsystem reaches the platform: the
// window, its frame pump and services, and the world's settings store.
class DeviceManager : public GLManager {
public:
    DeviceManager(std::string programName, std::string title, int width, int height, bool fullscreen);
    ~DeviceManager() override;

    static void newInstance(std::string programName, std::string title, int width, int height, bool fullscreen);
    static void deleteInstance();

    XMLSimple& getConfig();

private:
    XMLSimple config;
};

extern DeviceManager* deviceManager;

#endif
