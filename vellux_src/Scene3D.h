#ifndef VELLUX_SCENE3D_H
#define VELLUX_SCENE3D_H

#include <cstdint>
#include <vector>

#include "BasicVector.h"
#include "Camera.h"

class AdvancedBox;
class GLUquadric;

// RGBA floats of the scene's material and lights.
extern const float openglColorWhite[4];
extern const float openglColorDiffuse[4];
extern const float openglColorSpecular[4];
extern const float openglColorAmbient[4];

// Edge in pixels of the square render-to-texture viewport.
extern int sizeRenderToTexture;

// The one 3D scene: the camera in use, the projection and the view matrix
// built from it once per frame, eight positional lights, the fog switch, and
// the immediate-mode drawing primitives. Everything that touches GL runs on
// the main thread with the context current.
class Scene3D {
public:
    static const int LIGHT_COUNT = 8;
    static const int CUBE_VERTEX_COUNT = 24;
    static constexpr float Z_NEAR = 0.1f;

    Scene3D();
    ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    // Modes and matrices.
    void set3DMode();
    void setLighting(bool on);
    bool isLighting() const { return lighting; }
    void setFOV(float degrees) { fieldOfView = degrees; }
    float getFOV() const { return fieldOfView; }
    float getHorizontalFOV() const;
    void updateCamera();
    void updateCameraLookAtMode(const Float3& target, float distance);
    const float* getViewMatrix() const { return viewMatrix; }
    void setPosition(const Float3& position);
    void pushPosition();
    void popPosition();
    void movePosition(const Float3& offset);
    void scalePosition(float x, float y, float z);
    void rotatePosition(float x, float y, float z);
    int getTriangleCount() const { return triangleCount; }

    // Camera helpers.
    void setSlowlyCameraAngle(Float3 target);
    void injectMouseMotionForCameraAngle(const Int2& pointer, bool turn);
    Int2 get2DPosFrom3D(const Float3& point) const;

    // Lights.
    void configureLight(int index, bool on, const Float3& position, float range);
    void updateLight();

    // Fog.
    void setFogEnable(float distance, const BasicVector<4u, unsigned char>& colour, bool unused);
    void setFogDisable();
    bool isFogEnabled() const;
    void adjustFog(float a, float b);
    float getFogMaxDistance() const { return fogMaxDistance; }

    // Modes of the primitives.
    void setWireframeMode(bool on);
    void setRenderOppositeFace(bool on);

    // Boxes centred on the current position, faces in the order +y, -y, +z,
    // -z, -x, +x; texture k on face k; NULL textures draw a wireframe.
    void drawCube(const Float3& size, const unsigned* textures, const Float3& repeat, bool mirrored);
    void drawCube2(const Float3& size, const unsigned* textures, const Float3& repeat, bool mirrored,
                   bool alphaTest);
    bool drawCubeFace(const Float3& size, unsigned texture, const Float3& repeat, int face,
                      const Float3& position, bool unused);
    // Pure and re-entrant: the region worker thread calls it.
    static void getVerticesAndTexCoordCube(Float3* vertices, Float2* texCoords, const Float3& t1,
                                           const Float3& t2, const Float3& t3, const Float3& t4,
                                           const Float3& halfSize, bool randomOffsets);

    // Planes, quads, triangles and segments.
    void drawPlane(const Float2& size, unsigned texture, const Float2& repeat, const Float3& rotation,
                   bool facingDown);
    void drawQuad(const Float2& unused, const Float3* corners, unsigned texture, const Float2& repeat);
    void drawTriangles(const std::vector<Float3>& vertices, int texture, float scale);
    void startDrawingTriangles(int texture);
    void drawTriangles_requireStartDrawing(const std::vector<Float3>& vertices, float scale);
    void stopDrawingTriangles();
    void draw3DSegment(const Float3& a, const Float3& b);

    // Shapes in the 2D layer's integer coordinates, for sprites in the world.
    void drawFaceWithIntPos(unsigned texture, const AdvancedBox& box, bool flipX, bool flipY);
    void drawCube5FacesWithIntPos(unsigned frontTexture, unsigned topTexture, unsigned bottomTexture,
                                  const AdvancedBox& box, int depth);
    void drawCylinderWithIntPos(unsigned texture, const Int2& position, float angle, float radius,
                                float length, int slices, int stacks);
    void drawCylinder(unsigned texture, float radius, float height, int slices, int stacks);

    // Textures, display lists and render to texture.
    unsigned generateNewTexture();
    unsigned createAndBeginDrawList();
    void endDrawList();
    void callDrawList(unsigned id);
    void removeDrawList(unsigned id);
    void startRenderToTexture(int size);
    void stopRenderToTexture(unsigned texture);

    // The matrices of a perspective and of a camera's view, column-major, as
    // GL builds them; used to project points without touching the GL state.
    static void buildPerspectiveMatrix(float fovY, float aspect, float zNear, float zFar, float out[16]);
    static void buildViewMatrix(const Camera& camera, float out[16]);
    // Window position of a world point seen by the camera through that
    // perspective, y from the top of a 2D layer virtualHeight high;
    // (-10000, -10000) for a point more than 90 degrees from the heading.
    static Int2 projectToWindow(const Camera& camera, float fovY, float aspect, float zFar,
                                const Int2& windowSize, int virtualHeight, const Float3& point);
    // One step of the editor's smooth turn toward target after a frame of
    // that many microseconds.
    static Float3 getSmoothedAngle(const Float3& current, const Float3& target, int64_t framePeriod);

private:
    void bindTextureOrWireframe(unsigned texture, bool& wireframe);
    void emitCube(const Float3& size, const unsigned* textures, const Float3& repeat, bool mirrored,
                  const float (*texCoordTable)[4][2]);
    void emitTriangles(const std::vector<Float3>& vertices, float scale);
    bool isFaceInView(const Float3* corners) const;
    float getVirtualRatio() const;

    float fieldOfView;
    GLUquadric* quadric;
    bool lighting;
    Int2 lastMousePosition;

public:
    float aspectRatio;

private:
    float viewMatrix[16];
    float lightPositions[LIGHT_COUNT][4];
    bool lightOn[LIGHT_COUNT];
    float lightRanges[LIGHT_COUNT];

public:
    float zFar;
    Camera camera;

private:
    float fogMaxDistance;
    int triangleCount;
};

#endif
