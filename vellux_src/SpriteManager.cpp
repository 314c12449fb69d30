#include "SpriteManager.h"

SpriteManager::SpriteManager() : defaultImageName("whiteTexture.png") {
}

SpriteManager::~SpriteManager() {
}
