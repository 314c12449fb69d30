#ifndef VELLUX_SCENE2D_H
#define VELLUX_SCENE2D_H

#include "BasicVector.h"

class AdvancedBox;

// The 2D layer drawn over the 3D world: an orthographic projection with the
// origin at the top-left corner and y down, over a virtual size that follows
// the window unless told otherwise, and immediate-mode drawing in it.
class Scene2D {
public:
    typedef BasicVector<4u, unsigned char> Color;

    // GLUT bitmap fonts for drawString.
    static const void* const TEXT_8_BY_13_PIXELS;
    static const void* const TEXT_9_BY_15_PIXELS;
    static const void* const TEXT_TIMES_ROMAN_10;
    static const void* const TEXT_TIMES_ROMAN_24;
    static const void* const TEXT_HELVETICA_10;
    static const void* const TEXT_HELVETICA_12;
    static const void* const TEXT_HELVETICA_18;

    Int2 windowSize;
    Int2 ortho2DSize;
    float ratioX;
    float ratioY;
    bool orthoFollowsWindow;

    Scene2D();

    void injectWindowSize(const Int2& size);
    void setOrtho2DSize(const Int2& size);
    void commonReshapeFunc();
    void set2DMode();
    Int2 convertPositionInWindowToVirtualPosition(const Int2& position) const;

    void drawTexture(int texture, int x, int y, int width, int height);
    void drawFragmentOfTexture(int texture, int x, int y, float texLeft, float texTop, float texRight,
                               float texBottom, int width, int height);
    void drawTextureRotated(unsigned texture, const AdvancedBox& box, bool flipX, bool flipY);
    void drawTextureRotated(unsigned texture, int x, int y, int width, int height, float angle, int hotSpotX,
                            int hotSpotY, bool flipX, bool flipY);
    void drawLine(const Int2& a, const Int2& b);
    void drawLineTwoColors(const Int2& a, const Int2& b, const Color& colorA, const Color& colorB);
    void drawRectangle(const Int2& a, const Int2& b, bool filled);
    void drawGradingSquare(int x0, int y0, int x1, int y1, const Color& c1, const Color& c2, const Color& c3,
                           const Color& c4);
    void drawBoundingBox(const AdvancedBox& box);
    void drawBoundingBoxWithBlurredBorder(const AdvancedBox& box, float borderFactor, const Color& color);
    void drawString(int x, int y, const void* font, const char* text);
};

#endif
