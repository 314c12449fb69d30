#include "Player.h"

#include "Animated3DModel.h"

namespace {
const Float3 origin(0.f, 0.f, 0.f);
}

Player::Player(SoundManager* soundManager)
    : onGround(false), cameraDistance(INITIAL_CAMERA_DISTANCE), model(NULL), speedForward(0.f), speedVertical(0.f),
      speedSide(0.f), mvtType(MVT_TYPE_WALK), soundManager(soundManager), soundWalk(NULL), soundJump(NULL),
      reverseMouseY(false), collisionHeight(0.f), collisionWidth(0.f), collisionDepth(0.f) {}

Player::~Player() { delete model; }

void Player::manage(const Object3D&) {}
void Player::manageWithPeriod(const Object3D&, int64_t) {}
void Player::updateFromConfig() {}
void Player::injectMouseEvent(const MouseEvent&) {}
void Player::updateCamera(const Object3D&) {}
void Player::draw() const {}
void Player::setMovementType(MvtType type) { mvtType = type; }
void Player::setPosition(const Float3& position) {
    if (model != NULL) {
        model->position = position;
    }
}
const Float3& Player::getPosition() const { return model != NULL ? model->position : origin; }
void Player::setReverseMouseYCamera(bool on) { reverseMouseY = on; }
void Player::collideTest(const Float3&, const Float3&, bool& hitHead, bool& hitFeet, const Object3D&,
                         Float3&) const {
    hitHead = false;
    hitFeet = false;
}
bool Player::saveGameSave(FILE*) const { return true; }
bool Player::loadGameSave(FILE*) { return true; }
