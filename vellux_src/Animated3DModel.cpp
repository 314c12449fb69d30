/*
 * Loads one ObjModel per file as animation frames and owns them; drawing advances the current
 * frame when its period has passed, wrapping between minId and maxId, and hit tests use only the
 * current frame.
 */
#include "Animated3DModel.h"

#include "Errors.h"
#include "ObjModel.h"
#include "Utils.h"

Animated3DModel::Animated3DModel(const std::vector<std::string>& fileNames, float scale) {
    FATAL_CHECK(fileNames.size() >= 1, "an animated model needs at least one frame");
    for (const std::string& fileName : fileNames) {
        // Frames are heap ObjModels freed by the destructor; copying is deleted, so no two models
        // free the same frames.
        frames.push_back(new ObjModel(fileName, scale, 0.f, 1000));
    }
    maxId = static_cast<int>(frames.size()) - 1;
}

Animated3DModel::~Animated3DModel() {
    for (ObjModel* frame : frames) {
        delete frame;
    }
}

bool Animated3DModel::isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const {
    return frames[currentId]->isThere3DIntersection(p1, p2, hit);
}

void Animated3DModel::drawNoPos() const {
    const int now = Utils::getTime();
    if (now > nextFrameTime && running) {
        nextFrameTime = Utils::getTime() + period;
        if (forward) {
            // With minId 0, maxId 3 and forward false, frames run 0, 3, 2, 1, 0: stepping past
            // either end wraps to the other.
            currentId = currentId + 1 > maxId ? minId : currentId + 1;
        } else {
            currentId = currentId - 1 < minId ? maxId : currentId - 1;
        }
    }
    frames[currentId]->drawNoPos();
}

void Animated3DModel::setAnimationFrame(unsigned int idFrame) {
    const unsigned int maxId = static_cast<unsigned int>(this->maxId);
    FATAL_CHECK(idFrame <= maxId);
    currentId = static_cast<int>(idFrame);
}

void Animated3DModel::setAnimationMinAndMaxIds(unsigned int idFrameMin, unsigned int idFrameMax) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
    // minId must be strictly below maxId, so a range spans at least two frames.
    FATAL_CHECK(idFrameMin < idFrameMax && idFrameMin >= 0);
#pragma GCC diagnostic pop
    FATAL_CHECK(idFrameMax < frames.size());
    minId = static_cast<int>(idFrameMin);
    maxId = static_cast<int>(idFrameMax);
    if (currentId < minId || currentId > maxId) {
        currentId = minId;
    }
}
