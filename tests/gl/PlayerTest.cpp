#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Animated3DModel.h"
#include "GameWorldKit.h"
#include "GLManager.h"
#include "ObjModel.h"
#include "OutputCapture.h"
#include "Scene3D.h"

namespace {

const float NOWHERE = std::numeric_limits<float>::infinity();

// Solid below the floor (only where x is below ledgeX), from wallX on, and
// from the ceiling up.
class FakeGround : public Object3D {
public:
    float floorY = 0.f;
    float ledgeX = NOWHERE;
    float wallX = NOWHERE;
    float ceilingY = NOWHERE;

    bool isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const override {
        const bool solid = (p2.y() < floorY && p2.x() < ledgeX) || p2.x() >= wallX || p2.y() >= ceilingY;
        if (solid) {
            hit = p1;
        }
        return solid;
    }
    void drawNoPos() const override {}
};

class EmptySpace : public FakeGround {
public:
    EmptySpace() { floorY = -NOWHERE; }
};

} // namespace

class PlayerTest : public GameWorldTest {
protected:
    static constexpr int64_t FRAME = 10000;

    void SetUp() override {
        GameWorldTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        makePlayer();
        scene().camera.setAngleX(0.f);
        scene().camera.setAngleY(0.f);
    }

    void frames(const Object3D& ground, int count, int64_t period = FRAME) {
        for (int i = 0; i < count; i++) {
            player->manageWithPeriod(ground, period);
        }
    }

    // Runs frames until the player stands, at most limit of them.
    void landOn(const Object3D& ground, int limit = 1000) {
        for (int i = 0; i < limit && !player->isOnGround(); i++) {
            player->manageWithPeriod(ground, FRAME);
        }
        ASSERT_TRUE(player->isOnGround());
    }

    static MouseEvent event(int x, int y, int button, int type) { return MouseEvent{x, y, button, type}; }
};

// A new player walks with the model of the settings' folder; its camera looks
// at it from 30 units, and it stands at the origin in the air, so that its
// first frame over nothing is a fall.
TEST_F(PlayerTest, NewPlayerWalksFallsFromTheOriginAndIsSeenFromThirtyUnits) {
    EXPECT_EQ(player->getMovementType(), Player::MVT_TYPE_WALK);
    ASSERT_NE(player->getModel(), nullptr);
    EXPECT_EQ(player->getModel()->frames.size(), 5u);
    const EmptySpace space;
    player->updateCamera(space);
    EXPECT_EQ(scene().camera.getPosition(), Float3(0.f, Player::CAMERA_TARGET_HEIGHT, 30.f))
        << "the camera's target is above the feet";
    frames(space, 1);
    EXPECT_FALSE(player->isOnGround());
    EXPECT_LT(player->getPosition().y(), 0.f);
    EXPECT_EQ(player->getPosition().x(), 0.f);
}

// The model is replaced when its folder setting changes, keeping its place.
TEST_F(PlayerTest, ChangedModelFolderReloadsTheModelWhereItStood) {
    gameassets::writePlayerFrames("other", gameassets::boxObj(2.f, 5.f, 2.f));
    player->setPosition(Float3(3.f, 4.f, 5.f));
    const Animated3DModel* const before = player->getModel();
    player->updateFromConfig();
    EXPECT_EQ(player->getModel(), before);
    config().strings["player_model_directory"] = "other";
    player->updateFromConfig();
    const Animated3DModel* const model = player->getModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->frames.size(), size_t(Player::FRAME_COUNT));
    for (int frame = 0; frame < Player::FRAME_COUNT; frame++) {
        const ObjModel* const frameModel = model->frames[size_t(frame)];
        EXPECT_EQ(objModelLibrary[size_t(frameModel->getLibraryIndex())].fileName,
                  "other/player_frame" + std::to_string(frame + 1) + ".obj");
    }
    EXPECT_EQ(model->position, Float3(3.f, 4.f, 5.f));
}

TEST_F(PlayerTest, MissingModelOrSoundSettingIsFatal) {
    for (const char* key : {"player_model_directory", "player_sound_walk", "player_sound_jump"}) {
        EXPECT_EXIT(
            {
                player.reset();
                config().strings.erase(key);
                makePlayer();
            },
            testing::ExitedWithCode(1),
            testing::ContainsRegex("__FILE__ src/Player\n__LINE__ [0-9]+\n__TIME__ [0-9:]+\nProgram version: .*\n"
                                   "Condition: model != NULL && soundWalk != NULL && soundJump != NULL\n"))
            << key;
    }
}

TEST_F(PlayerTest, FallingLandsOnTheFloorSetsOnGroundAndStays) {
    FakeGround floor;
    player->setPosition(Float3(0.f, 5.f, 0.f));
    frames(floor, 1);
    EXPECT_LT(player->getPosition().y(), 5.f);
    EXPECT_FALSE(player->isOnGround());
    landOn(floor);
    // A sub-stepped fall that would cross the floor is refused as a whole:
    // the feet stop within one frame's fall above it and creep down after.
    const float landed = player->getPosition().y();
    EXPECT_GE(landed, 0.f);
    EXPECT_LT(landed, 0.5f);
    EXPECT_EQ(player->speedVertical, 0.f);
    frames(floor, 20);
    EXPECT_GE(player->getPosition().y(), 0.f);
    EXPECT_LT(player->getPosition().y(), 0.02f);
    EXPECT_TRUE(player->isOnGround());
}

// A fall into nothing ends at the world's bound, where the player stands
// and can jump; a flight or a move beyond a side ends at the bound too.
TEST_F(PlayerTest, FallsAndMovesEndAtTheWorldsBound) {
    const EmptySpace space;
    player->setWorldLimit(200.f);
    for (int i = 0; i < 1000 && player->getPosition().y() > -200.f; i++) {
        player->manageWithPeriod(space, 100000);
    }
    EXPECT_EQ(player->getPosition(), Float3(0.f, -200.f, 0.f));
    EXPECT_TRUE(player->isOnGround());
    EXPECT_EQ(player->speedVertical, 0.f);
    frames(space, 10);
    EXPECT_EQ(player->getPosition(), Float3(0.f, -200.f, 0.f)) << "it stays there";
    holdKey(' ');
    frames(space, 1);
    holdKey(' ', false);
    EXPECT_GT(player->getPosition().y(), -200.f) << "a jump from the bound";

    player->setMovementType(Player::MVT_TYPE_FLY);
    holdKey(KeyboardManager::KEYASCII_UP);
    holdKey(' ');
    player->setPosition(Float3(-150.f, 150.f, 190.f));
    scene().camera.setAngleY(180.f);   // forward is +z
    for (int i = 0; i < 50; i++) {
        player->manageWithPeriod(space, 100000);
    }
    holdKey(KeyboardManager::KEYASCII_UP, false);
    holdKey(' ', false);
    EXPECT_NEAR(player->getPosition().x(), -150.f, 0.01f);
    EXPECT_EQ(player->getPosition().y(), 200.f);
    EXPECT_EQ(player->getPosition().z(), 200.f);
    EXPECT_EQ(player->speedForward, 0.f);
}

// A jump rises to about v^2 / 2g (26 units) and comes back; a ceiling stops
// the head and keeps the player below it.
TEST_F(PlayerTest, JumpRisesAndComesBackAndACeilingStopsTheHead) {
    for (const float ceiling : {NOWHERE, 24.f}) {
        FakeGround ground;
        ground.ceilingY = ceiling;
        player->setPosition(Float3(0.f, 0.f, 0.f));
        player->setMovementType(Player::MVT_TYPE_WALK);
        landOn(ground);
        holdKey(' ');
        frames(ground, 1);
        holdKey(' ', false);
        EXPECT_FALSE(player->isOnGround());
        float peak = 0.f;
        for (int i = 0; i < 1000 && !player->isOnGround(); i++) {
            frames(ground, 1);
            peak = std::max(peak, player->getPosition().y());
        }
        EXPECT_TRUE(player->isOnGround());
        if (ceiling == NOWHERE) {
            EXPECT_NEAR(peak, 26.f, 1.f);
        } else {
            EXPECT_GT(peak, 1.f);
            EXPECT_LT(peak + gamekit::PLAYER_HEIGHT, ceiling) << "the head stays below the ceiling";
        }
    }
}

// A period above 100000 microseconds counts as 100000; the horizontal loop
// runs at least once and while steps > i, gravity ceil(steps) times when
// steps > 0, and the turn is period x 0.00018 degrees.
TEST_F(PlayerTest, FramePeriodIsCappedAndCutIntoSubSteps) {
    struct Case {
        int64_t period;
        int horizontalSteps;
        int verticalSteps;
        float turn;
    };
    const Case cases[] = {
        {250000, 1000, 1000, 18.f}, {100000, 1000, 1000, 18.f}, {5000, 50, 50, 0.9f},
        {150, 2, 2, 0.027f},        {50, 1, 1, 0.009f},         {0, 1, 0, 0.f},
    };
    const EmptySpace space;
    config().doubles["player_speed_max"] = 10.0;
    config().doubles["player_speed_deceleration"] = 0.0;
    holdKey('e');
    holdKey(KeyboardManager::KEYASCII_LEFT);
    for (const Case& c : cases) {
        player->setMovementType(Player::MVT_TYPE_WALK);
        scene().camera.setAngleY(0.f);
        player->manageWithPeriod(space, c.period);
        EXPECT_NEAR(player->speedForward, c.horizontalSteps * 0.0001f, 1e-7f + c.horizontalSteps * 1e-8f) << c.period;
        EXPECT_NEAR(player->speedVertical, -c.verticalSteps * Player::GRAVITY, 1e-10f + c.verticalSteps * 1e-10f)
            << c.period;
        EXPECT_NEAR(scene().camera.getAngleY(), c.turn, 1e-4f) << c.period;
    }
    // The right arrow turns the other way; the left one wins when both are held.
    holdKey(KeyboardManager::KEYASCII_LEFT, false);
    holdKey(KeyboardManager::KEYASCII_RIGHT);
    scene().camera.setAngleY(0.f);
    player->manageWithPeriod(space, 250000);
    EXPECT_NEAR(scene().camera.getAngleY(), -18.f, 1e-4f);
}

// Forward is -z and the right side (f) +x at a yaw of 0; with a deceleration
// at or above the capacity each sub-step takes back what it adds.
TEST_F(PlayerTest, KeysMoveAlongTheHeadingUnlessDecelerationEatsTheCapacity) {
    struct Case {
        int key;
        double deceleration;
        Float3 direction;
    };
    const Case cases[] = {
        {'e', 0.00005, Float3(0.f, 0.f, -1.f)},
        {KeyboardManager::KEYASCII_UP, 0.00005, Float3(0.f, 0.f, -1.f)},
        {'D', 0.00005, Float3(0.f, 0.f, 1.f)},
        {'f', 0.00005, Float3(1.f, 0.f, 0.f)},
        {'s', 0.00005, Float3(-1.f, 0.f, 0.f)},
        {'e', 0.0001, Float3(0.f, 0.f, 0.f)},
        {'s', 0.0002, Float3(0.f, 0.f, 0.f)},
    };
    const FakeGround floor;
    for (const Case& c : cases) {
        config().doubles["player_speed_deceleration"] = c.deceleration;
        player->setMovementType(Player::MVT_TYPE_WALK);
        player->setPosition(Float3(0.f, 0.f, 0.f));
        holdKey(c.key);
        frames(floor, 20);
        holdKey(c.key, false);
        const Float3 moved = player->getPosition();
        EXPECT_EQ(moved.y(), 0.f);
        for (unsigned axis : {0u, 2u}) {
            if (c.direction[axis] == 0.f) {
                EXPECT_NEAR(moved[axis], 0.f, 1e-5f) << "key " << c.key << " axis " << axis;
            } else {
                EXPECT_GT(moved[axis] * c.direction[axis], 0.5f) << "key " << c.key << " axis " << axis;
            }
        }
    }
}

TEST_F(PlayerTest, ReleasedSpeedDecaysToZeroByTheDeceleration) {
    const FakeGround floor;
    config().doubles["player_speed_deceleration"] = 0.0001;
    player->speedForward = 0.01f;
    player->speedSide = -0.01f;
    player->manageWithPeriod(floor, 5000);
    EXPECT_NEAR(player->speedForward, 0.005f, 1e-6f);
    EXPECT_NEAR(player->speedSide, -0.005f, 1e-6f);
    player->manageWithPeriod(floor, 100000);
    EXPECT_EQ(player->speedForward, 0.f);
    EXPECT_EQ(player->speedSide, 0.f);
}

// Flying: no gravity, space climbs and c descends by 0.1 per sub-step, both
// together cancel, and the backward keys do nothing.
TEST_F(PlayerTest, FlyingHasNoGravityAndClimbsWithSpaceAndDescendsWithC) {
    struct Case {
        bool up;
        bool down;
        float climb;
    };
    const Case cases[] = {{false, false, 0.f}, {true, false, 5.f}, {false, true, -5.f}, {true, true, 0.f}};
    const EmptySpace space;
    player->setMovementType(Player::MVT_TYPE_FLY);
    holdKey('d');
    for (const Case& c : cases) {
        player->setPosition(Float3(0.f, 50.f, 0.f));
        holdKey(' ', c.up);
        holdKey('c', c.down);
        player->manageWithPeriod(space, 5000);
        EXPECT_NEAR(player->getPosition().y(), 50.f + c.climb, 1e-3f) << c.up << c.down;
        EXPECT_EQ(player->speedVertical, 0.f);
        EXPECT_EQ(player->speedForward, 0.f);
    }
}

TEST_F(PlayerTest, WalkingOffALedgeKeepsOnGroundSoOneJumpInTheAirIsPossible) {
    FakeGround ledge;
    ledge.ledgeX = 0.f;
    player->setPosition(Float3(-3.f, 0.f, 0.f));
    landOn(ledge);
    holdKey('f');
    for (int i = 0; i < 200 && player->getPosition().y() > -1.f; i++) {
        frames(ledge, 1);
    }
    holdKey('f', false);
    ASSERT_LT(player->getPosition().y(), -1.f) << "walked off and fell";
    EXPECT_TRUE(player->isOnGround());
    const float before = player->getPosition().y();
    holdKey(' ');
    frames(ledge, 1);
    EXPECT_GT(player->getPosition().y(), before);
    EXPECT_FALSE(player->isOnGround());
}

TEST_F(PlayerTest, NoMovementFreezesThePlayerAndTypeChangesZeroTheSpeeds) {
    const EmptySpace space;
    player->setPosition(Float3(1.f, 2.f, 3.f));
    player->speedForward = player->speedSide = player->speedVertical = 0.004f;
    player->setMovementType(Player::MVT_TYPE_NONE);
    EXPECT_EQ(player->speedForward, 0.f);
    EXPECT_EQ(player->speedSide, 0.f);
    EXPECT_EQ(player->speedVertical, 0.f);
    holdKey('e');
    holdKey(KeyboardManager::KEYASCII_LEFT);
    frames(space, 10);
    EXPECT_EQ(player->getPosition(), Float3(1.f, 2.f, 3.f));
    EXPECT_EQ(scene().camera.getAngleY(), 0.f);
    EXPECT_FALSE(player->getModel()->running);
    EXPECT_EQ(player->getModel()->getCurrentFrame(), 0);
}

// Walking fast on the ground runs frames 0 to 2 forward at 50 / v ms;
// standing still stops on frame 0; flying runs frames 3 and 4.
TEST_F(PlayerTest, AnimationFollowsTheSpeedAndTheMovementType) {
    const FakeGround floor;
    landOn(floor);
    holdKey('e');
    frames(floor, 5);
    const Animated3DModel& model = *player->getModel();
    EXPECT_TRUE(model.running);
    EXPECT_TRUE(model.forward);
    EXPECT_EQ(model.maxId, 2);
    const float v = 100.f * std::fabs(player->speedForward);
    EXPECT_EQ(model.period, int(50.f / v));
    holdKey('e', false);
    frames(floor, 10);
    EXPECT_FALSE(model.running);
    EXPECT_EQ(model.getCurrentFrame(), 0);
    player->setMovementType(Player::MVT_TYPE_FLY);
    frames(floor, 1);
    EXPECT_TRUE(model.running);
    EXPECT_EQ(model.minId, 3);
    EXPECT_EQ(model.maxId, 4);
}

TEST_F(PlayerTest, MouseWheelChangesTheCameraDistanceWithinItsRules) {
    struct Case {
        float start;
        int button;
        int type;
        double maxDistance;
        float expected;
    };
    const int up = GLManager::MOUSE_WHEEL_UP;
    const int down = GLManager::MOUSE_WHEEL_DOWN;
    const int press = MouseEvent::PRESSED;
    const Case cases[] = {
        {30.f, up, press, 100.0, 30.f / 1.4f},
        {1.2f, up, press, 100.0, 0.f},
        {0.f, up, press, 100.0, 0.f},
        {0.f, down, press, 100.0, 1.4f},
        {0.f, down, press, 1.4, 1.4f},
        {90.f, down, press, 100.0, 100.f},
        {100.f, down, press, 100.0, 100.f},
        {5.f, down, press, 0.0, 5.f},
        {30.f, up, MouseEvent::RELEASED, 100.0, 30.f},
        {30.f, GLManager::MOUSE_LEFT_BUTTON, press, 100.0, 30.f},
    };
    for (const Case& c : cases) {
        config().doubles["max_distance_camera"] = c.maxDistance;
        player->cameraDistance = c.start;
        player->injectMouseEvent(event(0, 0, c.button, c.type));
        EXPECT_NEAR(player->cameraDistance, c.expected, 1e-4f) << c.start << " button " << c.button;
    }
    EXPECT_NEAR(30.f / 1.4f, 21.43f, 0.01f);
}

// Vertical motion pitches by the vertical setting, horizontal motion yaws by
// the horizontal one; the pitch stays within -90..90.
TEST_F(PlayerTest, PointerMotionTurnsTheCameraAndThePitchStaysWithinBounds) {
    struct Case {
        bool reverse;
        int dx;
        int dy;
        float pitch;
        float yaw;
    };
    const Case cases[] = {
        {false, 0, 10, -2.5f, 0.f},   {true, 0, 10, 2.5f, 0.f},     {false, 8, 0, 0.f, -4.f},
        {false, 0, 1000, -90.f, 0.f}, {false, 0, -1000, 90.f, 0.f}, {true, -4, 100000, 90.f, 2.f},
        {false, 6, -4, 1.f, -3.f},
    };
    config().doubles["mouse_horizontal_speed"] = 0.5;
    config().doubles["mouse_vertical_speed"] = 0.25;
    const Int2 centre(GLManager::getWindowRealSize().x() / 2, GLManager::getWindowRealSize().y() / 2);
    for (const Case& c : cases) {
        for (const int type : {MouseEvent::MOTION_WITH_BUTTON, MouseEvent::MOTION_WITHOUT_BUTTON}) {
            scene().camera.setAngleX(0.f);
            scene().camera.setAngleY(0.f);
            StdoutCapture stdoutCapture;
            player->setReverseMouseYCamera(c.reverse);
            EXPECT_EQ(stdoutCapture.take(),
                      std::string("isReverseMouseYCamera: ") + (c.reverse ? "1" : "0") + "\n");
            player->injectMouseEvent(event(centre.x() + c.dx, centre.y() + c.dy, -1, type));
            EXPECT_NEAR(scene().camera.getAngleX(), c.pitch, 1e-3f) << c.dx << ", " << c.dy;
            EXPECT_NEAR(scene().camera.getAngleY(), c.yaw, 1e-3f) << c.dx << ", " << c.dy;
        }
    }
}

// Against a real world of cubes: the player lands on the top of a floor and
// a wall of cubes stops it with its box outside the wall. A low wall meets
// the feet and takes the speeds away; a wall above the head keeps them.
TEST_F(PlayerTest, CubesOfTheWorldStopTheFallAndTheWalk) {
    struct Case {
        int wallCubes;
        float speedLeft;
    };
    const Case cases[] = {{1, 0.f}, {3, 0.005f}};
    player.reset();
    makeWorld();
    const int type = addCubeType();
    IndexedWorld& cubes = world->getIndexedWorld();
    ASSERT_TRUE(cubes.addCubeZone(Int3(-3, -2, -3), Int3(3, 0, 3), type)); // top at y = 0
    Player& walker = *world->getPlayer();
    for (const Case& c : cases) {
        ASSERT_TRUE(cubes.addCubeZone(Int3(1, 0, -3), Int3(2, c.wallCubes, 3), type)); // from x = 8
        walker.setMovementType(Player::MVT_TYPE_WALK);
        walker.setPosition(Float3(-4.f, 20.f, 0.f));
        walker.onGround = false;
        for (int i = 0; i < 1000 && !walker.isOnGround(); i++) {
            walker.manageWithPeriod(*world, FRAME);
        }
        ASSERT_TRUE(walker.isOnGround());
        EXPECT_GE(walker.getPosition().y(), 0.f);
        EXPECT_LT(walker.getPosition().y(), 1.f);

        holdKey('f');
        for (int i = 0; i < 200; i++) {
            walker.manageWithPeriod(*world, FRAME);
        }
        holdKey('f', false);
        const Float3 stopped = walker.getPosition();
        EXPECT_GT(stopped.x(), 4.f) << "walked up to the wall of " << c.wallCubes;
        EXPECT_LT(stopped.x() + gamekit::PLAYER_HALF_WIDTH, 8.f) << "the box stays outside the wall";
        EXPECT_NEAR(walker.speedSide, c.speedLeft, 1e-6f) << c.wallCubes;
        EXPECT_TRUE(walker.isOnGround());
    }
}

// Falls and moves are tested along their path: a floor or a wall one cube
// thick stops the player however far it falls or moves in one frame.
TEST_F(PlayerTest, OneCubeFloorsAndWallsStopFallsAndMovesOfAnyLength) {
    const int64_t slowFrame = 200000;
    player.reset();
    makeWorld();
    const int type = addCubeType();
    IndexedWorld& cubes = world->getIndexedWorld();
    ASSERT_TRUE(cubes.addCubeZone(Int3(-3, -1, -3), Int3(3, 0, 3), type)); // y from -8 to 0
    ASSERT_TRUE(cubes.addCubeZone(Int3(1, 0, -3), Int3(2, 3, 3), type));   // x from 8 to 16
    Player& walker = *world->getPlayer();
    for (const float height : {3000.f, 300.f, 40.f}) {
        walker.setMovementType(Player::MVT_TYPE_WALK);
        walker.setPosition(Float3(-4.f, height, 0.f));
        walker.onGround = false;
        for (int i = 0; i < 1000 && !walker.isOnGround(); i++) {
            walker.manageWithPeriod(*world, slowFrame);
        }
        ASSERT_TRUE(walker.isOnGround()) << height << " at " << walker.getPosition().y() << " speed " << walker.speedVertical;
        EXPECT_GE(walker.getPosition().y(), 0.f) << "dropped from " << height;
        EXPECT_LT(walker.getPosition().y(), gamekit::CUBE_EDGE) << "dropped from " << height;
    }
    config().doubles["player_speed_deceleration"] = 0.0;
    for (const float speed : {0.05f, 0.5f, 5.f}) {  // 50 to 5000 units in one frame
        walker.setPosition(Float3(-4.f, 0.01f, 0.f));
        walker.speedSide = speed;
        walker.speedForward = 0.f;
        walker.manageWithPeriod(*world, slowFrame);
        EXPECT_LT(walker.getPosition().x() + gamekit::PLAYER_HALF_WIDTH, 8.f) << "moving at " << speed;
        EXPECT_GE(walker.getPosition().x(), -4.f) << "moving at " << speed;
    }
}
