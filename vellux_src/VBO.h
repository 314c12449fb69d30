#ifndef VELLUX_VBO_H
#define VELLUX_VBO_H

#include <cfloat>
#include <map>
#include <utility>
#include <vector>

#include "BasicVector.h"

// A run of a buffer's primitives that all lie flat and face one way, along
// normal (a unit vector): from a viewpoint behind the plane of every one of
// them (the smallest dot product of the normal with a vertex, nearestPlane)
// they all show their back. A run whose normal is zero holds primitives that
// face several ways, or none: it is always drawn.
struct FacingRun {
    int first;
    int count;
    Float3 normal;
    float nearestPlane;

    bool facesViewpoint(const Float3& viewpoint) const;
};

// One pair of GL buffers, positions (3 per vertex) and texture coordinates
// (2 per vertex), drawn with one texture as quads or triangles. Each buffer
// holds its values as shorts when all of them are whole numbers that fit,
// else as half floats when all of them have an exact half float, else as
// floats: the GL reads back exactly the floats given, in less memory.
// Without the buffer extension every operation does nothing.
class VBO {
public:
    static const int MAX_FACING_RUNS = 27;

    VBO(int count, const Float3* vertices, const Float2* texCoords, int textureId, bool quads);
    ~VBO();
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    void draw() const;
    // Draws with the arrays already enabled (beginDrawing). With a
    // viewpoint and facing runs, only the runs that face it (back faces
    // being culled, only they could show).
    void drawWithArraysEnabled(const Float3* viewpoint = nullptr) const;
    // The vertices come in runs of one facing each, in order (at most MAX_FACING_RUNS).
    void setFacingRuns(const std::vector<FacingRun>& runs);
    const std::vector<FacingRun>& getFacingRuns() const { return facingRuns; }
    // Enable and disable the vertex and texture-coordinate arrays around a
    // run of drawWithArraysEnabled.
    static void beginDrawing();
    static void endDrawing();

    int getCount() const { return count; }
    int getTextureId() const { return textureId; }
    bool isQuads() const { return quads; }
    // The GL buffers and the GL type of their values: GL_SHORT, GL_HALF_FLOAT or GL_FLOAT.
    unsigned getVertexBufferId() const { return vertexBufferId; }
    unsigned getTexCoordBufferId() const { return texCoordBufferId; }
    unsigned getVertexType() const { return vertexType; }
    unsigned getTexCoordType() const { return texCoordType; }

    // Looks for the buffer extension once the window exists and fetches its entry points.
    static void checkAndInit();

private:
    int rangesFacing(const Float3& viewpoint, int* firsts, int* counts) const;

    std::vector<FacingRun> facingRuns;
    unsigned vertexBufferId = 0;
    unsigned texCoordBufferId = 0;
    unsigned vertexType = 0;
    unsigned texCoordType = 0;
    int count = 0;
    int textureId = 0;
    bool quads = false;
};

// What VBO::draw submitted since the counts were last zeroed (benchmarks read them).
struct VBODrawCounts {
    // GL draw calls, and the vertex ranges they drew (a multi-draw call draws several).
    long drawCalls = 0;
    long ranges = 0;
    long quads = 0;
    long triangles = 0;
};
extern VBODrawCounts vboDrawCounts;

// Whether the GL has vertex buffer objects, and half float vertex arrays;
// set by VBO::checkAndInit.
extern bool isExtensionSupport;
extern bool isHalfFloatVertexSupport;

// Texture id -> number of finalized EnhancedVBO tables, over all live
// EnhancedVBO objects, that use the texture.
extern std::map<int, int> textureUseCounts;

// The textured quads and triangles of one region, grouped by texture id and
// turned into at most two VBO per texture by finalize. The buffers of tables
// not drawn last hold their primitives sorted into runs of one facing
// (primitives of one facing keep their order); the others keep the order of
// their primitives. Filling touches no GL,
// so tables can be filled on any thread; finalize, draw and deletion need the
// GL context.
class EnhancedVBO {
public:
    struct EnhancedVBOTable {
        std::vector<Float3> verticesQuadVect;
        std::vector<Float2> texCoordQuadVect;
        std::vector<Float3> verticesTriVect;
        std::vector<Float2> texCoordTriVect;
        bool displayedAtLast = false;
    };

    EnhancedVBO() = default;
    ~EnhancedVBO();
    EnhancedVBO(const EnhancedVBO&) = delete;
    EnhancedVBO& operator=(const EnhancedVBO&) = delete;

    void addQuad(const Float3* vertices, const Float2* texCoords, int textureId);
    void addTriangle(const Float3* vertices, const Float2* texCoords, int textureId);
    void addQuadsAndTriangles(const std::vector<Float3>& quadVertices, const std::vector<Float2>& quadTexCoords,
                              const std::vector<Float3>& triangleVertices,
                              const std::vector<Float2>& triangleTexCoords, int textureId);
    void setTextureDisplayedAtLast(int textureId);

    // Makes the buffers, the plain tables in ascending texture id, then the
    // tables drawn last, and frees the tables' copy of the geometry; returns
    // (number of VBO, number of vertices). Only the first call does anything.
    // With inFacingRuns false, every buffer keeps the order of its primitives
    // (no facing runs): sorting them costs time where a buffer is built often.
    std::pair<int, int> finalize(bool inFacingRuns = true);
    // Every buffer in drawing order. The tables drawn last are a shade over
    // the faces drawn before them: each pixel takes it at most once, however
    // many of their primitives cover it (the stencil buffer, cleared with the
    // depth buffer every frame, keeps the pixels shaded).
    void draw() const;
    // The same buffers in two passes: the buffers of opaque textures that are
    // not drawn last, appended to a list (a frame draws those of all its
    // regions a texture at a time), then the others, drawn in drawing order
    // with the arrays enabled (VBO::beginDrawing), the drawn-last shade once
    // per pixel; with a viewpoint, only the runs that face it.
    void appendOpaqueBuffers(std::vector<const VBO*>& buffers) const;
    void drawTranslucent(const Float3* viewpoint = nullptr) const;

    // The buffers in drawing order.
    const std::vector<VBO*>& getVBOs() const { return vbos; }
    // The box of every vertex put into buffers; low above high when there is none.
    const Float3& getLow() const { return low; }
    const Float3& getHigh() const { return high; }

private:
    void drawDrawnLast(const Float3* viewpoint) const;
    void addToVBO_(int textureId, const EnhancedVBOTable& table, bool inFacingRuns);
    void releaseGeometry_();
    bool isOpaqueBuffer(size_t index) const;
    void addBuffer_(const std::vector<Float3>& vertices, const std::vector<Float2>& texCoords, int textureId,
                    bool quads, bool inFacingRuns);
    void growBox(const std::vector<Float3>& vertices);

    std::map<int, EnhancedVBOTable> tables;
    std::vector<VBO*> vbos;
    // The buffers of the tables not drawn last come first in vbos.
    size_t plainBufferCount = 0;
    int vertexCount = 0;
    Float3 low = Float3(FLT_MAX, FLT_MAX, FLT_MAX);
    Float3 high = Float3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool finalized = false;
};

#endif
