/*
 * Drives the GL context's fixed-function fog: init turns it on in linear mode, white, over eye
 * distances 0 to 1, with the nicest quality hint, and the setters change each part later.
 */
#include "Fog.h"

#include <GL/gl.h>

void Fog::init() {
    setFogEnable(true);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    setFogColor(colorWhite);
    setFogRange(0.f, 1.f);
    glHint(GL_FOG_HINT, GL_NICEST);
}

void Fog::setFogEnable(bool on) {
    if (on) {
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
}

void Fog::setFogColor(const BasicVector<4u, unsigned char>& colour) {
    GLfloat channels[4];
    for (unsigned i = 0; i < 4; i++) {
        channels[i] = colour[i] / 256.f;
    }
    glFogfv(GL_FOG_COLOR, channels);
}

void Fog::setFogRange(float start, float end) {
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
}
