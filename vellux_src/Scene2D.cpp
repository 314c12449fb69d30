/*
 * Draws the 2D layer in immediate-mode OpenGL with an orthographic projection whose origin is the
 * top-left corner and whose size is virtual. It draws textured quads (whole, cropped, flipped or
 * rotated through an AdvancedBox), untextured lines, rectangles, colour-graded and soft-edged
 * quads, and GLUT bitmap text. The virtual size either follows the window or is fixed, and
 * commonReshapeFunc recomputes the projection and the window-to-virtual ratios after either size
 * changes. set2DMode comes before a 2D pass, and each draw call turns texturing on or off for
 * itself.
 */
#include "Scene2D.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "Boxes.h"
#include "Errors.h"

// GLUT's bitmap font handles, kept as opaque pointers for drawString.
const void* const Scene2D::TEXT_8_BY_13_PIXELS = GLUT_BITMAP_8_BY_13;
const void* const Scene2D::TEXT_9_BY_15_PIXELS = GLUT_BITMAP_9_BY_15;
const void* const Scene2D::TEXT_TIMES_ROMAN_10 = GLUT_BITMAP_TIMES_ROMAN_10;
const void* const Scene2D::TEXT_TIMES_ROMAN_24 = GLUT_BITMAP_TIMES_ROMAN_24;
const void* const Scene2D::TEXT_HELVETICA_10 = GLUT_BITMAP_HELVETICA_10;
const void* const Scene2D::TEXT_HELVETICA_12 = GLUT_BITMAP_HELVETICA_12;
const void* const Scene2D::TEXT_HELVETICA_18 = GLUT_BITMAP_HELVETICA_18;

namespace {

void vertex(const Int2& point) {
    glVertex2i(point.x(), point.y());
}

void color(const Scene2D::Color& c) {
    glColor4ub(c[0], c[1], c[2], c[3]);
}

void color(const Scene2D::Color& c, unsigned char alpha) {
    glColor4ub(c[0], c[1], c[2], alpha);
}

void bindTexture(unsigned texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// One quad on four corners with their texture coordinates, in order.
void texturedQuad(const Int2 (&corners)[4], const Float2 (&texCoords)[4]) {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2f(texCoords[i].x(), texCoords[i].y());
        vertex(corners[i]);
    }
    glEnd();
}

} // namespace

Scene2D::Scene2D()
    : windowSize(640, 480), ortho2DSize(640, 480), ratioX(1.0f), ratioY(1.0f), orthoFollowsWindow(true) {
}

void Scene2D::injectWindowSize(const Int2& size) {
    windowSize = size;
    if (orthoFollowsWindow) {
        // While the virtual size follows the window, both ratios come out as 1.
        ortho2DSize = size;
    }
    commonReshapeFunc();
}

void Scene2D::setOrtho2DSize(const Int2& size) {
    if (orthoFollowsWindow) {
        // Ignored while the virtual size follows the window, so orthoFollowsWindow must be cleared
        // first.
        return;
    }
    ortho2DSize = size;
    commonReshapeFunc();
}

void Scene2D::commonReshapeFunc() {
    // The ratios below divide by the window size, so neither side may be zero.
    FATAL_CHECK(windowSize.x() != 0 && windowSize.y() != 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom equal to the height and top equal to 0 put the origin at the top-left, with y growing
    // downward, one unit per virtual pixel.
    gluOrtho2D(0, ortho2DSize.x(), ortho2DSize.y(), 0);
    // Example: virtual width 640 in a 1280-pixel window gives 0.5, so window x 600 is virtual x
    // 300.
    ratioX = static_cast<float>(ortho2DSize.x()) / windowSize.x();
    ratioY = static_cast<float>(ortho2DSize.y()) / windowSize.y();
    // Leaves model-view selected and reset, so drawing starts at the virtual origin.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The quads of this layer run clockwise on screen, so they face away and
// front faces are the ones culled.
void Scene2D::set2DMode() {
    commonReshapeFunc();
    glDisable(GL_LIGHTING);
    // With no depth test, each quad simply covers what was drawn before it.
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
}

Int2 Scene2D::convertPositionInWindowToVirtualPosition(const Int2& position) const {
    if (orthoFollowsWindow) {
        return position;
    }
    // Truncates toward zero: with both ratios at 0.5, (601, 3) becomes (300, 1).
    return Int2(static_cast<int>(position.x() * ratioX), static_cast<int>(position.y() * ratioY));
}

void Scene2D::drawTexture(int texture, int x, int y, int width, int height) {
    drawFragmentOfTexture(texture, x, y, 0.0f, 0.0f, 1.0f, 1.0f, width, height);
}

void Scene2D::drawFragmentOfTexture(int texture, int x, int y, float texLeft, float texTop, float texRight,
                                    float texBottom, int width, int height) {
    bindTexture(texture);
    // Corners go bottom-right, bottom-left, top-left, top-right, clockwise on screen as the
    // culling needs. texTop lands on the top edge.
    const Int2 corners[4] = {Int2(x + width, y + height), Int2(x, y + height), Int2(x, y), Int2(x + width, y)};
    const Float2 texCoords[4] = {Float2(texRight, texBottom), Float2(texLeft, texBottom), Float2(texLeft, texTop),
                                 Float2(texRight, texTop)};
    texturedQuad(corners, texCoords);
}

void Scene2D::drawTextureRotated(unsigned texture, const AdvancedBox& box, bool flipX, bool flipY) {
    bindTexture(texture);
    const float fx = flipX ? 1.0f : 0.0f;
    const float fy = flipY ? 1.0f : 0.0f;
    const Int2 corners[4] = {box.corners[0], box.corners[1], box.corners[2], box.corners[3]};
    // Corner i gets the texture corner that drawFragmentOfTexture gives its corner i, and a flip
    // swaps 0 and 1 on that axis: flipX gives corner 0 the u value 0 instead of 1.
    const Float2 texCoords[4] = {Float2(1 - fx, 1 - fy), Float2(fx, 1 - fy), Float2(fx, fy), Float2(1 - fx, fy)};
    texturedQuad(corners, texCoords);
}

void Scene2D::drawTextureRotated(unsigned texture, int x, int y, int width, int height, float angle,
                                 int hotSpotX, int hotSpotY, bool flipX, bool flipY) {
    AdvancedBox box;
    box.calculate(Int2(x, y), Int2(width, height), Int2(hotSpotX, hotSpotY), angle, 0, 0);
    drawTextureRotated(texture, box, flipX, flipY);
}

void Scene2D::drawLine(const Int2& a, const Int2& b) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    vertex(a);
    vertex(b);
    glEnd();
    // This call turns texturing back on afterwards; the other untextured shapes leave it off.
    glEnable(GL_TEXTURE_2D);
}

void Scene2D::drawLineTwoColors(const Int2& a, const Int2& b, const Color& colorA, const Color& colorB) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    color(colorA);
    vertex(a);
    color(colorB);
    // Under smooth shading the colour blends along the line, and colorB stays current afterwards.
    vertex(b);
    glEnd();
}

void Scene2D::drawRectangle(const Int2& a, const Int2& b, bool filled) {
    glDisable(GL_TEXTURE_2D);
    glBegin(filled ? GL_QUADS : GL_LINE_LOOP);
    vertex(a);
    vertex(Int2(b.x(), a.y()));
    vertex(b);
    // a and b are opposite corners. The outline form uses the same four vertices as a closed loop.
    vertex(Int2(a.x(), b.y()));
    glEnd();
}

void Scene2D::drawGradingSquare(int x0, int y0, int x1, int y1, const Color& c1, const Color& c2, const Color& c3,
                                const Color& c4) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    color(c1);
    glVertex2i(x0, y0);
    color(c2);
    glVertex2i(x1, y0);
    color(c4);
    glVertex2i(x1, y1);
    color(c3);
    // c1 and c2 sit on the top corners, c4 at (x1, y1) and c3 at (x0, y1), and the colours blend
    // across the quad.
    glVertex2i(x0, y1);
    glEnd();
}

void Scene2D::drawBoundingBox(const AdvancedBox& box) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        vertex(box.corners[i]);
    }
    glEnd();
}

// The box at the colour, with each side fading out to transparent over
// borderFactor times the distance from the centre to the corners.
void Scene2D::drawBoundingBoxWithBlurredBorder(const AdvancedBox& box, float borderFactor, const Color& c) {
    const Int2* const corners = box.corners;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = 0; i < 4; i++) {
        sumX += corners[i].x();
        sumY += corners[i].y();
    }
    const Int2 centre(static_cast<int>(sumX / 4), static_cast<int>(sumY / 4));
    Int2 outer[4];
    for (int i = 0; i < 4; i++) {
        const Int2 away = corners[i] - centre;
        // Example: corners (0,0), (10,0), (10,10), (0,10) give centre (5,5). With factor 0.2,
        // corner (10,10) moves out to (11,11).
        outer[i] = corners[i] + Int2(static_cast<int>(away.x() * borderFactor),
                                     static_cast<int>(away.y() * borderFactor));
    }

    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        const int next = (i + 1) % 4;
        // Wound like the inner quad (clockwise on screen), so the 2D mode's
        // culling keeps the border.
        color(c);
        vertex(corners[next]);
        vertex(corners[i]);
        // The outer edge gets alpha 0, so the fade shows only when blending is enabled.
        color(c, 0);
        vertex(outer[i]);
        vertex(outer[next]);
    }
    color(c);
    // The inner quad is filled at full colour over the same corners.
    for (int i = 0; i < 4; i++) {
        vertex(corners[i]);
    }
    glEnd();
}

void Scene2D::drawString(int x, int y, const void* font, const char* text) {
    glDisable(GL_TEXTURE_2D);
    // The raster position passes through the current matrices, and each glutBitmapCharacter call
    // advances it by one glyph.
    glRasterPos2i(x, y);
    for (const char* c = text; *c != '\0'; c++) {
        glutBitmapCharacter(const_cast<void*>(font), static_cast<unsigned char>(*c));
    }
}
