/*
 * Keeps the water surface near a followed point and animates it. Each frame, setPositionFollow
 * snaps the point's x and z to 50-unit steps and stores the clock's triangle-wave phase in y. draw
 * scales that phase by a setting to get the surface level. It then paints up to three deeper
 * layers, followed by either a flat plane pair or a 7 x 7 grid of waving quads ringed by eight
 * border planes. The texture sprites follow configuration strings and are only rebuilt when a name
 * changes. draw2D lays a tint over the screen while the camera's height is below the phase.
 */
#include "Water.h"

#include <cmath>
#include <string>

#include "DeviceManager.h"
#include "Errors.h"
#include "Image.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "Utils.h"

namespace {

// The level is the deep amplitude times the phase plus this offset. The deeper layers then sit 60,
// 40 and 20 units below that level.
const float LEVEL_OFFSET = -5.f;
const float LAYER_OFFSETS[] = {-60.f, -40.f, -20.f};
const Float3 NO_ROTATION(0.f, 0.f, 0.f);

// The waving square around the followed point: 7 x 7 tiles of 50 units.
const int TILE_RADIUS = 3;
// 7 tiles of 50 units give the 350-unit square, whose texture repeats 7 times, once per tile. At
// 0.02 per unit the border planes also repeat it once every 50 units.
const float TILE_EDGE = 50.f;
const float SQUARE_EDGE = 350.f;
const float SQUARE_REPEAT = 7.f;
const float BORDER_REPEAT_PER_UNIT = 0.02f;
// Turns the phase in [-1, 1] into an angle whose sine scales the wave height. For example, phase 1
// gives sin(0.785) ≈ 0.707 of the amplitude.
const double PHASE_TO_RADIANS = 0.7853982;

// One plane around the waving square: its offset from the followed point in
// units of the border offset, and which of its sides are the square's edge.
struct BorderPlane {
    // dx and dz are multiples of the border offset from the followed point.
    float dx;
    float dz;
    // When true, the plane's size and repeat along that axis are the square's own (350 and 7)
    // rather than the border width and its repeat.
    bool squareAlongX;
    bool squareAlongZ;
};

// The first four planes flank the square's sides and span it along one axis. The last four fill
// the corners and are borderWidth on both axes.
const BorderPlane BORDER_PLANES[] = {
    {0.f, 1.f, true, false},  {0.f, -1.f, true, false}, {-1.f, 0.f, false, true}, {1.f, 0.f, false, true},
    {1.f, 1.f, false, false}, {1.f, -1.f, false, false}, {-1.f, 1.f, false, false}, {-1.f, -1.f, false, false},
};

// Texture 0, no texture, for a surface without a picture.
unsigned textureOf(const Sprite* sprite) {
    // Only the sprite's first image gives the texture.
    return sprite != NULL ? static_cast<unsigned>(sprite->images[0]->getTextureId()) : 0u;
}

// Replaces the sprite when the file named by the setting changed; an empty
// setting leaves no sprite, so that the surface is drawn untextured.
void followTextureSetting(Sprite*& sprite, const char* key) {
    const std::string name = deviceManager->getConfig().strings[key];
    const std::string current = sprite != NULL ? sprite->images[0]->getName() : std::string();
    // manage calls this every frame, so comparing names keeps an unchanged setting from reloading
    // the picture.
    if (name == current) {
        return;
    }
    SpriteManager::removeSprite(sprite);
    sprite = name.empty() ? NULL : SpriteManager::createSprite(name.c_str(), 1, false);
}

// A plane seen from above and from below.
void drawPlanePair(Scene3D* scene, float edge, unsigned texture, float step) {
    scene->drawPlane(Float2(edge, edge), texture, Float2(step, step), NO_ROTATION, true);
    scene->drawPlane(Float2(edge, edge), texture, Float2(step, step), NO_ROTATION, false);
}

} // namespace

// With maxView 30 and minView 0, step starts at trunc(30 / 50) = 0 until setMinAndMaxViewDistance
// runs. A y of -1 is the phase at a whole cycle.
Water::Water(float sizeOneCube)
    : maxView(30.f),
      minView(0.f),
      step(std::trunc((maxView - minView) / FOLLOW_STEP)),
      sizeOneCube(sizeOneCube),
      waterSprite(NULL),
      subSprite(NULL),
      tint(0, 104, 255, 128),
      position(0.f, -1.f, 0.f) {
    updateFromConfig();
}

Water::~Water() {
    SpriteManager::removeSprite(waterSprite);
    SpriteManager::removeSprite(subSprite);
}

void Water::updateFromConfig() {
    followTextureSetting(waterSprite, "water_texture");
    followTextureSetting(subSprite, "water_sub_texture");
}

void Water::manage() {
    updateFromConfig();
}

// World passes twice its distance of vision as max, so maxView becomes four times it. For example,
// distance 600 gives maxView 2400 and step trunc(2400 / 50) = 48 texture repeats.
void Water::setMinAndMaxViewDistance(float min, float max) {
    maxView = 2.f * max;
    minView = 2.f * min;
    step = std::trunc((maxView - minView) / FOLLOW_STEP);
}

// The clock may have wrapped to negative values: the phase uses the
// non-negative remainder so that it stays within [-1, 1].
float Water::phaseAtTime(int milliseconds) {
    // Example: -1000 % 4000 is -1000, which becomes 3000. That is past the half, so the phase is 1
    // - 4 * 1000 / 4000 = 0.
    int t = milliseconds % CYCLE_MS;
    if (t < 0) {
        t += CYCLE_MS;
    }
    const int half = CYCLE_MS / 2;
    if (t <= half) {
        return -1.f + 4.f * t / CYCLE_MS;
    }
    return 1.f - 4.f * (t - half) / CYCLE_MS;
}

// Truncation is toward zero: -75 gives trunc(-1.5) = -1, so -50, and anything strictly between -50
// and 50 gives 0.
float Water::snapToStep(float coordinate) {
    return std::trunc(coordinate / FOLLOW_STEP) * FOLLOW_STEP;
}

float Water::cornerHeight(int a, int b, float amplitude) {
    // Border corners stay at the level, so the grid meets the flat border planes without a step.
    const bool border = a == -TILE_RADIUS || a == TILE_RADIUS + 1 || b == -TILE_RADIUS || b == TILE_RADIUS + 1;
    if (border) {
        return 0.f;
    }
    // In C++, -1 % 2 is -1, so negative odd indices still compare unequal to 0 and count as odd.
    const bool aEven = a % 2 == 0;
    const bool bEven = b % 2 == 0;
    if (aEven != bEven) {
        return 0.f;
    }
    return aEven ? amplitude : -amplitude;
}

void Water::setPositionFollow(const Float3& point) {
    position = Float3(snapToStep(point.x()), phaseAtTime(Utils::getTime()), snapToStep(point.z()));
}

void Water::draw() const {
    Scene3D* const scene = GLManager::getScene3D();
    XMLSimple& config = deviceManager->getConfig();
    // For example, a deep amplitude of 2 at phase 1 gives 2 - 5 = -3.
    const float level = static_cast<float>(config.doubles["water_deep_amplitude"] * position.y()) + LEVEL_OFFSET;
    const unsigned waterTexture = textureOf(waterSprite);
    // The push and pop keep the positions set by the layers and waves from reaching later drawing.
    scene->pushPosition();
    if (config.bools["enable_multi_layered_water"]) {
        drawLayers(level, textureOf(subSprite));
    }
    // drawFlat draws at this position. drawWaves moves the position for each border plane and then
    // to the origin.
    scene->setPosition(position);
    scene->setWireframeMode(false);
    if (config.bools["enable_water_waves"]) {
        drawWaves(level, waterTexture);
    } else {
        drawFlat(waterTexture);
    }
    scene->popPosition();
}

void Water::drawLayers(float level, unsigned texture) const {
    Scene3D* const scene = GLManager::getScene3D();
    for (const float offset : LAYER_OFFSETS) {
        scene->setPosition(Float3(position.x(), level + offset, position.z()));
        drawPlanePair(scene, maxView, texture, step);
    }
}

void Water::drawFlat(unsigned waterTexture) const {
    drawPlanePair(GLManager::getScene3D(), maxView, waterTexture, step);
}

void Water::drawWaves(float level, unsigned waterTexture) const {
    Scene3D* const scene = GLManager::getScene3D();
    // For example, with maxView 2400 the border width is 1200 - 175 = 1025. The offset is (1200 +
    // 175) / 2 = 687.5, the middle of the band from 175 to 1200, and the repeat is 1025 * 0.02 =
    // 20.5.
    const float borderWidth = maxView / 2.f - SQUARE_EDGE / 2.f;
    const float borderOffset = (maxView / 2.f + SQUARE_EDGE / 2.f) / 2.f;
    const float borderRepeat = borderWidth * BORDER_REPEAT_PER_UNIT;
    for (const BorderPlane& plane : BORDER_PLANES) {
        const Float2 planeSize(plane.squareAlongX ? SQUARE_EDGE : borderWidth,
                               plane.squareAlongZ ? SQUARE_EDGE : borderWidth);
        const Float2 repeat(plane.squareAlongX ? SQUARE_REPEAT : borderRepeat,
                            plane.squareAlongZ ? SQUARE_REPEAT : borderRepeat);
        scene->setPosition(
            Float3(position.x() + plane.dx * borderOffset, level, position.z() + plane.dz * borderOffset));
        scene->drawPlane(planeSize, waterTexture, repeat, NO_ROTATION, false);
    }

    const float heightCurrent = position.y();
    // Holds because position.y() is only ever the constructor's -1 or a value from phaseAtTime.
    FATAL_CHECK(-1.f <= heightCurrent && heightCurrent <= 1.f);
    const float amplitude = static_cast<float>(deviceManager->getConfig().doubles["water_waves_amplitude"] *
                                               std::sin(heightCurrent * PHASE_TO_RADIANS));

    // The quad corners are given in world coordinates, so the position is reset to the origin to
    // avoid offsetting them again.
    scene->setPosition(Float3(0.f, 0.f, 0.f));
    for (int i = -TILE_RADIUS; i <= TILE_RADIUS; i++) {
        for (int k = -TILE_RADIUS; k <= TILE_RADIUS; k++) {
            // Tile i is centred 50 * i from the followed point, so for i from -3 to 3 the grid
            // spans -175 to 175, exactly the square.
            const float xLow = position.x() + TILE_EDGE * i - TILE_EDGE / 2.f;
            const float zLow = position.z() + TILE_EDGE * k - TILE_EDGE / 2.f;
            const Float3 corners[4] = {
                Float3(xLow, level + cornerHeight(i, k, amplitude), zLow),
                Float3(xLow, level + cornerHeight(i, k + 1, amplitude), zLow + TILE_EDGE),
                Float3(xLow + TILE_EDGE, level + cornerHeight(i + 1, k + 1, amplitude), zLow + TILE_EDGE),
                Float3(xLow + TILE_EDGE, level + cornerHeight(i + 1, k, amplitude), zLow),
            };
            scene->drawQuad(Float2(10.f, 10.f), corners, waterTexture, Float2(1.f, 1.f));
        }
    }
}

void Water::draw2D(const Float3& camera) {
    // position.y() is the phase in [-1, 1], so the tint shows only while the camera's y is below
    // that value.
    if (position.y() <= camera.y()) {
        return;
    }
    Scene2D* const scene2D = GLManager::getScene2D();
    // The previous colour is restored afterwards so that later 2D drawing is not tinted.
    const GLManager::Color previous = GLManager::getColor();
    GLManager::setColor(tint);
    scene2D->drawRectangle(Int2(0, 0), scene2D->ortho2DSize, true);
    GLManager::setColor(previous);
}
