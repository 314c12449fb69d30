#ifndef VELLUX_SPRITEMANAGER_H
#define VELLUX_SPRITEMANAGER_H

#include <string>

// Makes and removes every sprite and shares their images by file name.
class SpriteManager {
public:
    SpriteManager();
    ~SpriteManager();

private:
    const std::string defaultImageName;
};

#endif
