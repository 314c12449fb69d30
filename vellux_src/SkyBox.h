#ifndef VELLUX_SKYBOX_H
#define VELLUX_SKYBOX_H

#include <string>

#include "BasicVector.h"

class Sprite;

// The sky: a large cube that follows the camera, textured on its inside with
// the six pictures of one folder.
class SkyBox {
public:
    static const int FACE_COUNT = 6;
    // Picture names in the order of the box's faces as drawn from inside.
    static const char* const FACE_FILES[FACE_COUNT];

    explicit SkyBox(const std::string& folder);
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    void setSize(float edge);
    const Float3& getSize() const { return size; }
    void draw() const;
    // The same box, twice the edge, tinted with that alpha, at the current position.
    void drawFogLayer(float edge, unsigned char alpha) const;

private:
    Sprite* sprites[FACE_COUNT];
    unsigned textures[FACE_COUNT];
    Float3 size;
    std::string folder;
};

#endif
