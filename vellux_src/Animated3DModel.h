#ifndef VELLUX_ANIMATED3DMODEL_H
#define VELLUX_ANIMATED3DMODEL_H

#include <string>
#include <vector>

#include "Object3D.h"

class ObjModel;

// A list of OBJ models drawn one at a time, stepping to the next frame when
// the period has passed. Stepping happens while drawing: a model that is not
// drawn does not advance. Needs the GL context to be made and deleted.
class Animated3DModel : public Object3D {
public:
    Animated3DModel(const std::vector<std::string>& fileNames, float scale);
    ~Animated3DModel() override;
    Animated3DModel(const Animated3DModel&) = delete;
    Animated3DModel& operator=(const Animated3DModel&) = delete;

    bool isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const override;
    // Steps when due, then draws the current frame.
    void drawNoPos() const override;

    void setAnimationFrame(unsigned int idFrame);
    void setAnimationMinAndMaxIds(unsigned int idFrameMin, unsigned int idFrameMax);

    int getCurrentFrame() const { return currentId; }

    std::vector<ObjModel*> frames;
    int minId = 0;
    int maxId;
    mutable int nextFrameTime = 0;
    mutable int currentId = 0;
    int period = 500;     // milliseconds per frame
    bool forward = false; // false: frames step down from the current one
    bool running = true;
};

#endif
