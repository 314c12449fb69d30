/*
 * Loads six pictures from one folder as sprites and keeps each one's first image texture id, so
 * face k of the cube uses picture k. Drawing centres the cube on the camera with lighting off,
 * then puts back the position and the lighting state. The fog layer reuses the textures at the
 * current position with a given alpha.
 */
#include "SkyBox.h"

#include <GL/gl.h>

#include "DeviceManager.h"
#include "Image.h"
#include "Scene3D.h"
#include "Sprite.h"
#include "SpriteManager.h"

// Index k textures face k in drawCube's order of faces.
const char* const SkyBox::FACE_FILES[FACE_COUNT] = {"/bottom.png", "/top.png", "/left.png",
                                                    "/right.png", "/front.png", "/back.png"};

namespace {

const Float3 NO_REPEAT(1.f, 1.f, 1.f);

} // namespace

SkyBox::SkyBox(const std::string& folder) : size(100.f, 100.f, 100.f), folder(folder) {
    for (int i = 0; i < FACE_COUNT; i++) {
        const std::string path = folder + FACE_FILES[i];
        sprites[i] = SpriteManager::createSprite(path.c_str(), 1, false);
        textures[i] = static_cast<unsigned>(sprites[i]->images[0]->getTextureId());
    }
}

SkyBox::~SkyBox() {
    for (Sprite* sprite : sprites) {
        SpriteManager::removeSprite(sprite);
    }
}

void SkyBox::setSize(float edge) {
    size = Float3(edge, edge, edge);
}

void SkyBox::draw() const {
    Scene3D* scene = GLManager::getScene3D();
    // The sky is never lit, whatever light the scene has at this point.
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    scene->setLighting(false);
    glColor4ub(255, 255, 255, 255);
    scene->pushPosition();
    // Centred on the camera, so moving never brings the viewer closer to the sky.
    scene->setPosition(scene->camera.getPosition());
    scene->drawCube(size, textures, NO_REPEAT, true);
    scene->popPosition();
    scene->setLighting(lighting);
}

void SkyBox::drawFogLayer(float edge, unsigned char alpha) const {
    glColor4ub(255, 255, 255, alpha);
    // Draws at whatever position is current; the colour is reset to opaque white afterwards.
    GLManager::getScene3D()->drawCube(Float3(edge, edge, edge) * 2.f, textures, NO_REPEAT, true);
    glColor4ub(255, 255, 255, 255);
}
