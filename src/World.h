#ifndef VELLUX_WORLD_H
#define VELLUX_WORLD_H

#include <cstdio>
#include <string>

#include "BasicVector.h"
#include "IndexedWorld.h"
#include "Object3D.h"

class Font;
class Player;
class SkyBox;
class SoundManager;
struct SavedPlayerRecord;
class Water;
struct MouseEvent;

// The sky box being drawn.
extern SkyBox* skyBoxInstance;

// What the game shows as one world: the cube world, the player, the sky box
// and the water, with the distance of vision and the fog colour. As an
// Object3D it answers the player's collision tests against the cubes.
class World : public Object3D {
public:
    // Kept added to the distance of vision: the far plane is twice the sum.
    static constexpr float DISTANCE_VISION_MARGIN = 400.f;

    World(const Font* font, SoundManager* soundManager, const std::string& worldFile, const std::string& scriptFile);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // True, with hit set to p1, when p2 lies in a collidable cube.
    bool isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const override;
    // The segment test through the region table.
    bool isThere3DIntersection2(const Float3& p1, const Float3& p2, Float3& hit) const override;
    void drawNoPos() const override {}

    // Per frame.
    void manage(bool managePlayer);
    void draw3D(bool editing);
    void draw3DWater();
    void draw2D(bool isDrawnSpriteFullscreen);
    void clearBackground(const BasicVector<4u, unsigned char>& colour);
    void updateCameraPlayer();
    void injectMouseEvent(const MouseEvent& event);

    // The player's part of a saved game.
    SavedPlayerRecord getSavedPlayerRecord() const;
    void loadGameSave(const SavedPlayerRecord& record);

    void setDistanceVision(float distance);
    float getDistanceVision() const;

    // Saves under name, or under the world file given at start when name is empty.
    bool saveWorld(const std::string& name);
    void enableShadows(bool on);
    void resetStaticData();
    void setReverseMouseYCamera(bool on);
    void freeCustomObjects();
    // The cube type at the centre of that cube, -1 for none.
    int getCubeTypeAt(const Int3& cubeIndex) const;
    int getCollidingCubeInfos(const Float3& position, Float3& center, Float3& size) const;

    IndexedWorld& getIndexedWorld() { return indexedWorld; }
    const IndexedWorld& getIndexedWorld() const { return indexedWorld; }
    Player* getPlayer() const { return player; }
    const SkyBox* getSkyBox() const { return skyBox; }
    Water* getWater() const { return water; }
    const std::string& getWorldFile() const { return worldFile; }
    const std::string& getScriptFile() const { return scriptFile; }
    bool isSpriteFullscreenDrawn() const { return isDrawnSpriteFullscreen; }

    IndexedWorld indexedWorld;
    const Font* font;
    Player* player;
    bool isDrawnSpriteFullscreen;
    SkyBox* skyBox;
    BasicVector<4u, unsigned char> fogColor;
    Water* water;

private:
    void showLoadingPicture() const;
    void replaceSkyBoxWhenChanged();

    float distanceVision;
    std::string worldFile;
    std::string scriptFile;
    std::string skyBoxDirectory;
};

#endif
