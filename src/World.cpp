#include "World.h"

#include "Player.h"
#include "SkyBox.h"
#include "Water.h"

SkyBox* skyBoxInstance = NULL;

World::World(const Font* font, SoundManager* soundManager, const std::string& worldFile, const std::string& scriptFile)
    : indexedWorld(*font, worldFile, soundManager), font(font), player(NULL), isDrawnSpriteFullscreen(false),
      skyBox(NULL), fogColor(255, 255, 255, 255), water(NULL), distanceVision(DISTANCE_VISION_MARGIN),
      worldFile(worldFile), scriptFile(scriptFile) {}

World::~World() {
    delete water;
    delete player;
    delete skyBox;
}

bool World::isThere3DIntersection(const Float3&, const Float3&, Float3&) const { return false; }
bool World::isThere3DIntersection2(const Float3&, const Float3&, Float3&) const { return false; }
void World::manage(bool) {}
void World::draw3D(bool) {}
void World::draw3DWater() {}
void World::draw2D(bool flag) { isDrawnSpriteFullscreen = flag; }
void World::clearBackground(const BasicVector<4u, unsigned char>&) {}
void World::updateCameraPlayer() {}
void World::injectMouseEvent(const MouseEvent&) {}
bool World::saveGameSave(FILE*) const { return true; }
bool World::loadGameSave(FILE*) { return true; }
void World::setDistanceVision(float distance) { distanceVision = distance + DISTANCE_VISION_MARGIN; }
float World::getDistanceVision() const { return distanceVision - DISTANCE_VISION_MARGIN; }
bool World::saveWorld(const std::string&) { return true; }
void World::enableShadows(bool) {}
void World::resetStaticData() {}
void World::setReverseMouseYCamera(bool) {}
void World::freeCustomObjects() {}
int World::getCubeTypeAt(const Int3&) const { return -1; }
int World::getCollidingCubeInfos(const Float3&, Float3&, Float3&) const { return -1; }
void World::showLoadingPicture() const {}
void World::replaceSkyBoxWhenChanged() {}
