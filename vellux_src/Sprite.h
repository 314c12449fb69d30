#ifndef VELLUX_SPRITE_H
#define VELLUX_SPRITE_H

#include <ostream>
#include <vector>

#include "BasicVector.h"
#include "Boxes.h"

class Image;

// A 2D picture of one or more frames with a pixel position, a hot spot, a
// scale, an angle, flips and a frame animation. Made and removed only by the
// SpriteManager, which owns the frames' images. Owners change the fields
// directly; whoever moves, turns or scales a sprite sets boxNeedsUpdate.
class Sprite {
    friend class SpriteManager;

public:
    static constexpr unsigned DEFAULT_PERIOD_ONE_FRAME = 100;

    std::vector<Image*> images;
    bool animationRunning;
    Int2 position;
    Float2 posInPixel;  // sub-pixel part of the position, each component in [0, 1)
    Int2 hotSpot;       // the point of the first frame that sits at the position
    bool flipX;
    bool flipY;
    Float2 scale;
    float angle;  // degrees
    int timeLastImage;
    unsigned currentImage;
    unsigned periodOneFrame;  // milliseconds
    unsigned firstImage;
    unsigned lastImage;
    mutable AdvancedBox box;  // cached; recomputed on use while boxNeedsUpdate is set
    bool boxNeedsUpdate;
    int shiftTop;
    int shiftBottom;

    // Drawing; each but the cylinder steps the animation afterwards.
    void draw();
    void drawAsFaceIn3DWorld();
    void drawAsCubeIn3DWorld(Sprite* second, Sprite* third, int depth);
    void drawAsCylinderIn3DWorld(int value);

    const AdvancedBox& getAdvancedBox() const;
    // Installs a fixed box, which then stays until boxNeedsUpdate is set again.
    void setAdvancedBox(const AdvancedBox& box);

    // Moves by fractions of a pixel, carrying whole pixels into the position.
    void moveX(float dx);
    void moveY(float dy);

    // Scales the first frame evenly to fit inside size.
    void setSizeDelimiters(const Int2& size);

    void setAnimationRange(unsigned idFirstImage, unsigned idLastImage);
    void setAnimationSpeed(unsigned parPeriodOneFrame);
    void setAnimationRun(bool running);
    void restartAnimation();
    void manageAnimation();

    void freeUselessMemory();

private:
    Sprite(std::vector<Image*>& images, int hotSpotAlignment);
    ~Sprite() = default;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void updateBoxWhenNeeded() const;
    Image& currentFrame() const;
};

std::ostream& operator<<(std::ostream& out, const Sprite& sprite);

#endif
