/*
 * Runs the character one frame at a time. manageWithPeriod rereads the settings and polls the held
 * keys. It then turns the camera, starts a jump, applies gravity, builds up horizontal speed over
 * sub-steps, sets the animation, moves the model along its path against the world in stretches,
 * and clamps it to the world limit. Collision goes through collideTest, which casts segments from
 * the top and bottom corners of the box; finishMove or finishFlyMove then decide whether a stretch
 * ends freely. The model holds the position, and mouse events turn and zoom the camera around it.
 */
#include "Player.h"

#include <cmath>
#include <iostream>

#include "Animated3DModel.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "Errors.h"
#include "KeyboardManager.h"
#include "MathManager.h"
#include "SavedGame.h"
#include "Scene3D.h"
#include "SoundManager.h"
#include "Sound_Abstract.h"
#include "XMLSimple.h"

// The keys and buttons held this frame.
struct Player::Controls {
    bool up;          // jump, or climb when flying
    bool down;        // descend when flying
    bool turnLeft;
    bool turnRight;
    bool forward;
    bool backward;
    bool sideLeft;
    bool sideRight;
};

// The speed settings, scaled for the movement type.
struct Player::Tuning {
    // Pressing a direction adds speed only while the speed is below this, so a speed can end up to
    // one capacity past it.
    float max;
    // Added to a speed for each sub-step while its key is held.
    float capacity;
    // Taken off each speed in every sub-step by decelerate, whether or not a key is held.
    float deceleration;
};

namespace {

// Returned by getPosition while there is no model, so the returned reference still refers to a
// live object.
const Float3 ORIGIN(0.f, 0.f, 0.f);
// Frames 0 to 2 of the five-frame model animate walking, and frames 3 and 4 animate flying.
const int WALK_FIRST_FRAME = 0;
const int WALK_LAST_FRAME = 2;
const int FLY_FIRST_FRAME = 3;
const int FLY_LAST_FRAME = 4;
// An animation speed within this much of 0 counts as standing still.
const float ANIMATION_STILL_SPEED = 0.1f;
// Divided by the animation speed to give the model's frame period: a speed of 0.5 gives 100.
const float ANIMATION_PERIOD_FACTOR = 50.f;

XMLSimple& config() { return deviceManager->getConfig(); }

float doubleSetting(const char* key) { return static_cast<float>(config().doubles[key]); }

Scene3D& scene() { return *GLManager::getScene3D(); }

bool isKeyHeld(int code) { return GLManager::getKeyboardManager()->keyPressed[code]; }

// Each letter is tested in both cases, so a control works with either case.
bool isLetterHeld(char lower) { return isKeyHeld(lower) || isKeyHeld(lower - 'a' + 'A'); }

Int2 windowCentre() {
    const Int2& size = GLManager::getWindowRealSize();
    return Int2(int(float(size.x()) * 0.5f), int(float(size.y()) * 0.5f));
}

// Takes the speed toward 0 by deceleration, to 0 when it is closer than that.
void decelerate(float& speed, float deceleration) {
    // With a deceleration of 0.02, a speed of 0.05 becomes 0.03 and 0.01 becomes 0. A speed never
    // changes sign here.
    if (speed > deceleration) {
        speed -= deceleration;
    } else if (speed < -deceleration) {
        speed += deceleration;
    } else {
        speed = 0.f;
    }
}

// The four corners of the box's horizontal section, offset by height.
void boxCorners(float width, float height, float depth, Float3 corners[4]) {
    corners[0] = Float3(-width, height, -depth);
    corners[1] = Float3(width, height, -depth);
    corners[2] = Float3(-width, height, depth);
    corners[3] = Float3(width, height, depth);
}

} // namespace

Player::Player(SoundManager* soundManager)
    : onGround(false), cameraDistance(INITIAL_CAMERA_DISTANCE), model(NULL), speedForward(0.f), speedVertical(0.f),
      speedSide(0.f), mvtType(MVT_TYPE_WALK), soundManager(soundManager), soundWalk(NULL), soundJump(NULL),
      reverseMouseY(false), collisionHeight(0.f), collisionWidth(0.f), collisionDepth(0.f), worldLimit(FLT_MAX) {
    // Loads the sounds, the model and the box size, and fails the FATAL_CHECK if any is missing;
    // later code uses model and the sounds without testing them.
    updateFromConfig();
    // Starts the pointer at the window centre, which look measures every motion from.
    GLManager::setMousePosition(windowCentre());
}

Player::~Player() { delete model; }

// ---- Settings ----

void Player::updateFromConfig() {
    const std::string& walkName = config().strings["player_sound_walk"];
    // This runs every frame, so a sound or the model is fetched again only when its setting has
    // changed.
    if (walkName != soundWalkName) {
        soundWalkName = walkName;
        soundWalk = soundManager->getSound(walkName.c_str());
    }
    const std::string& jumpName = config().strings["player_sound_jump"];
    if (jumpName != soundJumpName) {
        soundJumpName = jumpName;
        soundJump = soundManager->getSound(jumpName.c_str());
    }
    const std::string& directory = config().strings["player_model_directory"];
    if (directory != modelDirectory) {
        reloadModel(directory);
    }
    collisionHeight = doubleSetting("player_collision_size_height");
    collisionWidth = doubleSetting("player_collision_size_width");
    collisionDepth = doubleSetting("player_collision_size_depth");
    FATAL_CHECK(model != NULL && soundWalk != NULL && soundJump != NULL);
}

void Player::reloadModel(const std::string& directory) {
    // Copied before the delete, because getPosition returns a reference into the old model; the
    // new model keeps the same place.
    const Float3 kept = getPosition();
    delete model;
    model = NULL;
    modelDirectory = directory;
    std::vector<std::string> files;
    // The frames are player_frame1.obj to player_frame5.obj in the directory.
    for (int i = 1; i <= FRAME_COUNT; i++) {
        files.push_back(directory + "/player_frame" + std::to_string(i) + ".obj");
    }
    model = new Animated3DModel(files, MODEL_SCALE);
    model->position = kept;
}

Player::Tuning Player::readTuning() const {
    Tuning tuning = {doubleSetting("player_speed_max"), doubleSetting("player_speed_capacity"),
                     doubleSetting("player_speed_deceleration")};
    // With a max of 0.02, a capacity of 0.001 and a deceleration of 0.0004, a car gets 0.04, 0.002
    // and 0.0002, so it coasts longer. Flying doubles the first two and keeps the deceleration.
    switch (mvtType) {
    case MVT_TYPE_WALK:
        break;
    case MVT_TYPE_CAR:
        tuning.max *= 2.f;
        tuning.capacity *= 2.f;
        tuning.deceleration *= 0.5f;
        break;
    case MVT_TYPE_FLY:
        tuning.max *= 2.f;
        tuning.capacity *= 2.f;
        break;
    // MVT_TYPE_NONE never gets here, because manageWithPeriod returns before calling this.
    default:
        FATAL_CHECK(mvtType == MVT_TYPE_WALK);
    }
    return tuning;
}

Player::Controls Player::pollControls() {
    Controls controls;
    // Space or the right mouse button.
    controls.up = isKeyHeld(' ') || GLManager::getMouseButton(GLManager::MOUSE_RIGHT_BUTTON);
    controls.down = isLetterHeld('c');
    controls.turnLeft = isKeyHeld(KeyboardManager::KEYASCII_LEFT);
    controls.turnRight = isKeyHeld(KeyboardManager::KEYASCII_RIGHT);
    controls.forward = isKeyHeld(KeyboardManager::KEYASCII_UP) || isLetterHeld('e');
    controls.backward = isKeyHeld(KeyboardManager::KEYASCII_DOWN) || isLetterHeld('d');
    controls.sideLeft = isLetterHeld('s');
    controls.sideRight = isLetterHeld('f');
    return controls;
}

// ---- Movement ----

void Player::manage(const Object3D& world) { manageWithPeriod(world, deviceManager->getLastFramePeriod()); }

void Player::manageWithPeriod(const Object3D& world, int64_t framePeriod) {
    updateFromConfig();
    // With no movement type, the model rests on its first walking frame and nothing moves or
    // falls.
    if (mvtType == MVT_TYPE_NONE) {
        model->setAnimationMinAndMaxIds(WALK_FIRST_FRAME, WALK_LAST_FRAME);
        stopAnimation();
        return;
    }
    const Tuning tuning = readTuning();
    const Controls controls = pollControls();

    // A frame of 16667 microseconds gives 166.67 sub-steps. Any longer frame over 100000 is cut to
    // 1000 sub-steps, so a stall moves the player no further than a tenth of a second would.
    float period = static_cast<float>(framePeriod);
    float steps = period / SUB_STEP_MICROSECONDS;
    if (period > MAX_STEPPED_PERIOD) {
        period = MAX_STEPPED_PERIOD;
        steps = MAX_STEPPED_PERIOD / SUB_STEP_MICROSECONDS;
    }
    // Turning uses the clamped period: 16667 microseconds turn about 3 degrees. Left wins when
    // both keys are held.
    if (controls.turnLeft) {
        scene().camera.rotateY(period * TURN_DEGREES_PER_MICROSECOND);
    } else if (controls.turnRight) {
        scene().camera.rotateY(period * -TURN_DEGREES_PER_MICROSECOND);
    }
    // A jump starts only from the ground and only when walking. onGround is set by the fall tests,
    // so it stays false until the first landing.
    if (mvtType == MVT_TYPE_WALK && controls.up && onGround) {
        speedVertical = JUMP_SPEED;
        onGround = false;
        soundJump->play(false);
    }
    // Flying has no gravity; its height changes only in stepHorizontal.
    if (mvtType != MVT_TYPE_FLY) {
        stepVertical(world, steps);
    }
    // The horizontal step starts from wherever the fall left the player. animate reads the speeds
    // before moveAlongPath can zero them on a hit.
    const Float3 next = stepHorizontal(controls, tuning, steps);
    animate(tuning);
    moveAlongPath(world, next);
    // Done last, so the limit holds whatever the collisions did.
    stopAtWorldLimit();
}

// The longest stretch of a frame's path tested as one: half a cube, so that
// no floor or wall one cube thick is stepped over.
float Player::pathStep() {
    return CubeZone::getSizeOneCube() * 0.5f;
}

// Gravity, sub-step by sub-step; the fall is tested whenever it has gone a
// path step since the last free point, and once more at its end.
void Player::stepVertical(const Object3D& world, float steps) {
    const float pathLength = pathStep();
    Float3 next = model->position;
    // A fractional count runs one extra sub-step: 166.67 runs 167.
    for (int i = 0; i < steps; i++) {
        speedVertical -= GRAVITY;
        next.y() += speedVertical;
        // model->position moves at each free test, so the distance is measured from the last free
        // point. A blocked test ends the fall at once, and the final test is not reached.
        if (i + 1 < steps && std::fabs(next.y() - model->position.y()) >= pathLength && !fallTo(world, next)) {
            return;
        }
    }
    fallTo(world, next);
}

// True when the player fell freely to next; else it stays where it was.
bool Player::fallTo(const Object3D& world, const Float3& next) {
    bool hitHead = false;
    bool hitFeet = false;
    Float3 out;
    collideTest(model->position, next, hitHead, hitFeet, world, out);
    // Feet are checked first, so landing wins when both ends hit; the player stays where it was
    // with no vertical speed.
    if (hitFeet) {
        speedVertical = 0.f;
        onGround = true;
    } else if (hitHead) {
        // Puts the top of the box at the contact point, so the player hangs just under the
        // ceiling.
        model->position = out - Float3(0.f, collisionHeight, 0.f);
        speedVertical = 0.f;
        onGround = false;
    } else {
        model->position = next;
        return true;
    }
    return false;
}

// The frame's move, tested in stretches of at most a path step; the first
// stretch that does not end freely ends the move.
void Player::moveAlongPath(const Object3D& world, const Float3& next) {
    const Float3 start = model->position;
    const Float3 move = next - start;
    const float length = std::sqrt(move.x() * move.x() + move.y() * move.y() + move.z() * move.z());
    // A move of 2.5 path steps makes 3 stretches, ending at one third, two thirds and next. A
    // short or zero move is a single stretch straight to next. The count is capped at
    // MAX_PATH_STRETCHES.
    const float stretches = std::ceil(length / pathStep());
    const int count = stretches > 1.f ? int(std::min(stretches, float(MAX_PATH_STRETCHES))) : 1;
    for (int i = 1; i <= count; i++) {
        // The last target is next itself, not a fraction of the move, so rounding cannot leave the
        // player short of it.
        const Float3 target = i == count ? next : start + move * (float(i) / float(count));
        bool hitHead = false;
        bool hitFeet = false;
        Float3 out;
        collideTest(model->position, target, hitHead, hitFeet, world, out);
        // A flying move ignores hitFeet.
        const bool free = mvtType == MVT_TYPE_FLY ? finishFlyMove(world, target, hitHead)
                                                  : finishMove(world, target, hitHead, hitFeet);
        if (!free) {
            return;
        }
    }
}

Float3 Player::stepHorizontal(const Controls& controls, const Tuning& tuning, float steps) {
    // Heading: with a yaw of 0, forward is -z and the positive side +x.
    const double forwardAngle = (180.f - (scene().camera.getAngleY() + 90.f)) * MathManager::PI / 180.f;
    const double sideAngle = forwardAngle + MathManager::PI * 0.5f;
    const double forwardX = std::cos(forwardAngle);
    const double forwardZ = std::sin(forwardAngle);
    const double sideX = std::cos(sideAngle);
    const double sideZ = std::sin(sideAngle);
    Float3 next = model->position;
    int i = 0;
    // A do-while, so at least one sub-step runs even for a zero period, and a count of 166.67 runs
    // 167, as in stepVertical.
    do {
        // Cars cannot strafe; their side speed only decays.
        if (mvtType != MVT_TYPE_CAR) {
            if (controls.sideRight && speedSide < tuning.max) {
                speedSide += tuning.capacity;
            }
            if (controls.sideLeft && speedSide > -tuning.max) {
                speedSide -= tuning.capacity;
            }
        }
        if (controls.forward && speedForward < tuning.max) {
            speedForward += tuning.capacity;
        }
        // Flying gives no backward speed.
        if (controls.backward && mvtType != MVT_TYPE_FLY && speedForward > -tuning.max) {
            speedForward -= tuning.capacity;
        }
        if (mvtType == MVT_TYPE_FLY) {
            if (controls.up) {
                // Climbing moves the point directly by FLY_CLIMB_STEP in each sub-step rather than
                // through a speed, and it clears any vertical speed.
                next.y() += FLY_CLIMB_STEP;
                speedVertical = 0.f;
            }
            if (controls.down) {
                next.y() -= FLY_CLIMB_STEP;
                speedVertical = 0.f;
            }
        }
        // Deceleration comes after the push, so a held key adds capacity minus deceleration in
        // each sub-step. With no key held, the speed decays to 0.
        decelerate(speedSide, tuning.deceleration);
        decelerate(speedForward, tuning.deceleration);
        i++;
        next.x() = static_cast<float>(next.x() - forwardX * speedForward - sideX * speedSide);
        next.z() = static_cast<float>(next.z() - forwardZ * speedForward - sideZ * speedSide);
    } while (steps > i);
    return next;
}

void Player::animate(const Tuning& tuning) {
    if (mvtType == MVT_TYPE_FLY) {
        model->setAnimationMinAndMaxIds(FLY_FIRST_FRAME, FLY_LAST_FRAME);
        model->running = true;
        return;
    }
    model->setAnimationMinAndMaxIds(WALK_FIRST_FRAME, WALK_LAST_FRAME);
    // A car, or a walker in the air, shows the still frame. Flying loops its two frames whatever
    // the speed.
    if (mvtType == MVT_TYPE_CAR || !onGround) {
        stopAnimation();
        return;
    }
    // The speed is a magnitude and never negative, so v is negative only when the animation
    // setting is, and the model then plays backward.
    const float speed = std::sqrt(speedForward * speedForward + speedSide * speedSide);
    const float v = doubleSetting("player_animation_speed") * speed;
    const bool fast = v > tuning.max * 0.5f || v < tuning.max * -0.5f;
    // The walk sound starts only when v is over half the max, the model was already running from
    // an earlier frame, and the sound is not playing, so it never overlaps itself.
    if (fast && model->running && !soundWalk->isPlaying()) {
        soundWalk->play(false);
    }
    if (v > ANIMATION_STILL_SPEED) {
        model->running = true;
        model->forward = true;
        // A faster move gives a shorter period: a v of 0.25 gives 200.
        model->period = int(ANIMATION_PERIOD_FACTOR / v);
    } else if (v < -ANIMATION_STILL_SPEED) {
        model->running = true;
        model->forward = false;
        model->period = int(ANIMATION_PERIOD_FACTOR / -v);
    } else {
        stopAnimation();
    }
}

// True when the player moved freely to next.
bool Player::finishMove(const Object3D& world, const Float3& next, bool hitHead, bool hitFeet) {
    Float3 out;
    // hitHead and hitFeet come from collideTest on this stretch. Either one leaves the player
    // where it was and ends the path; only a feet hit also clears the horizontal speeds.
    if (hitHead) {
        stopAnimation();
    } else if (hitFeet) {
        stopAnimation();
        speedForward = 0.f;
        speedSide = 0.f;
    } else if (world.isThere3DIntersection(model->position, next, out)) {
        stopAnimation();
        speedForward = 0.f;
        speedSide = 0.f;
        speedVertical = std::min(speedVertical, 0.f);
        model->position = next;
    } else {
        model->position = next;
        return true;
    }
    return false;
}

// True when the player flew freely to next.
bool Player::finishFlyMove(const Object3D& world, const Float3& next, bool hitHead) {
    const Float3& position = model->position;
    Float3 out;
    // Flying tests only the centre segment for a free move. The box test matters only once that
    // segment hits.
    if (!world.isThere3DIntersection(position, next, out)) {
        model->position = next;
        return true;
    }
    stopAnimation();
    if (hitHead) {
        return false;
    }
    // With only the centre blocked, the player is tried over the obstacle. Both the segment raised
    // by CAMERA_TARGET_HEIGHT plus the box height and the segment raised by CAMERA_TARGET_HEIGHT
    // alone must be clear.
    const Float3 headRoom(0.f, CAMERA_TARGET_HEIGHT + collisionHeight, 0.f);
    const Float3 stepUp(0.f, CAMERA_TARGET_HEIGHT, 0.f);
    speedForward = 0.f;
    speedSide = 0.f;
    if (world.isThere3DIntersection(position + headRoom, next + headRoom, out) ||
        world.isThere3DIntersection(position + stepUp, next + stepUp, out)) {
        return false;
    }
    speedVertical = std::min(speedVertical, 0.f);
    // The new point is next, pushed on by the stretch's move once more and raised by
    // CAMERA_TARGET_HEIGHT. This point is not tested, and the path still ends here.
    model->position = next + (next - position) + stepUp;
    return false;
}

void Player::stopAtWorldLimit() {
    Float3& position = model->position;
    // With a limit of 1000, a y of -1200 becomes -1000 and counts as standing on ground, while
    // +1200 becomes 1000 against a ceiling. The default of FLT_MAX never clamps a finite position.
    for (unsigned axis = 0; axis < 3; axis++) {
        if (std::fabs(position[axis]) <= worldLimit) {
            continue;
        }
        position[axis] = std::copysign(worldLimit, position[axis]);
        if (axis == 1) {
            onGround = position.y() < 0.f;
            speedVertical = 0.f;
        } else {
            speedForward = 0.f;
            speedSide = 0.f;
        }
    }
}

void Player::stopAnimation() {
    model->running = false;
    // Frame 0 is the first walking frame, used as the still pose.
    model->setAnimationFrame(0);
}

void Player::collideTest(const Float3& from, const Float3& to, bool& hitHead, bool& hitFeet, const Object3D& world,
                         Float3& out) const {
    const Float3 head(0.f, collisionHeight, 0.f);
    Float3 corners[4];
    boxCorners(collisionWidth, collisionHeight, collisionDepth, corners);
    hitHead = false;
    // The head segments run from the point above from to each top corner around to. The loop stops
    // at the first hit.
    for (int i = 0; i < 4 && !hitHead; i++) {
        hitHead = world.isThere3DIntersection(from + head, to + corners[i], out);
    }
    // The feet segments start at from itself and end at each bottom corner around to. They run
    // after the head segments, so they write out last.
    boxCorners(collisionWidth, 0.f, collisionDepth, corners);
    hitFeet = false;
    for (int i = 0; i < 4 && !hitFeet; i++) {
        hitFeet = world.isThere3DIntersection(from, to + corners[i], out);
    }
}

// ---- Movement type, position, camera ----

void Player::setMovementType(MvtType type) {
    mvtType = type;
    // Switching type drops all speed, so no speed carries over between types.
    speedForward = 0.f;
    speedVertical = 0.f;
    speedSide = 0.f;
}

void Player::setPosition(const Float3& position) { model->position = position; }

const Float3& Player::getPosition() const { return model != NULL ? model->position : ORIGIN; }

void Player::setReverseMouseYCamera(bool on) {
    reverseMouseY = on;
    std::cout << "isReverseMouseYCamera: " << (on ? 1 : 0) << std::endl;
}

void Player::injectMouseEvent(const MouseEvent& event) {
    if (event.type == MouseEvent::PRESSED && event.button == GLManager::MOUSE_WHEEL_UP) {
        zoomIn();
    } else if (event.type == MouseEvent::PRESSED && event.button == GLManager::MOUSE_WHEEL_DOWN) {
        zoomOut();
    } else if (event.type == MouseEvent::MOTION_WITH_BUTTON || event.type == MouseEvent::MOTION_WITHOUT_BUTTON) {
        look(event);
    }
}

void Player::zoomIn() {
    // From 30, the wheel gives 21.4, 15.3 and so on. Once under 1 the distance snaps to 0, and at
    // 0 zooming in does nothing more.
    if (cameraDistance > 0.f) {
        cameraDistance /= WHEEL_FACTOR;
        if (cameraDistance < 1.f) {
            cameraDistance = 0.f;
        }
    }
}

void Player::zoomOut() {
    const float maxDistance = doubleSetting("max_distance_camera");
    if (maxDistance > cameraDistance) {
        // From 0, zooming out restarts at 1 and then multiplies, giving 1.4. The result is capped
        // at max_distance_camera.
        if (cameraDistance == 0.f) {
            cameraDistance = 1.f;
        }
        cameraDistance *= WHEEL_FACTOR;
        if (cameraDistance > maxDistance) {
            cameraDistance = maxDistance;
        }
    }
}

void Player::look(const MouseEvent& event) {
    // The pointer is re-centred at the end of each call, so an event's offset from the centre is
    // the motion since the last one.
    const Int2 centre = windowCentre();
    const float dx = float(event.x - centre.x());
    const float dy = float(event.y - centre.y());
    Camera& camera = scene().camera;
    // A positive dy pitches the camera down unless reverseMouseY is set.
    camera.rotateX(dy * (reverseMouseY ? 1.f : -1.f) * doubleSetting("mouse_vertical_speed"));
    camera.rotateY(-dx * doubleSetting("mouse_horizontal_speed"));
    // Pitch is kept within -90 to 90 degrees, so the view never turns over.
    if (camera.getAngleX() > 90.f) {
        camera.setAngleX(90.f);
    } else if (camera.getAngleX() < -90.f) {
        camera.setAngleX(-90.f);
    }
    GLManager::setMousePosition(centre);
}

// The world is unused. The camera looks at a point CAMERA_TARGET_HEIGHT above the player's feet
// from cameraDistance away.
void Player::updateCamera(const Object3D&) {
    scene().updateCameraLookAtMode(getPosition() + Float3(0.f, CAMERA_TARGET_HEIGHT, 0.f), cameraDistance);
}

void Player::draw() const {
    // At a distance of 1 or less, which zooming in reaches as 0, the model is not drawn.
    if (cameraDistance <= 1.f) {
        return;
    }
    Scene3D& s = scene();
    s.setWireframeMode(false);
    s.pushPosition();
    s.setPosition(model->position);
    // The model turns with the camera's yaw, offset by 180 degrees.
    s.rotatePosition(0.f, s.camera.getAngleY() + 180.f, 0.f);
    model->drawNoPos();
    s.popPosition();
}

// ---- Saved game ----

SavedPlayerRecord Player::getSavedRecord() const {
    const Camera& camera = scene().camera;
    SavedPlayerRecord record;
    record.position = getPosition();
    record.yaw = camera.getAngleY();
    record.pitch = camera.getAngleX();
    record.movementType = int32_t(mvtType);
    return record;
}

void Player::loadGameSave(const SavedPlayerRecord& record) {
    setPosition(record.position);
    Camera& camera = scene().camera;
    camera.setAngleY(record.yaw);
    camera.setAngleX(record.pitch);
    // The type is cast here without a check; SavedGame's recordProblem refuses values outside WALK
    // to NONE before this is called.
    mvtType = MvtType(record.movementType); // the speeds are kept
}
