#include "Camera.h"

#include <GL/gl.h>

#include <cmath>

#include "Errors.h"
#include "MathManager.h"

Camera::Camera()
    : position(0.f, 0.f, 0.f), orientation{0.f, 0.f, 0.f, 1.f}, angleX(0.f), angleY(0.f), matrix{} {
    updateRotationMatrix();
}

// Pitch turns about the camera's own axis: the turn goes on the right.
void Camera::rotateX(float degrees) {
    orientation = normalized(product(orientation, turnAbout(degrees, 1.f, 0.f, 0.f)));
    angleX += degrees;
    updateRotationMatrix();
}

// Yaw turns about the world's vertical: the turn goes on the left.
void Camera::rotateY(float degrees) {
    orientation = normalized(product(turnAbout(degrees, 0.f, 1.f, 0.f), orientation));
    angleY += degrees;
    updateRotationMatrix();
}

// Undoing the accumulated angle and forcing it to zero keeps the rounding of
// the sum from surviving into the new angle.
void Camera::setAngleX(float degrees) {
    rotateX(-angleX);
    angleX = 0.f;
    rotateX(degrees);
}

void Camera::setAngleY(float degrees) {
    rotateY(-angleY);
    angleY = 0.f;
    rotateY(degrees);
}

// The rotation of the conjugate quaternion, that is the inverse of the
// camera's orientation.
void Camera::getMatrix(float* out) const {
    if (out == nullptr) {
        return;
    }
    const float x = -orientation.x;
    const float y = -orientation.y;
    const float z = -orientation.z;
    const float w = orientation.w;
    out[0] = 1.f - 2.f * (y * y + z * z);
    out[1] = 2.f * (x * y + w * z);
    out[2] = 2.f * (x * z - w * y);
    out[3] = 0.f;
    out[4] = 2.f * (x * y - w * z);
    out[5] = 1.f - 2.f * (x * x + z * z);
    out[6] = 2.f * (y * z + w * x);
    out[7] = 0.f;
    out[8] = 2.f * (x * z + w * y);
    out[9] = 2.f * (y * z - w * x);
    out[10] = 1.f - 2.f * (x * x + y * y);
    out[11] = 0.f;
    out[12] = 0.f;
    out[13] = 0.f;
    out[14] = 0.f;
    out[15] = 1.f;
}

Float3 Camera::convertPositionInCameraCoordinates(const Float3& point) const {
    const Float3 d = point - position;
    return Float3(matrix[0] * d.x() + matrix[4] * d.y() + matrix[8] * d.z(),
                  matrix[1] * d.x() + matrix[5] * d.y() + matrix[9] * d.z(),
                  matrix[2] * d.x() + matrix[6] * d.y() + matrix[10] * d.z());
}

// Rx(-angleX) then Ry(-angleY), composed as GL composes rotation calls onto
// the current matrix: M = Rx(-angleX) Ry(-angleY), column-major.
void Camera::updateRotationMatrix() {
    const float pitch = -angleX * MathManager::PI_OVER_180;
    const float yaw = -angleY * MathManager::PI_OVER_180;
    const float cosPitch = std::cos(pitch);
    const float sinPitch = std::sin(pitch);
    const float cosYaw = std::cos(yaw);
    const float sinYaw = std::sin(yaw);
    matrix[0] = cosYaw;
    matrix[1] = sinPitch * sinYaw;
    matrix[2] = -cosPitch * sinYaw;
    matrix[3] = 0.f;
    matrix[4] = 0.f;
    matrix[5] = cosPitch;
    matrix[6] = sinPitch;
    matrix[7] = 0.f;
    matrix[8] = sinYaw;
    matrix[9] = -sinPitch * cosYaw;
    matrix[10] = cosPitch * cosYaw;
    matrix[11] = 0.f;
    matrix[12] = 0.f;
    matrix[13] = 0.f;
    matrix[14] = 0.f;
    matrix[15] = 1.f;
}

Camera::Quaternion Camera::turnAbout(float degrees, float axisX, float axisY, float axisZ) {
    const float halfAngle = degrees * MathManager::PI_OVER_180 * 0.5f;
    const float length = MathManager::accurateSqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
    const float s = std::sin(halfAngle) / length;
    return Quaternion{axisX * s, axisY * s, axisZ * s, std::cos(halfAngle)};
}

// Hamilton product on (x, y, z, w).
Camera::Quaternion Camera::product(const Quaternion& a, const Quaternion& b) {
    return Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Many small turns would otherwise let the norm drift and the view stop
// being a pure rotation.
Camera::Quaternion Camera::normalized(const Quaternion& q) {
    const float length = MathManager::accurateSqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

void Camera::setRotation(const Float3& rot) {
    orientation = Quaternion{0.f, 0.f, 0.f, 1.f};
    angleX = 0.f;
    angleY = 0.f;
    rotateX(rot.x());
    rotateY(rot.y());
    FATAL_CHECK(rot.z() == 0.f);
}

namespace {

// The point that the model view (column-major, affine) takes to the origin.
Float3 pointSeenFrom(const float* m) {
    // The inverse of the 3 x 3 part by its cofactors, applied to -translation.
    const float c00 = m[5] * m[10] - m[9] * m[6];
    const float c01 = m[9] * m[2] - m[1] * m[10];
    const float c02 = m[1] * m[6] - m[5] * m[2];
    const float c10 = m[8] * m[6] - m[4] * m[10];
    const float c11 = m[0] * m[10] - m[8] * m[2];
    const float c12 = m[4] * m[2] - m[0] * m[6];
    const float c20 = m[4] * m[9] - m[8] * m[5];
    const float c21 = m[8] * m[1] - m[0] * m[9];
    const float c22 = m[0] * m[5] - m[4] * m[1];
    const float determinant = m[0] * c00 + m[4] * c01 + m[8] * c02;
    const float tx = -m[12] / determinant;
    const float ty = -m[13] / determinant;
    const float tz = -m[14] / determinant;
    return Float3(c00 * tx + c10 * ty + c20 * tz, c01 * tx + c11 * ty + c21 * tz, c02 * tx + c12 * ty + c22 * tz);
}

} // namespace

ViewVolume ViewVolume::ofCurrentMatrices() {
    float projection[16];
    float modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    float clip[16];
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) {
            clip[column * 4 + row] = 0.f;
            for (int k = 0; k < 4; k++) {
                clip[column * 4 + row] += projection[k * 4 + row] * modelView[column * 4 + k];
            }
        }
    }
    ViewVolume volume;
    for (int axis = 0; axis < 3; axis++) {
        for (int column = 0; column < 4; column++) {
            volume.planes[2 * axis][column] = clip[column * 4 + 3] + clip[column * 4 + axis];
            volume.planes[2 * axis + 1][column] = clip[column * 4 + 3] - clip[column * 4 + axis];
        }
    }
    volume.viewpoint = pointSeenFrom(modelView);
    return volume;
}

// Outside when the box's corner farthest along a plane's normal lies behind it.
bool ViewVolume::touchesBox(const Float3& low, const Float3& high) const {
    for (const float* plane : planes) {
        const float x = plane[0] >= 0.f ? high.x() : low.x();
        const float y = plane[1] >= 0.f ? high.y() : low.y();
        const float z = plane[2] >= 0.f ? high.z() : low.z();
        if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] < 0.f) {
            return false;
        }
    }
    return true;
}
