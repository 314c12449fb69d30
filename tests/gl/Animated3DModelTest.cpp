/*
 * Checks how Animated3DModel steps through its frames against a stopped test clock, where each
 * frame is a square at its own place so the lit pixel shows which frame was drawn. SetUp writes
 * the frame files and builds the model with a fixed period. Each draw after moving the clock past
 * that period should step one frame. The tests cover the default backward order, forward play
 * within a range, a stopped model, range changes, a one-frame model and the fatal checks on bad
 * ranges and frames.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "Animated3DModel.h"
#include "GlHarness.h"
#include "TestClock.h"

using glharness::Rgb;

namespace {

const int FRAME_COUNT = 5;
// Each draw moves the clock by this plus 15 ms, so exactly one step is due per draw.
const int PERIOD_MS = 150;

// Frame i is a white unit square at x = 2 i - 5, so the lit square tells
// which frame was drawn.
std::vector<std::string> writeFrames() {
    std::vector<std::string> names;
    for (int i = 0; i < FRAME_COUNT; i++) {
        const std::string x0 = std::to_string(2 * i - 5);
        const std::string x1 = std::to_string(2 * i - 4);
        const std::string name = "frame" + std::to_string(i) + ".obj";
        // Four vertices and one quad face, in OBJ text.
        testfiles::writeFile(name, "v " + x0 + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 1 0\nv " + x0 + " 1 0\nf 1 2 3 4\n");
        names.push_back(name);
    }
    return names;
}

// View of [-5, 5] x [-1, 2], lighting and texturing off, white.
void setView() {
    glharness::useFlatOrthoView(-5, 5, -1, 2, -1, 1);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
}

} // namespace

class Animated3DModelTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skipped test leaves model null, and deleting null in TearDown does nothing.
        if (IsSkipped()) {
            return;
        }
        model = new Animated3DModel(writeFrames(), 1.f);
        model->period = PERIOD_MS;
    }

    void TearDown() override {
        delete model;
        GlTest::TearDown();
    }

    // Moves the clock past the period, draws once and returns the frame drawn, checked
    // against the lit square.
    int drawAfterPeriod() {
        clock.advanceMs(PERIOD_MS + 15);
        setView();
        model->drawNoPos();
        const int frame = model->getCurrentFrame();
        // Frame i spans x = 2i - 5 to 2i - 4, which is window x 160i to 160i + 80 at 80 pixels per
        // view unit; for example, frame 2 centres at x 360.
        const int squareX = 80 * (2 * frame) + 40; // window x of the frame's square centre
        EXPECT_TRUE(pixelNear(squareX, 300, Rgb{255, 255, 255})) << "frame " << frame;
        // Every other square must stay dark, so exactly one frame was drawn.
        for (int other = 0; other < FRAME_COUNT; other++) {
            if (other != frame) {
                EXPECT_TRUE(pixelNear(80 * (2 * other) + 40, 300, Rgb{0, 0, 0})) << "frame " << other;
            }
        }
        return frame;
    }

    std::vector<int> drawSequence(int draws) {
        std::vector<int> frames;
        for (int i = 0; i < draws; i++) {
            frames.push_back(drawAfterPeriod());
        }
        return frames;
    }

    // Time moves only through advanceMs, so each test controls exactly when a step is due.
    const testclock::StoppedClock clock;
    Animated3DModel* model = nullptr;
};

TEST_F(Animated3DModelTest, StartsBackwardsFromTheLastFrameOnePeriodPerStep) {
    EXPECT_EQ(model->frames.size(), static_cast<size_t>(FRAME_COUNT));
    EXPECT_EQ(model->getCurrentFrame(), 0);
    // Starting at frame 0, the first step wraps back to 4, and after 0 the sequence wraps to 4
    // again.
    EXPECT_EQ(drawSequence(6), (std::vector<int>{4, 3, 2, 1, 0, 4}));

    // Draws within the period do not step.
    setView();
    model->drawNoPos();
    model->drawNoPos();
    EXPECT_EQ(model->getCurrentFrame(), 4);
}

TEST_F(Animated3DModelTest, ForwardWithinARange) {
    model->forward = true;
    model->setAnimationMinAndMaxIds(1, 3);
    EXPECT_EQ(model->getCurrentFrame(), 1);
    // Setting the range moves the current frame to its minimum, 1; after 3, the sequence wraps
    // back to 1.
    EXPECT_EQ(drawSequence(4), (std::vector<int>{2, 3, 1, 2}));
}

TEST_F(Animated3DModelTest, StoppedModelKeepsItsFrameAndTime) {
    model->setAnimationFrame(3);
    model->running = false;
    const int nextFrameTime = model->nextFrameTime;
    EXPECT_EQ(drawSequence(3), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(model->nextFrameTime, nextFrameTime);
}

TEST_F(Animated3DModelTest, RangeChangesKeepTheCurrentFrameInside) {
    struct Case {
        int current;
        unsigned min;
        unsigned max;
        int expected;
    };
    // A frame outside the new range goes to its minimum (4 in [0, 2] gives 0, 0 in [1, 4] gives
    // 1); a frame inside it stays.
    const Case cases[] = {{4, 0, 2, 0}, {2, 0, 2, 2}, {0, 1, 4, 1}, {3, 1, 4, 3}};
    for (const Case& c : cases) {
        model->setAnimationMinAndMaxIds(0, FRAME_COUNT - 1);
        model->setAnimationFrame(static_cast<unsigned>(c.current));
        model->setAnimationMinAndMaxIds(c.min, c.max);
        EXPECT_EQ(model->getCurrentFrame(), c.expected) << c.current << " in [" << c.min << ", " << c.max << "]";
    }
}

TEST_F(Animated3DModelTest, OneFrameModelAlwaysDrawsFrameZero) {
    // frame2.obj was written by SetUp; its square centres at window x 360.
    Animated3DModel single({"frame2.obj"}, 1.f);
    single.period = PERIOD_MS;
    for (int i = 0; i < 3; i++) {
        clock.advanceMs(PERIOD_MS + 15);
        setView();
        single.drawNoPos();
        EXPECT_EQ(single.getCurrentFrame(), 0);
        expectPixelNear(80 * 4 + 40, 300, Rgb{255, 255, 255});
    }
}

TEST_F(Animated3DModelTest, BadFramesAndRangesEndTheProgram) {
    const char* const source = "vellux_src/Animated3DModel";
    const auto fatal = [&](const char* condition) {
        return testing::ContainsRegex(testfiles::fatalReportPattern(source, condition, nullptr));
    };
    // Equal bounds, a maximum equal to the frame count, and a frame above the maximum each end the
    // program with code 1.
    EXPECT_EXIT(model->setAnimationMinAndMaxIds(2, 2), testing::ExitedWithCode(1),
                fatal("idFrameMin < idFrameMax && idFrameMin >= 0"));
    EXPECT_EXIT(model->setAnimationMinAndMaxIds(0, FRAME_COUNT), testing::ExitedWithCode(1),
                fatal("idFrameMax < frames.size()"));
    model->setAnimationMinAndMaxIds(0, 2);
    EXPECT_EXIT(model->setAnimationFrame(3), testing::ExitedWithCode(1), fatal("idFrame <= maxId"));
}
