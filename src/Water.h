#ifndef VELLUX_WATER_H
#define VELLUX_WATER_H

#include "BasicVector.h"

class Sprite;

// The animated water surface: a large textured plane that follows a point in
// steps of 50 world units and rises and falls on a 4-second cycle, with
// optional waving tiles around that point and three deeper layers, and a
// tint over the screen while the camera is below the water.
class Water {
public:
    static constexpr float FOLLOW_STEP = 50.f;
    static const int CYCLE_MS = 4000;

    explicit Water(float sizeOneCube);
    ~Water();
    Water(const Water&) = delete;
    Water& operator=(const Water&) = delete;

    // Makes the sprites anew when their texture settings changed.
    void updateFromConfig();
    void manage();
    void setMinAndMaxViewDistance(float min, float max);
    void setPositionFollow(const Float3& point);
    void draw() const;
    // The underwater tint over the 2D layer when the camera is below the phase.
    void draw2D(const Float3& camera);

    const Float3& getPosition() const { return position; }
    float getMaxView() const { return maxView; }
    float getStep() const { return step; }
    // NULL while the texture setting is empty.
    const Sprite* getWaterSprite() const { return waterSprite; }
    const Sprite* getSubSprite() const { return subSprite; }

    // The level of the surface at that time: a triangle wave from -1 up to
    // 1 and back each cycle, -1 at whole cycles.
    static float phaseAtTime(int milliseconds);
    // A coordinate truncated toward zero to a whole step.
    static float snapToStep(float coordinate);
    // Height of a wave-tile corner (a, b from -3 to 4) above the level for
    // bumps of height amplitude: 0 on the border, +amplitude where a and b
    // are both even, -amplitude where both are odd, else 0.
    static float cornerHeight(int a, int b, float amplitude);

private:
    void drawLayers(float level, unsigned texture) const;
    void drawFlat(unsigned waterTexture) const;
    void drawWaves(float level, unsigned waterTexture) const;

    float maxView;
    float minView;
    float step;
    [[maybe_unused]] float sizeOneCube;
    Sprite* waterSprite;
    Sprite* subSprite;
    BasicVector<4u, unsigned char> tint;
    Float3 position;
};

#endif
