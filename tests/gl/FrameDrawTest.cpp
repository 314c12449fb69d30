// What the region table submits to GL in a frame: only the regions whose
// box reaches into the view, of them only the faces that can face the
// camera, with the GL state it found left as it was.

#include <GL/gl.h>

#include <vector>

#include "CubeType.h"
#include "GLManager.h"
#include "IndexedWorldFixture.h"
#include "Scene3D.h"
#include "VBO.h"

class FrameDrawTest : public IndexedWorldFixture {
protected:
    // One frame with the camera at (1.5, 1.5, 12) turned by yaw degrees, as
    // the game draws it; returns the draw calls the regions made.
    long drawFrameLookingAt(float yaw) { return drawFrameFrom(Float3(1.5f, 1.5f, 12.f), yaw); }

    long drawFrameFrom(const Float3& camera, float yaw) {
        Scene3D* const scene = GLManager::getScene3D();
        scene->camera.setPosition(camera);
        scene->camera.setAngleY(yaw);
        scene->updateCamera();
        GLManager::clearBackground(colorBlack);
        GLManager::setColor(colorWhite);
        world->manage();
        vboDrawCounts = VBODrawCounts();
        world->draw(30.f, false, false);
        return vboDrawCounts.drawCalls;
    }
};

// The cube lies ahead of the camera at yaw 0 and behind it at yaw 180. Out
// of view, its region keeps its vertex data and its cube type stays used, so
// that the type's textures are not released at the end of the frame.
TEST_F(FrameDrawTest, RegionOutOfViewSubmitsNothingYetKeepsItsDataAndItsType) {
    const int type = addType();
    world->addCubeZone(Int3(1, 1, 1), Int3(2, 2, 2), type);
    const bool blendBefore = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool alphaTestBefore = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;

    EXPECT_GT(drawFrameLookingAt(0.f), 0);
    EXPECT_GT(readPixel(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2).red + readPixel(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2).green,
              0) << "the cube is drawn in the middle of the picture";
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blendBefore);
    EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, alphaTestBefore);

    EXPECT_EQ(drawFrameLookingAt(180.f), 0);
    const WorldRegion& region = *regionAtAbsoluteIndex(Int3(0, 0, 0));
    EXPECT_TRUE(region.hasStaticData());
    EXPECT_TRUE(world->getCubeType(type)->used);
    EXPECT_TRUE(world->getCubeType(type)->isLoaded());
}

// Far faces of a lone cube, seen from in front of its +z face: straight on,
// and from beside two more of its faces; back faces are culled, so the
// others are not submitted at all.
TEST_F(FrameDrawTest, OnlyTheFacesThatCanFaceTheCameraAreSubmitted) {
    world->addCubeZone(Int3(1, 1, 1), Int3(2, 2, 2), addType());
    struct Spot {
        Float3 camera;
        long quads;
    };
    const Spot spots[] = {
        {Float3(1.5f, 1.5f, 12.f), 1},
        {Float3(6.f, 5.f, 12.f), 3},
        {Float3(-4.f, -3.f, 12.f), 3},
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(drawFrameFrom(spot.camera, 0.f), 1) << spot.camera;
        EXPECT_EQ(vboDrawCounts.quads, spot.quads) << spot.camera;
    }
}

class OpaqueTextureTest : public GlTest {};

TEST_F(OpaqueTextureTest, OnlyTexturesOfOpaquePixelsAreOpaqueWhileLoaded) {
    std::vector<unsigned char> rgb(4 * 4 * 3, 90);
    std::vector<unsigned char> rgba(4 * 4 * 4, 255);
    const int fromRgb = GLManager::loadTexture(4, 4, rgb.data(), false);
    const int fromSolidRgba = GLManager::loadTexture(4, 4, rgba.data(), true);
    rgba[4 * 9 + 3] = 254;
    const int fromTranslucentRgba = GLManager::loadTexture(4, 4, rgba.data(), true);
    EXPECT_TRUE(GLManager::isTextureOpaque(fromRgb));
    EXPECT_TRUE(GLManager::isTextureOpaque(fromSolidRgba));
    EXPECT_FALSE(GLManager::isTextureOpaque(fromTranslucentRgba));
    GLManager::unloadTexture(fromRgb);
    EXPECT_FALSE(GLManager::isTextureOpaque(fromRgb));
    GLManager::unloadTexture(fromSolidRgba);
    GLManager::unloadTexture(fromTranslucentRgba);
}
