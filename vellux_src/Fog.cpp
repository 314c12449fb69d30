#include "Fog.h"

#include <GL/gl.h>

void Fog::init() {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat white[4] = {255.f / 256.f, 255.f / 256.f, 255.f / 256.f, 255.f / 256.f};
    glFogfv(GL_FOG_COLOR, white);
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

void Fog::setFogRange(float start, float end) {
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
}
