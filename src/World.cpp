/*
 * Builds one world and runs its frames. The constructor shows a loading picture, prepares the 3D
 * scene, and creates the player, sky box and water, all owned here and deleted in the destructor.
 * Each frame calls manage, then draw3D, draw3DWater and draw2D. draw2D records the
 * fullscreen-sprite flag, which the following manage and draws read. The global skyBoxInstance is
 * set to this world's box when drawing and nulled here before that box is deleted. Collisions,
 * saving and cube queries are passed to indexedWorld and the player.
 */
#include "World.h"

#include <iostream>

#include "DeviceManager.h"
#include "FileManager.h"
#include "Player.h"
#include "SavedGame.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "SkyBox.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "Water.h"
#include "XMLSimple.h"

SkyBox* skyBoxInstance = NULL;

namespace {

const char* const LOADING_PICTURE = "images_engine/loading.png";
const int HOT_SPOT_CENTRE = 2;
const float FIELD_OF_VIEW = 90.f;
// Light 0 stays at this offset from the camera: a far sun.
const Float3 SUN_OFFSET(-3000.f, 10000.f, -3000.f);

// Settings are looked up on every call, so a changed value takes effect at the next frame.
XMLSimple& config() { return deviceManager->getConfig(); }

Scene3D& scene() { return *GLManager::getScene3D(); }

bool isWaterEnabled() { return config().bools["enable_water"]; }

} // namespace

// indexedWorld is the first member, so it already exists when the water asks it for the cube size.
// distanceVision holds the setting plus the 400-unit margin; for example, 200 is stored as 600.
World::World(const Font* font, SoundManager* soundManager, const std::string& worldFile, const std::string& scriptFile)
    : indexedWorld(*font, worldFile, soundManager), font(font), player(NULL), isDrawnSpriteFullscreen(false),
      skyBox(NULL), fogColor(255, 255, 255, 255), water(NULL),
      distanceVision(static_cast<float>(config().doubles["default_distance_vision"]) + DISTANCE_VISION_MARGIN),
      worldFile(worldFile), scriptFile(scriptFile) {
    showLoadingPicture();
    scene().setFOV(FIELD_OF_VIEW);
    scene().setLighting(true);

    std::cout << "==== Loading player" << std::endl;
    player = new Player(soundManager);
    std::cout << "==== Player loaded" << std::endl;

    std::cout << "==== Loading skybox" << std::endl;
    skyBoxDirectory = config().strings["skybox_directory"];
    skyBox = new SkyBox(skyBoxDirectory);
    std::cout << "==== Skybox loaded" << std::endl;

    std::cout << "==== Loading water" << std::endl;
    water = new Water(indexedWorld.getSizeOneCube());
    std::cout << "==== Water loaded" << std::endl;
}

// skyBoxInstance is nulled first so that it is not left naming the deleted box.
World::~World() {
    delete water;
    delete player;
    if (skyBoxInstance == skyBox) {
        skyBoxInstance = NULL;
    }
    delete skyBox;
}

void World::showLoadingPicture() const {
    Scene2D* const layer = GLManager::getScene2D();
    layer->set2DMode();
    GLManager::clearBackground(colorBlack);
    GLManager::setColor(colorWhite);
    Sprite* const picture = SpriteManager::createSprite(LOADING_PICTURE,
                                                         HOT_SPOT_CENTRE, false);
    picture->position = Int2(int(layer->ortho2DSize.x() * 0.5f), int(layer->ortho2DSize.y() * 0.5f));
    picture->draw();
    deviceManager->loopEvent();
    SpriteManager::removeSprite(picture);
}

// ---- Collisions ----

bool World::isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const {
    if (!indexedWorld.isThere3DIntersectionPoint(p2)) {
        return false;
    }
    hit = p1;
    return true;
}

bool World::isThere3DIntersection2(const Float3& p1, const Float3& p2, Float3& hit) const {
    return indexedWorld.isThere3DIntersection(p1, p2, hit);
}

// ---- Per frame ----

void World::manage(bool managePlayer) {
    replaceSkyBoxWhenChanged();
    // For example, a stored distance of 600 puts the far plane at 1200.
    scene().zFar = 2.f * distanceVision;
    // Because the sun keeps a fixed offset from the camera, its direction stays the same as the
    // camera moves.
    scene().configureLight(0, true, scene().camera.getPosition() + SUN_OFFSET, -1.f);
    indexedWorld.manage();
    // The player is not run while a fullscreen sprite is shown, as recorded by the previous
    // draw2D. Its limit is refreshed every frame because the cube world's table can change size.
    if (managePlayer && !isDrawnSpriteFullscreen) {
        player->setWorldLimit(indexedWorld.getWorldLimit());
        player->manage(*this);
    }
    water->manage();
}

void World::replaceSkyBoxWhenChanged() {
    const std::string& directory = config().strings["skybox_directory"];
    if (directory == skyBoxDirectory) {
        return;
    }
    if (skyBoxInstance == skyBox) {
        skyBoxInstance = NULL;
    }
    // skyBox is nulled before the new box is built so that it never holds the deleted pointer.
    delete skyBox;
    skyBox = NULL;
    skyBoxDirectory = directory;
    skyBox = new SkyBox(skyBoxDirectory);
}

void World::draw3D(bool editing) {
    // Set before the fullscreen return, so it names this world's box even in frames that draw
    // nothing.
    skyBoxInstance = skyBox;
    scene().setFogDisable();
    if (isDrawnSpriteFullscreen) {
        return;
    }
    skyBox->setSize(scene().zFar - 1.f);
    skyBox->draw();
    GLManager::setColor(colorWhite);
    // Fog uses the distance without the margin, for example 200, while the far plane uses twice
    // the stored 600.
    scene().setFogEnable(getDistanceVision(), fogColor, false);
    indexedWorld.draw(distanceVision, editing, editing);
    scene().setLighting(true);
    player->draw();
    scene().setLighting(false);
}

void World::draw3DWater() {
    if (isDrawnSpriteFullscreen) {
        return;
    }
    if (isWaterEnabled()) {
        // Water doubles max again, so its view is four times the stored distance, for example
        // 2400.
        water->setMinAndMaxViewDistance(0.f, 2.f * distanceVision);
        water->setPositionFollow(scene().camera.getPosition());
        water->draw();
    }
    scene().setFogDisable();
}

void World::draw2D(bool isDrawnSpriteFullscreen) {
    // Stored for the next manage, draw3D and draw3DWater.
    this->isDrawnSpriteFullscreen = isDrawnSpriteFullscreen;
    if (!isDrawnSpriteFullscreen && isWaterEnabled()) {
        water->draw2D(scene().camera.getPosition());
    }
    GLManager::setColor(colorWhite);
}

void World::clearBackground(const BasicVector<4u, unsigned char>& colour) { GLManager::clearBackground(colour); }

void World::updateCameraPlayer() { player->updateCamera(*this); }

void World::injectMouseEvent(const MouseEvent& event) { player->injectMouseEvent(event); }

// ---- Saved game ----

SavedPlayerRecord World::getSavedPlayerRecord() const { return player->getSavedRecord(); }

void World::loadGameSave(const SavedPlayerRecord& record) { player->loadGameSave(record); }

// ---- Settings and forwarding ----

void World::setDistanceVision(float distance) { distanceVision = distance + DISTANCE_VISION_MARGIN; }

// For example, setDistanceVision(200) stores 600, and this method returns 200 again.
float World::getDistanceVision() const { return distanceVision - DISTANCE_VISION_MARGIN; }

bool World::saveWorld(const std::string& name) {
    return indexedWorld.saveWorldToFile(name.empty() ? worldFile : name);
}

void World::enableShadows(bool on) { indexedWorld.setEnableShadows(on); }

void World::resetStaticData() { indexedWorld.resetStaticData(); }

void World::setReverseMouseYCamera(bool on) { player->setReverseMouseYCamera(on); }

void World::freeCustomObjects() { indexedWorld.freeCustomObjects(); }

int World::getCubeTypeAt(const Int3& cubeIndex) const {
    const float edge = indexedWorld.getSizeOneCube();
    Float3 centre;
    for (unsigned axis = 0; axis < 3; axis++) {
        // The cube's corner is index times edge, truncated to a whole unit, plus half an edge. For
        // example, index (2, -1, 0) with edge 10 gives the centre (25, -5, 5).
        centre[axis] = float(int(float(cubeIndex[axis]) * edge)) + edge * 0.5f;
    }
    return indexedWorld.getCubeTypeAt(centre);
}

int World::getCollidingCubeInfos(const Float3& position, Float3& center, Float3& size) const {
    return indexedWorld.getCollidingCubeInfos(position, center, size);
}
