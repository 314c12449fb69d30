/*
 * Draws the 3D world with fixed-function OpenGL and GLU. It covers the camera and projection,
 * lights, fog, textured boxes, planes, triangle lists and cylinders, plus display lists and
 * render-to-texture. updateCamera starts each frame: it sets the projection, builds the view from
 * the camera's rotation and position, caches it in viewMatrix and resets triangleCount.
 * setPosition reloads that cached matrix, so objects are placed in world space regardless of
 * earlier transforms. Boxes come from the shared BOX_FACES table; each drawing path pairs it with
 * its own texture-coordinate table. The IntPos methods draw in the 2D layer's pixel coordinates
 * and read Scene2D's virtual size.
 */
#include "Scene3D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Boxes.h"
#include "Core.h"
#include "DeviceManager.h"
#include "Errors.h"
#include "Fog.h"
#include "MathManager.h"
#include "Scene2D.h"
#include "Utils.h"

const float openglColorWhite[4] = {1.f, 1.f, 1.f, 1.f};
const float openglColorDiffuse[4] = {0.8f, 0.8f, 0.8f, 0.8f};
const float openglColorSpecular[4] = {1.f, 1.f, 1.f, 1.f};
const float openglColorAmbient[4] = {0.5f, 0.5f, 0.5f, 1.f};

// Written by startRenderToTexture and read by stopRenderToTexture, so both calls of a pair copy
// the same square size.
int sizeRenderToTexture = 1024;

namespace {

const float DEGREES_TO_RADIANS = 0.017453292f;
// Sentinel far outside any window, returned by projectToWindow when a point can't be placed on
// screen.
const Int2 POINT_NOT_IN_VIEW(-10000, -10000);
// All bits set: drawPlane and drawQuad then leave the currently bound texture in place.
const unsigned KEEP_BOUND_TEXTURE = static_cast<unsigned>(-1);

// One face of a box: its normal, the signs of its four corners on each axis,
// the axis it faces along (negated when the box is seen from inside) and the
// two axes its texture spans.
struct BoxFace {
    float normal[3];
    float corners[4][3];
    int axis;
    int uAxis;
    int vAxis;
};

// Faces in the order +y, -y, +z, -z, -x, +x, so faces 2k and 2k+1 are opposites;
// getVerticesAndTexCoordCube relies on this when it shares one random offset per pair through face
// / 2.
const BoxFace BOX_FACES[6] = {
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, 1, 0, 2},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, 1, 0, 2},
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, 2, 0, 1},
    {{0, 0, -1}, {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, 2, 0, 1},
    {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, 0, 2, 1},
    {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}, 0, 2, 1},
};

// Texture coordinates per face and corner, in units of the repeat along the
// face's two texture axes.
const float DRAW_CUBE_TEXCOORDS[6][4][2] = {
    {{1, 1}, {1, 0}, {0, 0}, {0, 1}},
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
    {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
    {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
    {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
    {{1, 1}, {1, 0}, {0, 0}, {0, 1}},
};

const float DRAW_CUBE2_TEXCOORDS[6][4][2] = {
    {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {{1, 0}, {1, 1}, {0, 1}, {0, 0}},
};

// Texture coordinates of the vertex-buffer box: each face reads a low and a
// high texture-corner vector (0 = t1 ... 3 = t4); per corner, whether u and v
// come from the high one; face 3 mirrors u.
struct BufferFaceTexCoords {
    int low;
    int high;
    bool mirrorU;
    bool uFromHigh[4];
    bool vFromHigh[4];
};

const BufferFaceTexCoords BUFFER_TEXCOORDS[6] = {
    {3, 2, false, {false, false, true, true}, {false, true, true, false}},
    {0, 1, false, {false, true, true, false}, {false, false, true, true}},
    {0, 1, false, {false, true, true, false}, {false, false, true, true}},
    {3, 2, true, {false, true, true, false}, {false, false, true, true}},
    {0, 1, false, {false, true, true, false}, {false, false, true, true}},
    {3, 2, false, {false, false, true, true}, {true, false, false, true}},
};

// Scales each corner sign by half the size on its axis. With mirrored, the sign on the facing axis
// flips, so the +y face (face 0) is emitted on the -y plane with the same winding. With back-face
// culling, that face is then seen from inside the box.
Float3 boxCorner(int face, int corner, const Float3& halfSize, bool mirrored) {
    const BoxFace& f = BOX_FACES[face];
    Float3 result;
    for (int axis = 0; axis < 3; axis++) {
        const float sign = (mirrored && axis == f.axis) ? -f.corners[corner][axis] : f.corners[corner][axis];
        result[axis] = sign * halfSize[axis];
    }
    return result;
}

// Must be called between glBegin(GL_QUADS) and glEnd. Each table entry is scaled by repeat on the
// face's own texture axes, so for face 2 (u = x, v = y) with repeat (3, 2, 1), corner 1 gets (3,
// 2).
void emitFace(int face, const Float3& halfSize, const Float3& repeat, bool mirrored,
              const float (*texCoordTable)[4][2]) {
    const BoxFace& f = BOX_FACES[face];
    glNormal3fv(f.normal);
    for (int corner = 0; corner < 4; corner++) {
        const float* uv = texCoordTable[face][corner];
        glTexCoord2f(uv[0] * repeat[f.uAxis], uv[1] * repeat[f.vAxis]);
        const Float3 p = boxCorner(face, corner, halfSize, mirrored);
        glVertex3f(p.x(), p.y(), p.z());
    }
}

// Integer 2D-layer position lifted into 3D at depth z.
void vertex(const Int2& p, float z) {
    glVertex3f(static_cast<float>(p.x()), static_cast<float>(p.y()), z);
}

// Corners of an AdvancedBox: 0 bottom-right, 1 bottom-left, 2 top-left, 3 top-right.
enum BoxCorner { BOTTOM_RIGHT, BOTTOM_LEFT, TOP_LEFT, TOP_RIGHT };

// One quad of a screen box pushed out along z: per corner its texture
// coordinates, the box corner and whether it lies at +depth; the side's edge
// (clockwise on screen) gives its normal, none for the front.
struct ExtrudedQuad {
    struct Corner {
        float u;
        float v;
        BoxCorner corner;
        bool front;
    };
    int edgeFrom;
    int edgeTo;
    Corner corners[4];
};

const int NO_EDGE = -1;

// Sides use the back plane (front false, z = -depth) and the front plane (z = +depth); the front
// quad uses only the front plane.
const ExtrudedQuad EXTRUDED_QUADS[5] = {
    // top side, bottom side, front, right side, left side
    {TOP_LEFT, TOP_RIGHT, {{0, 1, TOP_LEFT, false}, {0, 0, TOP_LEFT, true}, {1, 0, TOP_RIGHT, true}, {1, 1, TOP_RIGHT, false}}},
    {BOTTOM_RIGHT, BOTTOM_LEFT,
     {{1, 1, BOTTOM_LEFT, false}, {0, 1, BOTTOM_RIGHT, false}, {0, 0, BOTTOM_RIGHT, true}, {1, 0, BOTTOM_LEFT, true}}},
    {NO_EDGE, NO_EDGE, {{0, 1, BOTTOM_LEFT, true}, {1, 1, BOTTOM_RIGHT, true}, {1, 0, TOP_RIGHT, true}, {0, 0, TOP_LEFT, true}}},
    {TOP_RIGHT, BOTTOM_RIGHT,
     {{1, 1, BOTTOM_RIGHT, false}, {1, 0, TOP_RIGHT, false}, {0, 0, TOP_RIGHT, true}, {0, 1, BOTTOM_RIGHT, true}}},
    {BOTTOM_LEFT, TOP_LEFT, {{0, 1, BOTTOM_LEFT, false}, {1, 1, BOTTOM_LEFT, true}, {1, 0, TOP_LEFT, true}, {0, 0, TOP_LEFT, false}}},
};

// Normals only matter with lighting: a side's is its edge turned a quarter
// and scaled by the box's depth, the front's is +z.
void emitExtrudedQuad(const ExtrudedQuad& quad, const AdvancedBox& box, int depth, bool withNormal) {
    // The front quad has no edge, so its normal is fixed at +z.
    if (withNormal && quad.edgeFrom == NO_EDGE) {
        glNormal3f(0.f, 0.f, 1.f);
    } else if (withNormal) {
        // A side's normal is (edge.y, -edge.x) scaled by 2·depth. For the top side from TOP_LEFT
        // to TOP_RIGHT with edge (10, 0) and depth 5, the normal is (0, -100, 0): toward smaller
        // y, which is up on screen. The normal is not normalised here.
        const Int2 edge = box.corners[quad.edgeTo] - box.corners[quad.edgeFrom];
        const float scale = 2.f * static_cast<float>(depth);
        glNormal3f(static_cast<float>(edge.y()) * scale, -static_cast<float>(edge.x()) * scale, 0.f);
    }
    for (const ExtrudedQuad::Corner& c : quad.corners) {
        glTexCoord2f(c.u, c.v);
        vertex(box.corners[c.corner], static_cast<float>(c.front ? depth : -depth));
    }
}

// gluProject takes double matrices, so the float matrices are widened first.
void copyToDouble(const float in[16], double out[16]) {
    std::copy(in, in + 16, out);
}

} // namespace

// Needs a current GL context, since the body sets material, lighting and fog state. The quadric is
// created here and released by the destructor.
Scene3D::Scene3D()
    : fieldOfView(110.f),
      quadric(gluNewQuadric()),
      lighting(false),
      lastMousePosition(0, 0),
      aspectRatio(4.f / 3.f),
      viewMatrix{},
      zFar(10000.f),
      fogMaxDistance(150.f),
      triangleCount(0) {
    for (int i = 0; i < LIGHT_COUNT; i++) {
        lightPositions[i][0] = lightPositions[i][1] = lightPositions[i][2] = 0.f;
        // w = 1 makes every light positional rather than directional once its position is sent.
        lightPositions[i][3] = 1.f;
        lightOn[i] = false;
        lightRanges[i] = 1.f;
    }
    gluQuadricTexture(quadric, GL_TRUE);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    // GLU_INSIDE turns the quadric's normals inward.
    gluQuadricOrientation(quadric, GLU_INSIDE);

    glMaterialfv(GL_FRONT, GL_DIFFUSE, openglColorDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, openglColorSpecular);
    glMaterialfv(GL_FRONT, GL_AMBIENT, openglColorAmbient);
    glMaterialf(GL_FRONT, GL_SHININESS, 20.f);
    // With GL_COLOR_MATERIAL enabled, glColor would drive ambient and diffuse; the values above
    // are the defaults otherwise.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, openglColorAmbient);
    // Lights begin switched off to match lightOn; configureLight turns them on one by one.
    for (int i = 0; i < LIGHT_COUNT; i++) {
        glDisable(GL_LIGHT0 + i);
    }
    Fog::init();
}

Scene3D::~Scene3D() {
    gluDeleteQuadric(quadric);
}

// ---- Modes and matrices ----

void Scene3D::set3DMode() {
    // Reapplies the stored lighting flag, so state changed by the 2D layer is restored on each
    // switch back.
    setLighting(lighting);
    glEnable(GL_DEPTH_TEST);
    // GL_LEQUAL lets a second pass drawn at the same depth replace the first.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    setWireframeMode(false);
}

void Scene3D::setLighting(bool on) {
    lighting = on;
    if (on) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
    }
    // Quadric normals are generated only when lighting can use them.
    gluQuadricNormals(quadric, on ? GLU_FLAT : GLU_NONE);
}

float Scene3D::getVirtualRatio() const {
    // Divides by Scene2D's virtual height, which must be non-zero.
    const Int2& virtualSize = GLManager::getScene2D()->ortho2DSize;
    return static_cast<float>(virtualSize.x()) / static_cast<float>(virtualSize.y());
}

float Scene3D::getHorizontalFOV() const {
    // Scales the vertical angle by the virtual ratio: 110 degrees at 4:3 gives about 146.7.
    return fieldOfView * getVirtualRatio();
}

void Scene3D::updateCamera() {
    set3DMode();
    glMatrixMode(GL_PROJECTION);
    // Projection first, then the view: the modelview becomes the camera rotation times a
    // translation by minus its position.
    glLoadIdentity();
    gluPerspective(fieldOfView, aspectRatio, Z_NEAR, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    float rotation[16];
    camera.getMatrix(rotation);
    glMultMatrixf(rotation);
    const Float3& position = camera.getPosition();
    glTranslatef(-position.x(), -position.y(), -position.z());
    // Cached so setPosition can reset to the bare view before each object.
    glGetFloatv(GL_MODELVIEW_MATRIX, viewMatrix);
    // Runs after the view is set so that GL transforms light positions by the view and they stay
    // fixed in world space.
    updateLight();
    // The count restarts every frame; drawCubeFace and the triangle paths add to it.
    triangleCount = 0;
}

void Scene3D::updateCameraLookAtMode(const Float3& target, float distance) {
    // Places the camera on a sphere of radius distance around target. For pitch 0 and yaw 0, away
    // is (0, 0, 1), so the camera sits at target + (0, 0, distance) and, looking along its -z,
    // faces the target.
    const float pitch = camera.getAngleX() * DEGREES_TO_RADIANS;
    const float yaw = camera.getAngleY() * DEGREES_TO_RADIANS;
    const Float3 away(std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    camera.setPosition(target + away * distance);
    updateCamera();
}

void Scene3D::setPosition(const Float3& position) {
    // Replaces the current modelview instead of composing with it, so any movePosition,
    // rotatePosition or scalePosition since the last call is discarded.
    glLoadMatrixf(viewMatrix);
    glTranslatef(position.x(), position.y(), position.z());
}

void Scene3D::pushPosition() {
    glPushMatrix();
}

void Scene3D::popPosition() {
    glPopMatrix();
}

void Scene3D::movePosition(const Float3& offset) {
    glTranslatef(offset.x(), offset.y(), offset.z());
}

void Scene3D::scalePosition(float x, float y, float z) {
    glScalef(x, y, z);
}

void Scene3D::rotatePosition(float x, float y, float z) {
    // Applied in the order x, y, z in the local frame, so vertices are turned about z first, then
    // y, then x.
    glRotatef(x, 1.f, 0.f, 0.f);
    glRotatef(y, 0.f, 1.f, 0.f);
    glRotatef(z, 0.f, 0.f, 1.f);
}

// ---- Camera helpers ----

Float3 Scene3D::getSmoothedAngle(const Float3& current, const Float3& target, int64_t framePeriod) {
    // Blend factor capped at 1. A framePeriod of 50000 gives t = 0.5; 100000 or more snaps to the
    // target.
    const float t = std::min(static_cast<float>(framePeriod) / 100000.f, 1.f);
    Float3 result;
    for (unsigned i = 0; i < 3; i++) {
        // The difference is folded into [-180, 180] so the turn takes the short way. For current
        // 350 and target 10, the difference 340 becomes -20; with t = 0.5 the result is 10 - 10 =
        // 0. The result is not wrapped back into range: current 10 and target 350 give 360.
        float difference = current[i] - target[i];
        if (difference > 180.f) {
            difference -= 360.f;
        }
        if (difference < -180.f) {
            difference += 360.f;
        }
        result[i] = target[i] + difference * (1.f - t);
    }
    return result;
}

void Scene3D::setSlowlyCameraAngle(Float3 target) {
    camera.setRotation(getSmoothedAngle(camera.getRotation(), target, deviceManager->getLastFramePeriod()));
}

void Scene3D::injectMouseMotionForCameraAngle(const Int2& pointer, bool turn) {
    if (turn) {
        // Vertical mouse motion turns about x and horizontal motion about y. Moving the pointer
        // right (x grows) gives a negative y rotation.
        camera.rotateX(static_cast<float>(lastMousePosition.y() - pointer.y()));
        camera.rotateY(static_cast<float>(lastMousePosition.x() - pointer.x()));
    }
    // Updated even when not turning, so the first turning move after a pause doesn't jump by the
    // whole gap.
    lastMousePosition = pointer;
}

void Scene3D::buildPerspectiveMatrix(float fovY, float aspect, float zNear, float zFar, float out[16]) {
    // Column-major, as gluPerspective builds it. For fovY 90, f = 1/tan(45°) = 1, so aspect 4/3
    // gives out[0] = 0.75.
    const float f = 1.f / std::tan(fovY * 0.5f * DEGREES_TO_RADIANS);
    std::fill(out, out + 16, 0.f);
    out[0] = f / aspect;
    out[5] = f;
    out[10] = (zFar + zNear) / (zNear - zFar);
    out[11] = -1.f;
    out[14] = 2.f * zFar * zNear / (zNear - zFar);
}

void Scene3D::buildViewMatrix(const Camera& camera, float out[16]) {
    camera.getMatrix(out);
    const Float3& p = camera.getPosition();
    for (int row = 0; row < 3; row++) {
        // The translation column is -(R·p). out[row], out[4+row] and out[8+row] are the row-th row
        // of the rotation across its three columns.
        out[12 + row] = -(out[row] * p.x() + out[4 + row] * p.y() + out[8 + row] * p.z());
    }
}

Int2 Scene3D::projectToWindow(const Camera& camera, float fovY, float aspect, float zFar, const Int2& windowSize,
                              int virtualHeight, const Float3& point) {
    float view[16];
    float projection[16];
    buildViewMatrix(camera, view);
    buildPerspectiveMatrix(fovY, aspect, Z_NEAR, zFar, projection);

    // In front of the camera means on the looking side of its eye plane: the
    // camera looks along its own -z.
    const float eyeZ = view[2] * point.x() + view[6] * point.y() + view[10] * point.z() + view[14];
    // Written as !(eyeZ < 0) so that a NaN depth is also rejected.
    if (!(eyeZ < 0.f)) {
        return POINT_NOT_IN_VIEW;
    }
    double viewD[16];
    double projectionD[16];
    copyToDouble(view, viewD);
    copyToDouble(projection, projectionD);
    const GLint viewport[4] = {0, 0, windowSize.x(), windowSize.y()};
    double wx = 0.;
    double wy = 0.;
    double wz = 0.;
    if (gluProject(point.x(), point.y(), point.z(), viewD, projectionD, viewport, &wx, &wy, &wz) != GL_TRUE) {
        return POINT_NOT_IN_VIEW;
    }
    // Just ahead of the eye but far to the side: further than any int reaches.
    const double limit = std::numeric_limits<int>::max() / 2;
    if (!(std::fabs(wx) < limit && std::fabs(wy) < limit)) {
        return POINT_NOT_IN_VIEW;
    }
    // x is in window pixels from gluProject, while y is flipped against the virtual height into
    // the 2D layer's top-down orientation.
    return Int2(static_cast<int>(wx), virtualHeight - static_cast<int>(wy));
}

Int2 Scene3D::get2DPosFrom3D(const Float3& point) const {
    return projectToWindow(camera, fieldOfView, aspectRatio, zFar, GLManager::getWindowRealSize(),
                           GLManager::getScene2D()->ortho2DSize.y(), point);
}

// ---- Lights ----

void Scene3D::configureLight(int index, bool on, const Float3& position, float range) {
    // Only indices 0 to LIGHT_COUNT - 1 map to a GL light; anything else stops the program.
    FATAL_CHECK(index >= 0 && index < LIGHT_COUNT);
    lightPositions[index][0] = position.x();
    lightPositions[index][1] = position.y();
    lightPositions[index][2] = position.z();
    lightRanges[index] = range;
    // The position is only stored here; GL receives it at the next updateLight, after the view is
    // set.
    lightOn[index] = on;
    if (on) {
        glEnable(GL_LIGHT0 + index);
    } else {
        glDisable(GL_LIGHT0 + index);
    }
}

void Scene3D::updateLight() {
    for (int i = 0; i < LIGHT_COUNT; i++) {
        if (!lightOn[i]) {
            continue;
        }
        const GLenum light = GL_LIGHT0 + i;
        // A range of 0 or less disables distance falloff. A range of 100 gives linear attenuation
        // 0.01, plus the fixed quadratic term.
        const bool attenuated = lightRanges[i] > 0.f;
        glLightf(light, GL_CONSTANT_ATTENUATION, 1.f);
        glLightf(light, GL_LINEAR_ATTENUATION, attenuated ? 1.f / lightRanges[i] : 0.f);
        glLightf(light, GL_QUADRATIC_ATTENUATION, attenuated ? 0.00005f : 0.f);
        glLightfv(light, GL_DIFFUSE, openglColorDiffuse);
        glLightfv(light, GL_SPECULAR, openglColorSpecular);
        glLightfv(light, GL_AMBIENT, openglColorAmbient);
    }
    // Positions are sent in a second pass, after every light's parameters, with the modelview
    // holding the view.
    for (int i = 0; i < LIGHT_COUNT; i++) {
        if (lightOn[i]) {
            glLightfv(GL_LIGHT0 + i, GL_POSITION, lightPositions[i]);
        }
    }
}

// ---- Fog ----

void Scene3D::setFogEnable(float distance, const BasicVector<4u, unsigned char>& colour, bool) {
    Fog::setFogEnable(true);
    // Fog starts at three quarters of the given distance: 200 gives a range of 150 to 200.
    Fog::setFogRange(0.75f * distance, distance);
    Fog::setFogColor(colour);
}

void Scene3D::setFogDisable() {
    Fog::setFogEnable(false);
}

bool Scene3D::isFogEnabled() const {
    return glIsEnabled(GL_FOG) == GL_TRUE;
}

void Scene3D::adjustFog(float a, float b) {
    // a must be non-zero. With fogMaxDistance 150, a = 2 and b = 1, the end is 75 and the start is
    // 56.25.
    const float end = fogMaxDistance * b / a;
    Fog::setFogRange(0.75f * end, end);
}

// ---- Modes of the primitives ----

void Scene3D::setWireframeMode(bool on) {
    if (on) {
        glDisable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT, GL_FILL);
        glPolygonMode(GL_BACK, GL_LINE);
        glEnable(GL_CULL_FACE);
    }
}

void Scene3D::setRenderOppositeFace(bool on) {
    // Swaps which side is filled. This only shows if culling is disabled, since set3DMode culls
    // back faces.
    glPolygonMode(GL_FRONT, on ? GL_LINE : GL_FILL);
    glPolygonMode(GL_BACK, on ? GL_FILL : GL_LINE);
}

// ---- Boxes ----

void Scene3D::emitCube(const Float3& size, const unsigned* textures, const Float3& repeat, bool mirrored,
                       const float (*texCoordTable)[4][2]) {
    const Float3 halfSize = size * 0.5f;
    // A null texture array draws the whole box as wireframe. Otherwise textures must hold six
    // entries, one per face in BOX_FACES order.
    if (textures == nullptr) {
        setWireframeMode(true);
        glBegin(GL_QUADS);
        for (int face = 0; face < 6; face++) {
            emitFace(face, halfSize, repeat, mirrored, texCoordTable);
        }
        glEnd();
        setWireframeMode(false);
        return;
    }
    for (int face = 0; face < 6; face++) {
        // The texture is rebound only when it differs from the previous face's, so a box with one
        // texture binds once.
        if (face == 0 || textures[face] != textures[face - 1]) {
            glBindTexture(GL_TEXTURE_2D, textures[face]);
        }
        glBegin(GL_QUADS);
        emitFace(face, halfSize, repeat, mirrored, texCoordTable);
        glEnd();
    }
}

void Scene3D::drawCube(const Float3& size, const unsigned* textures, const Float3& repeat, bool mirrored) {
    emitCube(size, textures, repeat, mirrored, DRAW_CUBE_TEXCOORDS);
}

void Scene3D::drawCube2(const Float3& size, const unsigned* textures, const Float3& repeat, bool mirrored,
                        bool alphaTest) {
    if (alphaTest) {
        glAlphaFunc(GL_GREATER, 0.9f);
    }
    emitCube(size, textures, repeat, mirrored, DRAW_CUBE2_TEXCOORDS);
    if (alphaTest) {
        // Put back to 0.1 rather than to whatever threshold was set before the call.
        glAlphaFunc(GL_GREATER, 0.1f);
    }
}

// A face is skipped only when all its corners lie more than 5 units behind
// the camera, or all lie ahead of that limit but outside the horizontal view.
bool Scene3D::isFaceInView(const Float3* corners) const {
    // Half the horizontal field of view in radians.
    const float halfAngle = getHorizontalFOV() * 0.5f * DEGREES_TO_RADIANS;
    bool cornerBehind = false;
    bool cornerAhead = false;
    for (int i = 0; i < 4; i++) {
        const Float3 p = camera.convertPositionInCameraCoordinates(corners[i]);
        // Camera-space z above 5 counts as behind the camera. A corner ahead after one behind
        // means the face crosses that limit, so it is drawn.
        if (p.z() > 5.f) {
            if (cornerAhead) {
                return true;
            }
            cornerBehind = true;
        } else {
            // A corner's azimuth comes from the spherical angle, shifted by π/2 and wrapped into
            // the π range, then compared with ± the half angle.
            const float azimuth = MathManager::getAngleInPiRange(
                MathManager::PI / 2.f + Core::getSphericalCoordinatesFrom3DCoordinates(p).z());
            if ((-halfAngle < azimuth && azimuth < halfAngle) || cornerBehind) {
                return true;
            }
            cornerAhead = true;
        }
    }
    return false;
}

bool Scene3D::drawCubeFace(const Float3& size, unsigned texture, const Float3& repeat, int face,
                           const Float3& position, bool) {
    const Float3 halfSize = size * 0.5f;
    Float3 corners[4];
    for (int i = 0; i < 4; i++) {
        corners[i] = position + boxCorner(face, i, halfSize, false);
    }
    if (!isFaceInView(corners)) {
        return false;
    }
    // Texture id 0 means draw the face in wireframe.
    const bool wireframe = texture == 0;
    if (wireframe) {
        setWireframeMode(true);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    // Moves to the face and back by opposite translations instead of push and pop. The corners are
    // built relative to the centre, while isFaceInView tested them at position.
    glTranslatef(position.x(), position.y(), position.z());
    glBegin(GL_QUADS);
    emitFace(face, halfSize, repeat, false, DRAW_CUBE_TEXCOORDS);
    glEnd();
    glTranslatef(-position.x(), -position.y(), -position.z());
    if (wireframe) {
        setWireframeMode(false);
    }
    // One quad counts as two triangles.
    triangleCount += 2;
    return true;
}

void Scene3D::getVerticesAndTexCoordCube(Float3* vertices, Float2* texCoords, const Float3& t1, const Float3& t2,
                                         const Float3& t3, const Float3& t4, const Float3& halfSize,
                                         bool randomOffsets) {
    // vertices and texCoords must each hold 24 entries: four corners for each of the six faces.
    const Float3* corners[4] = {&t1, &t2, &t3, &t4};
    // Offsets (u, v) per pair of faces, drawn v first as the texture repeats allow.
    Float2 offsets[3] = {Float2(0.f, 0.f), Float2(0.f, 0.f), Float2(0.f, 0.f)};
    if (randomOffsets) {
        for (int pair = 0; pair < 3; pair++) {
            const BoxFace& f = BOX_FACES[pair * 2];
            // Each pair of opposite faces shares one offset, taken from Utils::random with t2's
            // component on that pair's axes. With randomOffsets false, every offset stays zero.
            offsets[pair].y() = Utils::random(t2[f.vAxis]);
            offsets[pair].x() = Utils::random(t2[f.uAxis]);
        }
    }
    for (int face = 0; face < 6; face++) {
        const BoxFace& f = BOX_FACES[face];
        const BufferFaceTexCoords& tc = BUFFER_TEXCOORDS[face];
        for (int corner = 0; corner < 4; corner++) {
            const int index = face * 4 + corner;
            vertices[index] = boxCorner(face, corner, halfSize, false);
            // Each corner takes u and v from the face's low or high vector. For face 0 (low t4,
            // high t3), corner 2 has both from high, so it gets (t3.x, t3.z).
            const float u = (*corners[tc.uFromHigh[corner] ? tc.high : tc.low])[f.uAxis];
            const float v = (*corners[tc.vFromHigh[corner] ? tc.high : tc.low])[f.vAxis];
            texCoords[index] = Float2(tc.mirrorU ? 1.f - u : u, v) + offsets[face / 2];
        }
    }
}

// ---- Planes, quads, triangles and segments ----

void Scene3D::drawPlane(const Float2& size, unsigned texture, const Float2& repeat, const Float3&, bool facingDown) {
    if (texture != KEEP_BOUND_TEXTURE) {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    const float w = size.x() * 0.5f;
    const float d = size.y() * 0.5f;
    const float rx = repeat.x();
    const float ry = repeat.y();
    glBegin(GL_QUADS);
    // Facing down reverses the winding as well as the normal, so with back-face culling the plane
    // shows only from below.
    if (facingDown) {
        glNormal3f(0.f, -1.f, 0.f);
        glTexCoord2f(rx, ry);
        glVertex3f(-w, 0.f, -d);
        glTexCoord2f(0.f, ry);
        glVertex3f(w, 0.f, -d);
        glTexCoord2f(0.f, 0.f);
        glVertex3f(w, 0.f, d);
        glTexCoord2f(rx, 0.f);
        glVertex3f(-w, 0.f, d);
    } else {
        glNormal3f(0.f, 1.f, 0.f);
        glTexCoord2f(rx, ry);
        glVertex3f(-w, 0.f, -d);
        glTexCoord2f(rx, 0.f);
        glVertex3f(-w, 0.f, d);
        glTexCoord2f(0.f, 0.f);
        glVertex3f(w, 0.f, d);
        glTexCoord2f(0.f, ry);
        glVertex3f(w, 0.f, -d);
    }
    glEnd();
}

void Scene3D::drawQuad(const Float2&, const Float3* corners, unsigned texture, const Float2& repeat) {
    if (texture != KEEP_BOUND_TEXTURE) {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    // corners must hold four points. The normal is always -y, whatever their orientation.
    const float texCoords[4][2] = {{repeat.x(), repeat.y()}, {repeat.x(), 0.f}, {0.f, 0.f}, {0.f, repeat.y()}};
    glBegin(GL_QUADS);
    glNormal3f(0.f, -1.f, 0.f);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(texCoords[i]);
        glVertex3f(corners[i].x(), corners[i].y(), corners[i].z());
    }
    glEnd();
}

void Scene3D::startDrawingTriangles(int texture) {
    // A negative texture turns texturing off; stopDrawingTriangles turns it back on
    // unconditionally.
    if (texture < 0) {
        glDisable(GL_TEXTURE_2D);
    } else {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    }
    // Leaves a glBegin open: only drawTriangles_requireStartDrawing calls may follow before
    // stopDrawingTriangles.
    glBegin(GL_TRIANGLES);
}

// Only whole triangles are sent, so a stray vertex never joins the next list.
void Scene3D::drawTriangles_requireStartDrawing(const std::vector<Float3>& vertices, float scale) {
    static const float texCoords[3][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}};
    const size_t triangles = vertices.size() / 3;
    // Seven vertices make two triangles, so six are sent. Texture coordinates repeat (0,0), (1,0),
    // (1,1) per triangle.
    for (size_t i = 0; i < triangles * 3; i++) {
        glTexCoord2fv(texCoords[i % 3]);
        const Float3 p = vertices[i] * scale;
        glVertex3f(p.x(), p.y(), p.z());
    }
    triangleCount += static_cast<int>(triangles);
}

void Scene3D::stopDrawingTriangles() {
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void Scene3D::drawTriangles(const std::vector<Float3>& vertices, int texture, float scale) {
    startDrawingTriangles(texture);
    drawTriangles_requireStartDrawing(vertices, scale);
    stopDrawingTriangles();
}

void Scene3D::draw3DSegment(const Float3& a, const Float3& b) {
    // Texturing is restored only if it was on before the call.
    const bool textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    glVertex3f(a.x(), a.y(), a.z());
    glVertex3f(b.x(), b.y(), b.z());
    glEnd();
    if (textured) {
        glEnable(GL_TEXTURE_2D);
    }
}

// ---- Shapes in the 2D layer's coordinates ----

void Scene3D::drawFaceWithIntPos(unsigned texture, const AdvancedBox& box, bool flipX, bool flipY) {
    // Flipping swaps texture sides. With flipX, the left corners take u = 1 and the right ones u =
    // 0.
    const float fx = flipX ? 1.f : 0.f;
    const float fy = flipY ? 1.f : 0.f;
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glNormal3f(0.f, 0.f, 1.f);
    glTexCoord2f(fx, 1.f - fy);
    vertex(box.bottomLeft(), 0.f);
    glTexCoord2f(1.f - fx, 1.f - fy);
    vertex(box.bottomRight(), 0.f);
    glTexCoord2f(1.f - fx, fy);
    vertex(box.topRight(), 0.f);
    glTexCoord2f(fx, fy);
    vertex(box.topLeft(), 0.f);
    glEnd();
}

void Scene3D::drawCube5FacesWithIntPos(unsigned frontTexture, unsigned topTexture, unsigned bottomTexture,
                                       const AdvancedBox& box, int depth) {
    glBindTexture(GL_TEXTURE_2D, topTexture);
    glBegin(GL_QUADS);
    emitExtrudedQuad(EXTRUDED_QUADS[0], box, depth, lighting);
    glEnd();

    glBindTexture(GL_TEXTURE_2D, bottomTexture);
    glBegin(GL_QUADS);
    emitExtrudedQuad(EXTRUDED_QUADS[1], box, depth, lighting);
    glEnd();

    glBindTexture(GL_TEXTURE_2D, frontTexture);
    glBegin(GL_QUADS);
    for (int quad = 2; quad < 5; quad++) {
        emitExtrudedQuad(EXTRUDED_QUADS[quad], box, depth, lighting);
    }
    glEnd();
}

void Scene3D::drawCylinderWithIntPos(unsigned texture, const Int2& position, float angle, float radius,
                                     float length, int slices, int stacks) {
    glPushMatrix();
    glTranslatef(static_cast<float>(position.x()), static_cast<float>(position.y()), 0.f);
    // The -90° turn about x lays gluCylinder's +z axis along the layer's y. The turn about y then
    // spins it in the layer's plane by angle. The shift by half the length centres it on position.
    glRotatef(-90.f, 1.f, 0.f, 0.f);
    glRotatef(-angle, 0.f, 1.f, 0.f);
    glTranslatef(0.f, 0.f, -length * 0.5f);
    glBindTexture(GL_TEXTURE_2D, texture);
    // gluCylinder is given twice the radius argument for both ends.
    gluCylinder(quadric, 2. * radius, 2. * radius, length, slices, stacks);
    glPopMatrix();
}

void Scene3D::drawCylinder(unsigned texture, float radius, float height, int slices, int stacks) {
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, texture);
    gluCylinder(quadric, 2. * radius, 2. * radius, height, slices, stacks);
    glPopMatrix();
}

// ---- Textures, display lists and render to texture ----

unsigned Scene3D::generateNewTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}

unsigned Scene3D::createAndBeginDrawList() {
    const GLuint id = glGenLists(1);
    // GL_COMPILE_AND_EXECUTE records the commands and runs them at once. endDrawList must follow
    // before another list is started.
    glNewList(id, GL_COMPILE_AND_EXECUTE);
    return id;
}

void Scene3D::endDrawList() {
    glEndList();
}

void Scene3D::callDrawList(unsigned id) {
    glCallList(id);
}

void Scene3D::removeDrawList(unsigned id) {
    glDeleteLists(id, 1);
}

void Scene3D::startRenderToTexture(int size) {
    // Stored for stopRenderToTexture, which copies a square of this size.
    sizeRenderToTexture = size;
    updateCamera();
    GLManager::clearBackground(BasicVector<4u, unsigned char>(0, 0, 0, 0));
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Square aspect for the square viewport. The projection stays this way until updateCamera runs
    // again.
    gluPerspective(fieldOfView, 1., Z_NEAR, zFar);
    glMatrixMode(GL_MODELVIEW);
    glReadBuffer(GL_BACK);
}

void Scene3D::stopRenderToTexture(unsigned texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFlush();
    // Copies from the bottom-left corner of the read buffer (the back buffer, set at start) into
    // the bound texture as RGBA.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, sizeRenderToTexture, sizeRenderToTexture, 0);
    const Int2 window = GLManager::getWindowRealSize();
    // Only the viewport is reset to the window; the projection is left as startRenderToTexture set
    // it.
    glViewport(0, 0, window.x(), window.y());
}
