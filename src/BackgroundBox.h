#ifndef VELLUX_BACKGROUNDBOX_H
#define VELLUX_BACKGROUNDBOX_H

#include "BasicVector.h"

class IndexedWorld;

// Distant scenery: six square textures taken with the camera turned to the
// six axis directions, drawn as a large cube around the point where they
// were taken. They are taken again when the camera has moved far enough,
// after a period, or when the window size changes.
class BackgroundBox {
public:
    static const int DIRECTION_COUNT = 6;
    static const int PERIOD_MS = 10000;

    BackgroundBox(float distance, float second, int textureSize);
    ~BackgroundBox();
    BackgroundBox(const BackgroundBox&) = delete;
    BackgroundBox& operator=(const BackgroundBox&) = delete;

    // The next check takes the textures.
    void forceReRerender();
    void renderToTextureIfRequired(const IndexedWorld& world);
    void draw();

    unsigned getTexture(int direction) const { return textures[direction]; }
    const Float3& getSize() const { return size; }
    const Float3& getTakePosition() const { return takePosition; }

    // The edge of the textures for a window: textureSize halved until it
    // fits both dimensions.
    static int fittedTextureSize(int textureSize, const Int2& window);

private:
    bool isTakeDue(float movedDistance) const;
    void takeTextures();

    unsigned textures[DIRECTION_COUNT];
    Float3 size;
    int nextTakeTime;
    Float3 takePosition;
    float distance;
    [[maybe_unused]] float second;
    int period;
    int textureSize;
    Int2 windowSize;
};

#endif
