#ifndef VELLUX_PLAYER_H
#define VELLUX_PLAYER_H

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <string>

#include "BasicVector.h"

class Animated3DModel;
class Object3D;
class SoundManager;
class Sound_Abstract;
struct MouseEvent;
struct SavedPlayerRecord;

// The character the user steers outside editing mode: a five-frame model, a
// walk and a jump sound, three speeds, a movement type, a collision box and
// the camera that follows it. Movement runs in sub-steps of 100 microseconds,
// so speeds, accelerations and gravity are per sub-step. Every tuning value is
// read from the settings each frame.
class Player {
public:
    enum MvtType { MVT_TYPE_WALK = 0, MVT_TYPE_CAR = 1, MVT_TYPE_FLY = 2, MVT_TYPE_NONE = 3 };

    static constexpr int64_t SUB_STEP_MICROSECONDS = 100;
    static constexpr int64_t MAX_STEPPED_PERIOD = 100000;
    static constexpr float GRAVITY = 0.000003f;
    static constexpr float JUMP_SPEED = 0.0125f;
    static constexpr float TURN_DEGREES_PER_MICROSECOND = 0.00018f;
    static constexpr float FLY_CLIMB_STEP = 0.1f;
    static constexpr float CAMERA_TARGET_HEIGHT = 10.f;
    static constexpr float WHEEL_FACTOR = 1.4f;
    static constexpr float INITIAL_CAMERA_DISTANCE = 30.f;
    static constexpr float MODEL_SCALE = 0.3f;
    static const int FRAME_COUNT = 5;
    // A frame's move is tested along its path in at most this many stretches.
    static const int MAX_PATH_STRETCHES = 4096;

    explicit Player(SoundManager* soundManager);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // One frame of movement against world, over the window's last frame period.
    void manage(const Object3D& world);
    // The same over an explicit frame period in microseconds.
    void manageWithPeriod(const Object3D& world, int64_t framePeriod);

    void updateFromConfig();
    void injectMouseEvent(const MouseEvent& event);
    void updateCamera(const Object3D& world);
    void draw() const;

    void setMovementType(MvtType type);
    MvtType getMovementType() const { return mvtType; }
    void setPosition(const Float3& position);
    const Float3& getPosition() const;
    void setReverseMouseYCamera(bool on);
    bool isReverseMouseYCamera() const { return reverseMouseY; }
    bool isOnGround() const { return onGround; }
    const Animated3DModel* getModel() const { return model; }

    // Tests the four top corners of the box at to (from from + height) and
    // then its four bottom corners (from from) against world.
    void collideTest(const Float3& from, const Float3& to, bool& hitHead, bool& hitFeet, const Object3D& world,
                     Float3& out) const;

    // The world's bound: a move or a fall ends limit away from the origin on
    // any axis, as against a wall, a floor or a ceiling.
    void setWorldLimit(float limit) { worldLimit = limit; }

    // The player's part of a saved game: position, camera yaw and pitch,
    // movement type; a load applies a record already checked.
    SavedPlayerRecord getSavedRecord() const;
    void loadGameSave(const SavedPlayerRecord& record);

    bool onGround;
    float cameraDistance;

private:
    struct Controls;
    struct Tuning;

    Tuning readTuning() const;
    static Controls pollControls();
    static float pathStep();
    void stepVertical(const Object3D& world, float steps);
    bool fallTo(const Object3D& world, const Float3& next);
    Float3 stepHorizontal(const Controls& controls, const Tuning& tuning, float steps);
    void animate(const Tuning& tuning);
    void moveAlongPath(const Object3D& world, const Float3& next);
    bool finishMove(const Object3D& world, const Float3& next, bool hitHead, bool hitFeet);
    bool finishFlyMove(const Object3D& world, const Float3& next, bool hitHead);
    void stopAtWorldLimit();
    void stopAnimation();
    void reloadModel(const std::string& directory);
    void zoomIn();
    void zoomOut();
    void look(const MouseEvent& event);

    Animated3DModel* model;

public:
    float speedForward;
    float speedVertical;
    float speedSide;

private:
    MvtType mvtType;
    SoundManager* soundManager;
    Sound_Abstract* soundWalk;
    Sound_Abstract* soundJump;
    bool reverseMouseY;
    std::string modelDirectory;
    std::string soundWalkName;
    std::string soundJumpName;
    float collisionHeight;
    float collisionWidth;
    float collisionDepth;
    float worldLimit;
};

#endif
