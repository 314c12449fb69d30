#ifndef VELLUX_CAMERA_H
#define VELLUX_CAMERA_H

#include "BasicVector.h"

// The viewpoint of the 3D scene: a position and an orientation made of two
// accumulated angles in degrees, pitch about the camera's own X axis and yaw
// about the world Y axis. The orientation is kept as a unit quaternion, equal
// to Ry(angleY) Rx(angleX) whatever the order of the turns, and as the
// column-major view rotation matrix that inverts it.
class Camera {
public:
    Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const Float3& getPosition() const { return position; }
    void setPosition(float x, float y, float z) { position = Float3(x, y, z); }
    void setPosition(const Float3& newPosition) { position = newPosition; }
    void move(const Float3& offset) { position += offset; }

    float getAngleX() const { return angleX; }
    float getAngleY() const { return angleY; }
    Float3 getRotation() const { return Float3(angleX, angleY, 0.f); }

    void rotateX(float degrees);
    void rotateY(float degrees);
    void setAngleX(float degrees);
    void setAngleY(float degrees);
    void setRotation(const Float3& rot);

    // The view rotation, column-major, built from the quaternion; nothing when out is null.
    void getMatrix(float* out) const;

    // World point into the camera's axes, where the camera looks along -z.
    Float3 convertPositionInCameraCoordinates(const Float3& point) const;

    void updateRotationMatrix();

private:
    struct Quaternion {
        float x, y, z, w;
    };

    static Quaternion turnAbout(float degrees, float axisX, float axisY, float axisZ);
    static Quaternion product(const Quaternion& a, const Quaternion& b);
    static Quaternion normalized(const Quaternion& q);

    Float3 position;
    Quaternion orientation;
    float angleX;
    float angleY;
    float matrix[16];
};

// The space the current GL projection and model view show, as six planes
// a x + b y + c z + d >= 0 in the model view's coordinates, and the point
// the view is seen from in those coordinates.
class ViewVolume {
public:
    static ViewVolume ofCurrentMatrices();

    // Whether the axis-aligned box from low to high reaches into the volume.
    bool touchesBox(const Float3& low, const Float3& high) const;
    const Float3& getViewpoint() const { return viewpoint; }

private:
    float planes[6][4] = {};
    Float3 viewpoint;
};

#endif
