/*
 * Keeps six camera takes of the scene around a point and draws them as a cube placed there. Each
 * frame, renderToTextureIfRequired measures how far the camera is from the take point. When a take
 * is due it redoes all six, then restores the camera turn that the takes changed. Takes are due
 * when the camera has moved more than a fifth of the distance, when the time mark has passed, or
 * after a window resize.
 */
#include "BackgroundBox.h"

#include "GLManager.h"
#include "MathManager.h"
#include "Scene3D.h"
#include "Utils.h"

namespace {

// Camera turns (pitch, yaw) of the six takes, in texture order.
const Float3 TAKE_ROTATIONS[BackgroundBox::DIRECTION_COUNT] = {
    Float3(-90.f, 0.f, 0.f), Float3(90.f, 0.f, 0.f),  Float3(0.f, 0.f, 0.f),
    Float3(0.f, 180.f, 0.f), Float3(0.f, -90.f, 0.f), Float3(0.f, 90.f, 0.f),
};

} // namespace

// The time mark starts just before now, so the first check takes the textures; the six texture ids
// come from the scene.
BackgroundBox::BackgroundBox(float distance, float second, int textureSize)
    : size(0.f, 0.f, 0.f),
      nextTakeTime(Utils::getTime() - 1),
      takePosition(0.f, 0.f, 0.f),
      distance(distance),
      second(second),
      period(PERIOD_MS),
      textureSize(textureSize),
      windowSize(GLManager::getWindowRealSize()) {
    Scene3D* const scene = GLManager::getScene3D();
    for (unsigned& texture : textures) {
        texture = scene->generateNewTexture();
    }
}

BackgroundBox::~BackgroundBox() {
    for (const unsigned texture : textures) {
        GLManager::unloadTexture(static_cast<int>(texture));
    }
}

void BackgroundBox::forceReRerender() {
    nextTakeTime = Utils::getTime() - 1;
}

int BackgroundBox::fittedTextureSize(int textureSize, const Int2& window) {
    int fitted = textureSize;
    // Example: a size of 1024 in an 800x600 window halves once to 512, which fits both dimensions.
    while (fitted > window.x() || fitted > window.y()) {
        fitted /= 2;
    }
    return fitted;
}

bool BackgroundBox::isTakeDue(float movedDistance) const {
    // With a distance of 100, the takes are redone once the camera is more than 20 units from the
    // take point.
    return movedDistance > distance / 5.f || nextTakeTime < Utils::getTime();
}

void BackgroundBox::renderToTextureIfRequired(const IndexedWorld&) {
    const Int2& window = GLManager::getWindowRealSize();
    if (window != windowSize) {
        nextTakeTime = Utils::getTime() - 1;
        windowSize = window;
    }
    Scene3D* const scene = GLManager::getScene3D();
    const Float3 rotation = scene->camera.getRotation();
    const Float3 offset = scene->camera.getPosition() - takePosition;
    const float moved = MathManager::accurateSqrt(offset.x() * offset.x() + offset.y() * offset.y() +
                                                  offset.z() * offset.z());
    if (isTakeDue(moved)) {
        takeTextures();
    }
    scene->camera.setRotation(rotation);
    scene->updateCamera();
    // The size is set on every call, so draw draws a zero-size cube until this has run once.
    size = Float3(2.f * distance, 2.f * distance, 2.f * distance);
}

// Each texture receives the frame cleared to blue. The clear comes after
// the render-to-texture start, which clears the frame to transparent black
// itself: before it, the views would be invisible.
void BackgroundBox::takeTextures() {
    Scene3D* const scene = GLManager::getScene3D();
    for (int j = 0; j < DIRECTION_COUNT; j++) {
        scene->camera.setRotation(TAKE_ROTATIONS[j]);
        scene->startRenderToTexture(fittedTextureSize(textureSize, windowSize));
        GLManager::clearBackground(colorBlue);
        scene->stopRenderToTexture(textures[j]);
        takePosition = scene->camera.getPosition();
    }
    // The mark moves on by one period from where it was, not from now.
    nextTakeTime += period;
}

void BackgroundBox::draw() {
    for (const unsigned texture : textures) {
        // An id that is negative as an int skips the whole draw.
        if (static_cast<int>(texture) < 0) {
            return;
        }
    }
    Scene3D* const scene = GLManager::getScene3D();
    scene->pushPosition();
    scene->setPosition(takePosition);
    scene->drawCube2(size, textures, Float3(1.f, 1.f, 1.f), true, false);
    scene->popPosition();
}
