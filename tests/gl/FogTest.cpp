/*
 * Checks the Fog helpers and Scene3D's fog by reading OpenGL's fog state back with glGet and by
 * drawing a red quad through the fog. Each read starts from -1, so a query that writes nothing
 * shows up as -1 instead of a stale value. The tests cover the fog mode, range, colour, switch and
 * Scene3D's scaling of its maximum distance.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "DeviceManager.h"
#include "Fog.h"
#include "GlHarness.h"
#include "Scene3D.h"

using glharness::Rgb;

namespace {

float fogFloat(GLenum name) {
    GLfloat value = -1.f;
    glGetFloatv(name, &value);
    return value;
}

struct FogColour {
    GLfloat channels[4];
};

FogColour fogColour() {
    FogColour colour = {{-1.f, -1.f, -1.f, -1.f}};
    glGetFloatv(GL_FOG_COLOR, colour.channels);
    return colour;
}

} // namespace

class FogTest : public GlTest {};

TEST_F(FogTest, InitGivesLinearWhiteFogFromZeroToOne) {
    Fog::setFogEnable(false);
    // Fog is switched off and set to another mode first, so the checks below pass only if init
    // sets both.
    glFogi(GL_FOG_MODE, GL_EXP);
    Fog::init();

    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    EXPECT_EQ(fogFloat(GL_FOG_START), 0.f);
    EXPECT_EQ(fogFloat(GL_FOG_END), 1.f);
    GLint hint = 0;
    glGetIntegerv(GL_FOG_HINT, &hint);
    EXPECT_EQ(hint, GL_NICEST);
    for (float channel : fogColour().channels) {
        // 0.99609375 is 255 / 256, the white that init gives through the divide-by-256 rule tested
        // below.
        EXPECT_EQ(channel, 0.99609375f);
    }
}

TEST_F(FogTest, RangeIsKeptAsFloats) {
    Fog::setFogRange(75.f, 100.f);
    EXPECT_EQ(fogFloat(GL_FOG_START), 75.f);
    EXPECT_EQ(fogFloat(GL_FOG_END), 100.f);
    Fog::setFogRange(0.75f * 333.f, 333.f);
    // 0.75 * 333 is 249.75, which a float holds exactly, so exact equality is sound.
    EXPECT_EQ(fogFloat(GL_FOG_START), 249.75f);
    EXPECT_EQ(fogFloat(GL_FOG_END), 333.f);
}

TEST_F(FogTest, ColourChannelsAreDividedBy256) {
    struct Case {
        BasicVector<4u, unsigned char> colour;
        float expected[4];
    };
    const Case cases[] = {
        {BasicVector<4u, unsigned char>(255, 0, 0, 255), {0.99609375f, 0.f, 0.f, 0.99609375f}},
        {BasicVector<4u, unsigned char>(128, 64, 1, 0), {0.5f, 0.25f, 0.00390625f, 0.f}},
    };
    for (const Case& c : cases) {
        Fog::setFogColor(c.colour);
        const FogColour actual = fogColour();
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(actual.channels[i], c.expected[i]) << c.colour << " channel " << i;
        }
    }
}

TEST_F(FogTest, EnableSwitchesGlFog) {
    Fog::setFogEnable(false);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    Fog::setFogEnable(true);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
}

// The scene's switch: linear from three quarters of the distance to the
// distance, in the given colour; a red quad 200 units ahead fades into it.
TEST_F(FogTest, SceneFogFadesGeometryByDistance) {
    Scene3D* scene = GLManager::getScene3D();
    const BasicVector<4u, unsigned char> blue(0, 0, 255, 255);
    struct Case {
        float distance;
        Rgb expected;
    };
    // The quad is 200 away and fog starts at three quarters of the distance. At 240 the fog runs
    // from 180 to 240, leaving (240 - 200) / 60 = 2/3 of the red: 255 * 2/3 = 170 red and 254 / 3
    // ≈ 85 blue. The blue of 254 comes from 255 / 256 of the channel.
    const Case cases[] = {
        {100.f, Rgb{0, 0, 254}},      // beyond the end: fog colour only
        {400.f, Rgb{255, 0, 0}},      // before the start: untouched
        {240.f, Rgb{170, 0, 85}},     // from 180 to 240: two thirds of the quad left
    };
    for (const Case& c : cases) {
        GLManager::clearBackground(colorBlack);
        scene->updateCamera();
        scene->setFogEnable(c.distance, blue, false);
        EXPECT_TRUE(scene->isFogEnabled());
        EXPECT_EQ(fogFloat(GL_FOG_START), 0.75f * c.distance);
        EXPECT_EQ(fogFloat(GL_FOG_END), c.distance);

        // With texturing off, the quad takes the flat red set by glColor4ub.
        glDisable(GL_TEXTURE_2D);
        glColor4ub(255, 0, 0, 255);
        // The push and pop keep the move to z = -200 from carrying over to the next case.
        scene->pushPosition();
        scene->setPosition(Float3(0.f, 0.f, -200.f));
        const Float3 corners[4] = {Float3(-20.f, -20.f, 0.f), Float3(20.f, -20.f, 0.f), Float3(20.f, 20.f, 0.f),
                                   Float3(-20.f, 20.f, 0.f)};
        glBegin(GL_QUADS);
        for (const Float3& corner : corners) {
            glVertex3f(corner.x(), corner.y(), corner.z());
        }
        glEnd();
        scene->popPosition();
        EXPECT_TRUE(pixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, c.expected, 3)) << "fog ending at " << c.distance;
    }
    saveScreenshot("FogTest_SceneFog");

    scene->setFogDisable();
    EXPECT_FALSE(scene->isFogEnabled());
}

TEST_F(FogTest, AdjustScalesTheMaximumDistance) {
    Scene3D* scene = GLManager::getScene3D();
    EXPECT_EQ(scene->getFogMaxDistance(), 150.f);
    scene->adjustFog(2.f, 1.f);
    // Scaling 150 down by 2 gives an end of 75 and a start of 0.75 * 75 = 56.25, while the stored
    // maximum distance stays 150.
    EXPECT_EQ(fogFloat(GL_FOG_START), 56.25f);
    EXPECT_EQ(fogFloat(GL_FOG_END), 75.f);
    EXPECT_EQ(scene->getFogMaxDistance(), 150.f);
}
