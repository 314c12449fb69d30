#ifndef VELLUX_SCENE3D_H
#define VELLUX_SCENE3D_H

class GLUquadric;

// The one 3D scene: camera, projection, view matrix, lights and fog switch,
// and the immediate-mode drawing primitives.
class Scene3D {
public:
    Scene3D();
    ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    float aspectRatio;
    float zFar;

private:
    float fieldOfView;
    GLUquadric* quadric;
};

#endif
