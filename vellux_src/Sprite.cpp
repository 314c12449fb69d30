/*
 * Draws one frame of a sprite in 2D or as a face, cube or cylinder in 3D, and steps its frame
 * animation using the clock of Utils::getTime. Every drawing call except the cylinder first
 * refreshes the cached box from position, scaled first-frame size, hot spot, angle and the two
 * shifts while boxNeedsUpdate is set. The movers keep a whole-pixel position plus a fraction in
 * [0, 1), and the animation cycles currentImage through firstImage..lastImage.
 */
#include "Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Errors.h"
#include "GLManager.h"
#include "Image.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Utils.h"

namespace {

// Maps alignment 1 to 5 onto the top-left, centre, bottom-right, left middle or right middle of
// the first frame; a 64x32 frame with alignment 2 gives (32, 16). Any other value is fatal.
Int2 hotSpotOf(const Image& firstFrame, int hotSpotAlignment) {
    const int width = firstFrame.getWidth();
    const int height = firstFrame.getHeight();
    switch (hotSpotAlignment) {
    case 1:
        return Int2(0, 0);
    case 2:
        return Int2(width / 2, height / 2);
    case 3:
        return Int2(width, height);
    case 4:
        return Int2(0, height / 2);
    case 5:
        return Int2(width, height / 2);
    default:
        FATAL_ERROR("Sprite::Sprite : unknown value of hotSpotAlignment");
    }
}

// Adds delta to a sub-pixel fraction and carries its whole part into the
// pixel position; float rounding may leave the fraction one pixel off.
void carryIntoPixels(float delta, float& fraction, int& whole) {
    // Example: a fraction of 0.7 plus 0.5 gives 1.2, floor 1, so the whole part gains 1 and 0.2 is
    // kept. A fraction of 0.2 minus 0.5 gives -0.3, floor -1, so the whole part loses 1 and 0.7 is
    // kept.
    fraction += delta;
    if (fraction >= 0.f && fraction < 1.f) {
        return;
    }
    const float pixels = std::floor(fraction);
    whole += int(pixels);
    fraction -= pixels;
    // The rounding case named above: after the subtraction the fraction can still equal 1 or sit
    // just below 0, so one more pixel is carried.
    if (fraction >= 1.f) {
        fraction -= 1.f;
        whole += 1;
    } else if (fraction < 0.f) {
        fraction += 1.f;
        whole -= 1;
    }
}

} // namespace

// The frame list is copied into the sprite. Only a sprite of several frames starts animated, and
// its range covers every frame.
Sprite::Sprite(std::vector<Image*>& images, int hotSpotAlignment)
    : images(images), animationRunning(images.size() > 1), position(0, 0), posInPixel(0.f, 0.f), hotSpot(0, 0),
      flipX(false), flipY(false), scale(1.f, 1.f), angle(0.f), timeLastImage(0), currentImage(0),
      periodOneFrame(DEFAULT_PERIOD_ONE_FRAME), firstImage(0), lastImage(0), boxNeedsUpdate(true), shiftTop(0),
      shiftBottom(0) {
    FATAL_CHECK(images.size() >= 1);
    lastImage = unsigned(images.size() - 1);
    hotSpot = hotSpotOf(*images[0], hotSpotAlignment);
}

Image& Sprite::currentFrame() const {
    // A null frame entry is fatal rather than dereferenced.
    FATAL_CHECK(images[currentImage]!= NULL);
    return *images[currentImage];
}

// The box follows the fields as long as boxNeedsUpdate stays set, which it
// does until setAdvancedBox installs a fixed box. The first frame's size is
// used whatever frame is shown.
void Sprite::updateBoxWhenNeeded() const {
    // The flag is not cleared here, so every call recomputes while it is set.
    if (!boxNeedsUpdate) {
        return;
    }
    // Scaled sizes are truncated toward zero; a 64x32 first frame at scale 0.5 gives 32x16.
    const Int2 size(int(float(images[0]->getWidth()) * scale.x()), int(float(images[0]->getHeight()) * scale.y()));
    box.calculate(position, size, hotSpot, angle, shiftTop, shiftBottom);
}

void Sprite::draw() {
    const Image& frame = currentFrame();
    updateBoxWhenNeeded();
    GLManager::getScene2D()->drawTextureRotated(unsigned(frame.getTextureId()), box, flipX, flipY);
    manageAnimation();
}

void Sprite::drawAsFaceIn3DWorld() {
    const Image& frame = currentFrame();
    updateBoxWhenNeeded();
    GLManager::getScene3D()->drawFaceWithIntPos(unsigned(frame.getTextureId()), box, flipX, flipY);
    manageAnimation();
}

// Uses the first frame of each of the three sprites, never the current frame, so second and third
// must be non-null. Only this sprite's box and animation are touched.
void Sprite::drawAsCubeIn3DWorld(Sprite* second, Sprite* third, int depth) {
    updateBoxWhenNeeded();
    GLManager::getScene3D()->drawCube5FacesWithIntPos(unsigned(images[0]->getTextureId()),
                                                      unsigned(second->images[0]->getTextureId()),
                                                      unsigned(third->images[0]->getTextureId()), box, depth);
    manageAnimation();
}

void Sprite::drawAsCylinderIn3DWorld(int value) {
    const Image& first = *images[0];
    // A radius of a quarter of the scaled width, e.g. 16 for a 64-pixel frame at scale 1. The
    // cached box is neither read nor refreshed, and the animation is not stepped.
    const int radius = int(float(first.getWidth()) * scale.x()) / 4;
    const int length = int(float(first.getHeight()) * scale.y());
    GLManager::getScene3D()->drawCylinderWithIntPos(unsigned(first.getTextureId()), position, angle, float(radius),
                                                    float(length), value, 1);
}

const AdvancedBox& Sprite::getAdvancedBox() const {
    updateBoxWhenNeeded();
    return box;
}

void Sprite::setAdvancedBox(const AdvancedBox& newBox) {
    box = newBox;
    boxNeedsUpdate = false;
}

void Sprite::moveX(float dx) {
    carryIntoPixels(dx, posInPixel.x(), position.x());
    // Checks the invariant of posInPixel that carryIntoPixels keeps.
    FATAL_CHECK(posInPixel.x() >= 0.f && posInPixel.x() < 1.f);
    boxNeedsUpdate = true;
}

void Sprite::moveY(float dy) {
    carryIntoPixels(dy, posInPixel.y(), position.y());
    FATAL_CHECK(posInPixel.y() >= 0.f && posInPixel.y() < 1.f);
    boxNeedsUpdate = true;
}

void Sprite::setSizeDelimiters(const Int2& size) {
    // The smaller ratio keeps the whole picture inside size with its proportions: a 100x50 frame
    // in 200x200 gets min(2, 4) = 2, so 200x100.
    const float fit = std::min(float(size.x()) / float(images[0]->getWidth()),
                               float(size.y()) / float(images[0]->getHeight()));
    scale = Float2(fit, fit);
    boxNeedsUpdate = true;
}

void Sprite::setAnimationRange(unsigned idFirstImage, unsigned idLastImage) {
    FATAL_CHECK(idLastImage < images.size(), "Sprite::setAnimationFirstImageAndLastImage: bad idLastImage value");
    FATAL_CHECK(idFirstImage <= idLastImage, "Sprite::setAnimationFirstImageAndLastImage: bad values");
    firstImage = idFirstImage;
    lastImage = idLastImage;
    // A frame already inside the new range keeps playing; otherwise it restarts at the range's
    // first frame. With four frames, range (1, 2) and frame 3 shown, frame 1 comes next.
    if (currentImage < firstImage || currentImage > lastImage) {
        currentImage = firstImage;
    }
}

void Sprite::setAnimationSpeed(unsigned parPeriodOneFrame) {
    // A zero period is fatal.
    FATAL_CHECK(parPeriodOneFrame != 0);
    periodOneFrame = parPeriodOneFrame;
}

void Sprite::setAnimationRun(bool running) {
    animationRunning = running;
}

void Sprite::restartAnimation() {
    // timeLastImage is left as it is, so the next frame change keeps its old timing.
    currentImage = firstImage;
}

// At most one frame per step, however late the step comes.
void Sprite::manageAnimation() {
    if (!animationRunning) {
        return;
    }
    const int now = Utils::getTime();
    // The sum is taken in 64 bits so that it cannot overflow an int. The test is strict: with a
    // period of 100 and the last change at 1000, the frame moves at 1101, not at 1100.
    if (int64_t(now) > int64_t(timeLastImage) + int64_t(periodOneFrame)) {
        timeLastImage = now;
        currentImage++;
        // After the last frame of the range the animation wraps to the first.
        if (currentImage > lastImage) {
            currentImage = firstImage;
        }
    }
}

void Sprite::freeUselessMemory() {
    // Images are shared through the manager's bank, so every sprite using one of these images is
    // affected.
    for (Image* image : images) {
        image->freeUselessMemory();
    }
}

std::ostream& operator<<(std::ostream& out, const Sprite& sprite) {
    // Prints the full position, pixels plus fraction, and the address of the first frame.
    return out << "Sprite (x=" << float(sprite.position.x()) + sprite.posInPixel.x()
               << ";y=" << float(sprite.position.y()) + sprite.posInPixel.y()
               << ";image=" << static_cast<const void*>(sprite.images[0]) << ")";
}
