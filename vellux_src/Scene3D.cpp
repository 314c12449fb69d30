#include "Scene3D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "Fog.h"

Scene3D::Scene3D()
    : aspectRatio(4.f / 3.f), zFar(10000.f), fieldOfView(110.f), quadric(gluNewQuadric()) {
    gluQuadricTexture(quadric, GL_TRUE);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricOrientation(quadric, GLU_INSIDE);
    Fog::init();
}

Scene3D::~Scene3D() {
    gluDeleteQuadric(quadric);
}
