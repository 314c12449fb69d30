#include "CubeZoneVertices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CubeType.h"
#include "CubeZone.h"
#include "CubesTable.h"
#include "Errors.h"
#include "Image.h"
#include "Scene3D.h"
#include "Sprite.h"

namespace {

// How a face (face order) lies on the box: the axis of its normal and the
// normal's sign, its two in-plane axes, whether it takes the end ranges of
// the texture coordinates, and which of the two corner orders it winds in.
struct FaceAxes {
    int normal;
    float sign;
    int u;
    int v;
    bool endRanges;
    bool cornerOrderA;
};

const FaceAxes FACE_AXES[6] = {
    {1, 1.f, 0, 2, true, true},    // +y
    {1, -1.f, 0, 2, false, false}, // -y
    {2, 1.f, 0, 1, false, false},  // +z
    {2, -1.f, 0, 1, true, true},   // -z
    {0, -1.f, 2, 1, false, false}, // -x
    {0, 1.f, 2, 1, true, true},    // +x
};

// Shadow flags are kept in axis order; face j reads the flag of its direction.
const int AXIS_INDEX_OF_FACE[6] = {3, 2, 5, 4, 0, 1};

// Outward offset of shadow triangles, per list in axis order.
const Float3 SHADOW_TRIANGLE_OFFSETS[6] = {Float3(-0.1f, 0.f, 0.f), Float3(0.1f, 0.f, 0.f),
                                           Float3(0.f, -0.1f, 0.f), Float3(0.f, 0.1f, 0.f),
                                           Float3(0.f, 0.f, -0.1f), Float3(0.f, 0.f, 0.1f)};

const Float2 SHADOW_TRIANGLE_TEXCOORDS[3] = {Float2(0.f, 0.f), Float2(1.f, 0.f), Float2(0.f, 1.f)};

// The shadow test point of a near quad lies this far in front of the flat face.
const float SHADOW_PROBE_LIFT = 0.1f;

const int DEFAULT_BUMPMAP_EDGE = 4;
const unsigned char FLAT_RELIEF = 128;

int textureIdOf(const Sprite* sprite) {
    return sprite->images[0]->getTextureId();
}

float fractionalPart(float a) {
    return a - std::trunc(a);
}

// The type a zone is drawn with: its own, or the default type for an id
// beyond the list. A negative id is fatal.
const CubeType& cubeTypeForFill(int typeId, bool& isInList) {
    const CubeTypeManager& manager = *CubeTypeManager::getInstance();
    const std::vector<CubeType*>& cubeTypes = manager.cubeTypes;
    const size_t id = static_cast<size_t>(typeId); // a negative id wraps past the list
    isInList = typeId >= 0 && id < cubeTypes.size();
    if (typeId >= 0 && !isInList) {
        return *manager.defaultCubeType;
    }
    FATAL_CHECK(id < cubeTypes.size());
    return *cubeTypes[id];
}

// A batch comes into being with its first quad or triangle: a finalised
// buffer counts a use of every texture it has a table for, even an empty one.
void appendQuad(EnhancedVBO::EnhancedVBOTable& batch, const Float3* vertices, const Float2* texCoords) {
    batch.verticesQuadVect.insert(batch.verticesQuadVect.end(), vertices, vertices + 4);
    batch.texCoordQuadVect.insert(batch.texCoordQuadVect.end(), texCoords, texCoords + 4);
}

void appendTriangle(BatchTable& batches, int textureId, const Float3* vertices, const Float2* texCoords) {
    EnhancedVBO::EnhancedVBOTable& batch = batches[textureId];
    batch.verticesTriVect.insert(batch.verticesTriVect.end(), vertices, vertices + 3);
    batch.texCoordTriVect.insert(batch.texCoordTriVect.end(), texCoords, texCoords + 3);
}

// ---- Far fill ----

// The cells in front of a face, cube by cube: open where neither the region
// nor the neighbour beside it holds a cube there, so that the face can be
// seen. The cell in front of the first cube is found from its position, the
// others by counting cubes from it.
class FrontCells {
public:
    FrontCells(const CubesTable& table, const Float3& center, const Float3& halfSize, int face, float sizeOneCube,
               std::vector<unsigned char>& open)
        : axes(FACE_AXES[face]), cubesU(cubesAlong(halfSize[axes.u], sizeOneCube)),
          cubesV(cubesAlong(halfSize[axes.v], sizeOneCube)), open(open), openCount(0) {
        const float halfCube = sizeOneCube * 0.5f;
        Float3 probe;
        probe[axes.normal] = center[axes.normal] + axes.sign * (halfSize[axes.normal] + halfCube);
        probe[axes.u] = center[axes.u] - halfSize[axes.u] + halfCube;
        probe[axes.v] = center[axes.v] - halfSize[axes.v] + halfCube;
        markOpenCells(table, table.getPosIntInRegion(probe));
    }

    bool allClosed() const { return openCount == 0; }
    bool allOpen() const { return openCount == cubesU * cubesV; }

    // Calls emit(u0, v0, u1, v1) for rectangles of open cells (cube counts
    // from the face's low corner, ends excluded) that together cover each
    // open cell once: runs along u grown along v.
    template <class Emit>
    void forEachOpenRectangle(Emit emit) {
        for (int v = 0; v < cubesV; v++) {
            for (int u = 0; u < cubesU; u++) {
                if (isOpen(u, v)) {
                    emitRectangleFrom(u, v, emit);
                }
            }
        }
    }

    int getCubesU() const { return cubesU; }
    int getCubesV() const { return cubesV; }

private:
    static int cubesAlong(float halfSize, float sizeOneCube) {
        return static_cast<int>(std::lround(2.f * halfSize / sizeOneCube));
    }

    void markOpenCells(const CubesTable& table, const Int3& first) {
        open.assign(static_cast<size_t>(cubesU) * static_cast<size_t>(cubesV), 0);
        Int3 cell = first;
        for (int v = 0; v < cubesV; v++) {
            cell[axes.v] = first[axes.v] + v;
            for (int u = 0; u < cubesU; u++) {
                cell[axes.u] = first[axes.u] + u;
                if (!table.isThereCubeOrNeighbour(cell)) {
                    open[index(u, v)] = 1;
                    openCount++;
                }
            }
        }
    }

    size_t index(int u, int v) const { return static_cast<size_t>(u) + static_cast<size_t>(cubesU) * v; }
    bool isOpen(int u, int v) const { return open[index(u, v)] != 0; }

    template <class Emit>
    void emitRectangleFrom(int u, int v, Emit emit) {
        int uEnd = u;
        while (uEnd < cubesU && isOpen(uEnd, v)) {
            open[index(uEnd, v)] = 0;
            uEnd++;
        }
        int vEnd = v + 1;
        while (vEnd < cubesV && isRunOpen(u, uEnd, vEnd)) {
            for (int i = u; i < uEnd; i++) {
                open[index(i, vEnd)] = 0;
            }
            vEnd++;
        }
        emit(u, v, uEnd, vEnd);
    }

    bool isRunOpen(int uBegin, int uEnd, int v) const {
        for (int u = uBegin; u < uEnd; u++) {
            if (!isOpen(u, v)) {
                return false;
            }
        }
        return true;
    }

    const FaceAxes& axes;
    const int cubesU;
    const int cubesV;
    std::vector<unsigned char>& open;
    int openCount;
};

// The part of a face between fractions (s0, t0) and (s1, t1) of its extent
// along u and v. The face is a rectangle along its axes and its texture
// coordinates are affine over it, so a part's corners follow from the
// face's lowest corner and its two edges along u and v.
class FacePart {
public:
    FacePart(const FaceAxes& axes, const Float3* corners, const Float2* texCoords, const Float3& center)
        : axes(axes), corners(corners) {
        int low = 0;
        int highU = 0;
        int highV = 0;
        for (int corner = 0; corner < 4; corner++) {
            atHighU[corner] = corners[corner][axes.u] > center[axes.u];
            atHighV[corner] = corners[corner][axes.v] > center[axes.v];
            low = !atHighU[corner] && !atHighV[corner] ? corner : low;
            highU = atHighU[corner] && !atHighV[corner] ? corner : highU;
            highV = !atHighU[corner] && atHighV[corner] ? corner : highV;
        }
        lowU = corners[low][axes.u];
        lowV = corners[low][axes.v];
        extentU = corners[highU][axes.u] - lowU;
        extentV = corners[highV][axes.v] - lowV;
        lowTexCoord = texCoords[low];
        texCoordAlongU = texCoords[highU] - texCoords[low];
        texCoordAlongV = texCoords[highV] - texCoords[low];
    }

    void cut(float s0, float t0, float s1, float t1, Float3* partCorners, Float2* partTexCoords) const {
        for (int corner = 0; corner < 4; corner++) {
            const float s = atHighU[corner] ? s1 : s0;
            const float t = atHighV[corner] ? t1 : t0;
            partCorners[corner] = corners[corner];
            partCorners[corner][axes.u] = lowU + extentU * s;
            partCorners[corner][axes.v] = lowV + extentV * t;
            partTexCoords[corner] = lowTexCoord + texCoordAlongU * s + texCoordAlongV * t;
        }
    }

private:
    const FaceAxes& axes;
    const Float3* corners;
    bool atHighU[4];
    bool atHighV[4];
    float lowU;
    float lowV;
    float extentU;
    float extentV;
    Float2 lowTexCoord;
    Float2 texCoordAlongU;
    Float2 texCoordAlongV;
};

// Appends the parts of a face that lie in front of open cells: the whole
// quad when every cell is open, nothing when none is.
void appendOpenParts(EnhancedVBO::EnhancedVBOTable& batch, const FaceAxes& axes, const Float3* corners,
                     const Float2* texCoords, const Float3& center, FrontCells& cells) {
    if (cells.allOpen()) {
        appendQuad(batch, corners, texCoords);
        return;
    }
    const FacePart part(axes, corners, texCoords, center);
    const float cubesU = static_cast<float>(cells.getCubesU());
    const float cubesV = static_cast<float>(cells.getCubesV());
    cells.forEachOpenRectangle([&](int u0, int v0, int u1, int v1) {
        Float3 partCorners[4];
        Float2 partTexCoords[4];
        part.cut(float(u0) / cubesU, float(v0) / cubesV, float(u1) / cubesU, float(v1) / cubesV, partCorners,
                 partTexCoords);
        appendQuad(batch, partCorners, partTexCoords);
    });
}

// One triangle of three points relative to base.
void addShadowTriangle(const Float3& base, const Float3* points, int shadowTexture, BatchTable& out) {
    const Float3 corners[3] = {base + points[0], base + points[1], base + points[2]};
    appendTriangle(out, shadowTexture, corners, SHADOW_TRIANGLE_TEXCOORDS);
}

void addShadowTriangles(const CubeZone& zone, int shadowTexture, BatchTable& out) {
    for (int k = 0; k < 6; k++) {
        const std::vector<Float3>& points = zone.shadowTriangles[k];
        const Float3 base = zone.getCenter() + SHADOW_TRIANGLE_OFFSETS[k];
        // A trailing point or pair that makes no whole triangle is left out.
        for (size_t p = 0; p + 3 <= points.size(); p += 3) {
            addShadowTriangle(base, &points[p], shadowTexture, out);
        }
    }
}

void fillFar(const CubeZone& zone, const CubeType& type, bool typeIsInList, const Float3 ranges[4],
             const CubesTable& table, BatchTable& out) {
    const Float3 halfSize = zone.getSize() * 0.5f;
    Float3 vertices[Scene3D::CUBE_VERTEX_COUNT];
    Float2 texCoords[Scene3D::CUBE_VERTEX_COUNT];
    Scene3D::getVerticesAndTexCoordCube(vertices, texCoords, ranges[0], ranges[1], ranges[2], ranges[3], halfSize,
                                        !type.textureFlags[2]);
    // Scratch space of the thread, kept from zone to zone.
    thread_local std::vector<unsigned char> openCells;
    for (int face = 0; face < 6; face++) {
        Float3* const faceVertices = vertices + face * 4;
        Float2* const faceTexCoords = texCoords + face * 4;
        for (int corner = 0; corner < 4; corner++) {
            faceVertices[corner] += zone.getCenter();
            faceTexCoords[corner].y() = 1.f - faceTexCoords[corner].y();
        }
        FrontCells cells(table, zone.getCenter(), halfSize, face, table.getSizeOneCube(), openCells);
        if (cells.allClosed()) {
            continue;
        }
        const bool shadowed = zone.faceShadowed[AXIS_INDEX_OF_FACE[face]];
        const Sprite* texture = shadowed ? type.textureFaceShadowed[face] : type.textureFace[face];
        appendOpenParts(out[textureIdOf(texture)], FACE_AXES[face], faceVertices, faceTexCoords, zone.getCenter(),
                        cells);
    }
    if (typeIsInList && CubeZone::enableShadows) {
        addShadowTriangles(zone, textureIdOf(type.textureShadow), out);
    }
}

// ---- Near fill ----

// What a quad of a face adds when quads are merged (slot 0: nothing): a
// part of a rectangle level with the face, or a part of the chamfer strip
// along one open side (kinds 1 to 4 for the sides -u, +u, -v, +v); lit or in
// shade.
enum MergeKind { LEVEL_RECTANGLE, STRIP_MINUS_U };
const unsigned char SLOT_EMPTY = 0;

unsigned char slotValue(int kind, bool inShadow) {
    return static_cast<unsigned char>(1 + 2 * kind + (inShadow ? 1 : 0));
}

// Whether the eight slots from the first are empty (empty is zero).
bool areEightEmpty(const unsigned char* first) {
    uint64_t eight = 0;
    std::memcpy(&eight, first, sizeof(eight));
    return eight == 0;
}

// Whether the count slots from the first all hold value; eight at a time.
bool isRunOf(const unsigned char* first, size_t count, unsigned char value) {
    const uint64_t eightOfValue = 0x0101010101010101ull * value;
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, first + k, sizeof(eight));
        if (eight != eightOfValue) {
            return false;
        }
    }
    for (; k < count; k++) {
        if (first[k] != value) {
            return false;
        }
    }
    return true;
}

int kindOf(unsigned char value) {
    return (value - 1) / 2;
}

bool isShadowSlot(unsigned char value) {
    return (value - 1) % 2 == 1;
}

// Where the quads of a face go, one at a time: four corners and their texture
// coordinates, and whether the quad lies in the region's shadow.
class QuadOutput {
public:
    virtual void add(const Float3* corners, const Float2* texCoords, bool inShadow) = 0;

protected:
    ~QuadOutput() = default;
};

// Quads into three lists: corners, texture coordinates and shade flags.
class QuadLists final : public QuadOutput {
public:
    QuadLists(std::vector<Float3>& vertices, std::vector<Float2>& texCoords, std::vector<bool>& shadowed)
        : vertices(vertices), texCoords(texCoords), shadowed(shadowed) {}

    void add(const Float3* corners, const Float2* quadTexCoords, bool inShadow) override {
        vertices.insert(vertices.end(), corners, corners + 4);
        texCoords.insert(texCoords.end(), quadTexCoords, quadTexCoords + 4);
        shadowed.push_back(inShadow);
    }

private:
    std::vector<Float3>& vertices;
    std::vector<Float2>& texCoords;
    std::vector<bool>& shadowed;
};

// Quads straight into the batches of a face's two textures, lit and shaded;
// without a shadow grid every quad is lit. Each batch is looked up once, at
// its first quad.
class FaceBatches final : public QuadOutput {
public:
    FaceBatches(BatchTable& batches, int litTexture, int shadeTexture, bool hasShadowGrid)
        : batches(batches), litTexture(litTexture), shadeTexture(shadeTexture), hasShadowGrid(hasShadowGrid) {}

    void add(const Float3* corners, const Float2* texCoords, bool inShadow) override {
        const bool inShade = hasShadowGrid && inShadow;
        EnhancedVBO::EnhancedVBOTable*& batch = inShade ? shadeBatch : litBatch;
        if (batch == nullptr) {
            batch = &batches[inShade ? shadeTexture : litTexture];
        }
        appendFour(batch->verticesQuadVect, corners);
        appendFour(batch->texCoordQuadVect, texCoords);
    }

private:
    // One at a time: the vector grows as it would, without a range insert's call per quad.
    template <class Vector>
    static void appendFour(std::vector<Vector>& to, const Vector* from) {
        for (int k = 0; k < 4; k++) {
            to.push_back(from[k]);
        }
    }

    BatchTable& batches;
    const int litTexture;
    const int shadeTexture;
    const bool hasShadowGrid;
    EnhancedVBO::EnhancedVBOTable* litBatch = nullptr;
    EnhancedVBO::EnhancedVBOTable* shadeBatch = nullptr;
};

// The tessellation of one face, positions relative to the zone centre until
// they are emitted. Cells are found through the region's grid: the cell of
// the first cube of the face from its position, the others by counting
// cubes from it.
class FaceTessellator {
public:
    FaceTessellator(const Image& bumpmap, const Float3& low, const Float3& high, const Float3& halfSize,
                    const Float3& center, int face, float sizeOneCube, const CubesTable& table, QuadOutput& output);

    // Collects the quads that lie level with the face, and the chamfered
    // quads along one open side whose inner edge is level, in `slots` (one
    // per quad of the face) instead of emitting them; at the end of run
    // emits each rectangle of level quads of one shade, and each run of
    // chamfered quads of one shade along a side, as one quad.
    void mergeFlatQuads(std::vector<unsigned char>& slots) { flatSlots = &slots; }

    // Sets up nothing and emits nothing when every cube face of the face is hidden.
    void run();

private:
    // The open sides of a block's cube: -u, +u, -v, +v.
    enum Side { MINUS_U, PLUS_U, MINUS_V, PLUS_V };

    struct Block {
        int i;
        int j;
        bool covered;
        bool frontInRange;
        bool open[4];
        // Of a covered block: the seam between its cube and the cube in
        // front reaches the surface on that side (one of the two cubes
        // beside them is missing), where a gap between the faces along the
        // seam would show the ring of the covered face. A relief may open
        // gaps elsewhere: on a face that is not level, every side counts.
        bool seamReachesSurface[4];
        CubesTable::CellShade shade;
    };

    // A quad from grid line (qa, sa) to grid line (qb, sb), corner positions
    // and depths as given; texture coordinates follow the grid lines.
    struct Quad {
        int qa, sa, qb, sb;
        float ua, ub, va, vb;
        float d00, d10, d01, d11;
    };

    void setUp();
    void tessellateBlock(const Int2& cube);
    bool markLevelBlock(const Block& block);
    bool isOnSeamThatReachesSurface(const Block& block, int r, int s) const;
    void addQuad(const Block& block, int qi, int qj);
    void chamfer(const Block& block, Quad& quad) const;
    void chamferSide(Quad& quad, int side) const;
    bool isQuadInShadow(const Block& block, const Quad& quad) const;
    void emitQuad(const Quad& quad, bool inShadow);
    int stripSideOf(const Block& block, int qi, int qj, bool edgeU, bool edgeV) const;
    void emitMergedQuads();
    int emitRectangle(int qi, int qj, unsigned char value);
    void emitChamferStrips(int side);
    Quad stripQuad(int side, int start, int end) const;
    static bool isStripAlongV(int side) { return side == MINUS_U || side == PLUS_U; }
    // The column (strips along v) or row (along u) of quads a side's strips lie in.
    int stripLine(int side) const {
        return side == MINUS_U || side == MINUS_V ? 0 : (isStripAlongV(side) ? countU : countV) - 1;
    }
    unsigned char& slot(int qi, int qj) { return slots[size_t(qi) + size_t(countU) * size_t(qj)]; }
    void mark(int qi, int qj, unsigned char value);
    // Grows the marked rows and columns to hold quads [qa, qb) x [sa, sb).
    void widenMarkedArea(int qa, int sa, int qb, int sb);
    int nextMarkedColumn(const unsigned char* row, int qi) const;
    bool isLevel(int x, int y) const { return allLevel || relief(x, y) == FLAT_RELIEF; }
    bool isBumpmapLevel() const;
    unsigned char relief(int x, int y) const { return bumpmap.getData()[(bumpWidth * y + x) * bytesPerPixel]; }
    float depth(int x, int y) const { return relief(x, y) * sizeOneCube / 256.f - sizeOneCube * 0.5f; }
    Float3 ownCubeOf(int i, int j) const;
    // The cell of the face's cube (a, b), counted from the first along u and v.
    Int3 ownCellOf(const Int2& cube) const {
        return cellMoved(cellMoved(firstCell, axes.u, cube.x()), axes.v, cube.y());
    }
    bool isCubeAt(const Int3& cell) const { return table.isThereCube(cell); }
    Int3 cellBeside(const Int3& cell, int side) const {
        return cellMoved(cell, side == MINUS_U || side == PLUS_U ? axes.u : axes.v,
                         side == MINUS_U || side == MINUS_V ? -1 : 1);
    }
    // The point at (u, v) of the face's plane, height above it. Made from
    // its three components at once: a vector written one indexed component
    // at a time and then copied stalls the processor.
    Float3 facePoint(float u, float v, float height) const {
        const float normalOffset = axes.sign * (halfSize[axes.normal] + height);
        return Float3(center.x() + offsetAlong(0, u, v, normalOffset), center.y() + offsetAlong(1, u, v, normalOffset),
                      center.z() + offsetAlong(2, u, v, normalOffset));
    }
    // One component of an offset of u along the face, v across it and normalOffset along its normal.
    float offsetAlong(int axis, float u, float v, float normalOffset) const {
        return axis == axes.u ? u : (axis == axes.v ? v : normalOffset);
    }
    float gridU(float qi) const { return -halfSize[axes.u] + 2.f * halfSize[axes.u] * qi / countU; }
    float gridV(float qj) const { return -halfSize[axes.v] + 2.f * halfSize[axes.v] * qj / countV; }
    Float2 texCoordAt(float fractionU, float fractionV) const {
        return Float2(low[axes.u] + spanU * fractionU, 1.f - (low[axes.v] + spanV * fractionV));
    }

    const Image& bumpmap;
    const int bumpWidth;
    const int bumpHeight;
    const int bytesPerPixel;
    const Float3 low;
    // The texture coordinate ranges along u and v.
    const float spanU;
    const float spanV;
    const Float3 halfSize;
    const Float3 center;
    const int face;
    const FaceAxes& axes;
    const float sizeOneCube;
    const CubesTable& table;
    int countU;
    int countV;
    // Every pixel of the bump map is level with the face (the flat default).
    bool allLevel = false;
    // The cell of the first block's cube, and the step along the normal
    // from a cube's cell to the cell its shadow test points fall in.
    Int3 firstCell;
    int probeStep = 0;
    std::vector<unsigned char>* flatSlots = nullptr;
    // The first of flatSlots, once the face's size is known.
    unsigned char* slots = nullptr;
    // The rows and columns of quads that hold quads to merge:
    // [firstMarkedRow, endMarkedRow) and [firstMarkedColumn, endMarkedColumn).
    int firstMarkedRow;
    int endMarkedRow = 0;
    int firstMarkedColumn;
    int endMarkedColumn = 0;
    // Bit side: quads of a strip along that side are marked.
    int sidesWithStrips = 0;
    QuadOutput& output;
};

FaceTessellator::FaceTessellator(const Image& bumpmap, const Float3& low, const Float3& high,
                                 const Float3& halfSize, const Float3& center, int face, float sizeOneCube,
                                 const CubesTable& table, QuadOutput& output)
    : bumpmap(bumpmap), bumpWidth(bumpmap.getWidth()), bumpHeight(bumpmap.getHeight()),
      bytesPerPixel(bumpmap.getIsAlpha() ? 4 : 3), low(low),
      spanU(high[FACE_AXES[face].u] - low[FACE_AXES[face].u]), spanV(high[FACE_AXES[face].v] - low[FACE_AXES[face].v]),
      halfSize(halfSize), center(center), face(face), axes(FACE_AXES[face]), sizeOneCube(sizeOneCube), table(table),
      output(output) {
    // Zones are whole numbers of cubes: the count is rounded so that a cube
    // edge without an exact float form loses no row of quads.
    countU = bumpWidth * static_cast<int>(std::lround(2.f * halfSize[axes.u] / sizeOneCube));
    countV = bumpHeight * static_cast<int>(std::lround(2.f * halfSize[axes.v] / sizeOneCube));
    firstCell = table.getPosIntInRegion(center + ownCubeOf(0, 0));
    firstMarkedRow = countV;
    firstMarkedColumn = countU;
}

void FaceTessellator::setUp() {
    const Float3 firstCube = ownCubeOf(0, 0);
    const Int3 probeCell = table.getPosIntInRegion(facePoint(firstCube[axes.u], firstCube[axes.v], SHADOW_PROBE_LIFT));
    probeStep = probeCell[axes.normal] - firstCell[axes.normal];
    allLevel = isBumpmapLevel();
}

bool FaceTessellator::isBumpmapLevel() const {
    for (int y = 0; y < bumpHeight; y++) {
        for (int x = 0; x < bumpWidth; x++) {
            if (relief(x, y) != FLAT_RELIEF) {
                return false;
            }
        }
    }
    return true;
}

void FaceTessellator::run() {
    // Scratch space of the thread, kept from face to face.
    thread_local std::vector<Int2> visibleCubes;
    visibleCubes.clear();
    table.findVisibleCubeFaces(firstCell, axes.u, countU / bumpWidth, axes.v, countV / bumpHeight, face, visibleCubes);
    if (visibleCubes.empty()) {
        return;
    }
    setUp();
    // The slots come empty, and the merge leaves them so.
    if (flatSlots != nullptr) {
        if (flatSlots->size() < size_t(countU) * size_t(countV)) {
            flatSlots->resize(size_t(countU) * size_t(countV), SLOT_EMPTY);
        }
        slots = flatSlots->data();
    }
    for (const Int2& cube : visibleCubes) {
        tessellateBlock(cube);
    }
    if (flatSlots != nullptr) {
        emitMergedQuads();
    }
}

// Greedy: each rectangle grows along u, then along v while the whole row
// beside it holds the same slot.
void FaceTessellator::emitMergedQuads() {
    for (int qj = firstMarkedRow; qj < endMarkedRow; qj++) {
        const unsigned char* const row = &slot(0, qj);
        int qi = nextMarkedColumn(row, firstMarkedColumn);
        while (qi < endMarkedColumn) {
            const unsigned char value = row[qi];
            const int next = kindOf(value) == LEVEL_RECTANGLE ? emitRectangle(qi, qj, value) : qi + 1;
            qi = nextMarkedColumn(row, next);
        }
    }
    for (int side = 0; side < 4; side++) {
        emitChamferStrips(side);
    }
}

// Emits the rectangle of level quads of one slot value whose first quad is
// (qi, qj), empties its slots and returns the column after it.
int FaceTessellator::emitRectangle(int qi, int qj, unsigned char value) {
    const unsigned char* const row = &slot(0, qj);
    int qb = qi + 1;
    while (qb < endMarkedColumn && row[qb] == value) {
        qb++;
    }
    const size_t width = size_t(qb - qi);
    int sb = qj + 1;
    while (sb < endMarkedRow && isRunOf(&slot(qi, sb), width, value)) {
        sb++;
    }
    for (int rectangleRow = qj; rectangleRow < sb; rectangleRow++) {
        std::memset(&slot(qi, rectangleRow), SLOT_EMPTY, width);
    }
    const Quad quad = {qi, qj, qb, sb, gridU(float(qi)), gridU(float(qb)), gridV(float(qj)), gridV(float(sb)),
                       0.f, 0.f, 0.f, 0.f};
    emitQuad(quad, isShadowSlot(value));
    return qb;
}

// The first column from qi on, within the marked columns, whose slot in the
// row is not empty, or the end of the marked columns; eight slots at a time
// over empty stretches.
int FaceTessellator::nextMarkedColumn(const unsigned char* row, int qi) const {
    while (qi + 8 <= endMarkedColumn && areEightEmpty(row + qi)) {
        qi += 8;
    }
    while (qi < endMarkedColumn && row[qi] == SLOT_EMPTY) {
        qi++;
    }
    return qi;
}

// A strip of the -u or +u side runs along v in the first or last column of
// quads; one of the -v or +v side along u in the first or last row.
void FaceTessellator::emitChamferStrips(int side) {
    if ((sidesWithStrips & (1 << side)) == 0) {
        return;
    }
    const bool alongV = isStripAlongV(side);
    const int line = stripLine(side);
    if (line < (alongV ? firstMarkedColumn : firstMarkedRow) || line >= (alongV ? endMarkedColumn : endMarkedRow)) {
        return;
    }
    const int first = alongV ? firstMarkedRow : firstMarkedColumn;
    const int length = alongV ? endMarkedRow : endMarkedColumn;
    const auto slotOfStrip = [&](int k) -> unsigned char& { return alongV ? slot(line, k) : slot(k, line); };
    for (int start = first; start < length; start++) {
        const unsigned char value = slotOfStrip(start);
        if (value == SLOT_EMPTY || kindOf(value) != STRIP_MINUS_U + side) {
            continue;
        }
        int end = start + 1;
        while (end < length && slotOfStrip(end) == value) {
            end++;
        }
        for (int k = start; k < end; k++) {
            slotOfStrip(k) = SLOT_EMPTY;
        }
        emitQuad(stripQuad(side, start, end), isShadowSlot(value));
        start = end - 1;
    }
}

// The chamfered quads from grid line start to end along one side, as one quad.
FaceTessellator::Quad FaceTessellator::stripQuad(int side, int start, int end) const {
    const bool alongV = isStripAlongV(side);
    const int line = stripLine(side);
    const int qa = alongV ? line : start;
    const int qb = alongV ? line + 1 : end;
    const int sa = alongV ? start : line;
    const int sb = alongV ? end : line + 1;
    Quad quad = {qa, sa, qb, sb, gridU(float(qa)), gridU(float(qb)), gridV(float(sa)), gridV(float(sb)),
                 0.f, 0.f, 0.f, 0.f};
    chamferSide(quad, side);
    return quad;
}

void FaceTessellator::mark(int qi, int qj, unsigned char value) {
    slot(qi, qj) = value;
    widenMarkedArea(qi, qj, qi + 1, qj + 1);
}

void FaceTessellator::widenMarkedArea(int qa, int sa, int qb, int sb) {
    firstMarkedRow = std::min(firstMarkedRow, sa);
    endMarkedRow = std::max(endMarkedRow, sb);
    firstMarkedColumn = std::min(firstMarkedColumn, qa);
    endMarkedColumn = std::max(endMarkedColumn, qb);
}

// The centre of the cube under the block that starts at quad (i, j).
Float3 FaceTessellator::ownCubeOf(int i, int j) const {
    const float u = gridU(static_cast<float>(i + bumpWidth / 2));
    const float v = gridV(static_cast<float>(j + bumpHeight / 2));
    const float normal = axes.sign * (halfSize[axes.normal] - sizeOneCube * 0.5f);
    return Float3(offsetAlong(0, u, v, normal), offsetAlong(1, u, v, normal), offsetAlong(2, u, v, normal));
}

// Every block is the surface of one cube of the face whose face is not
// hidden by the region's cubes.
void FaceTessellator::tessellateBlock(const Int2& cube) {
    const int i = cube.x() * bumpWidth;
    const int j = cube.y() * bumpHeight;
    const Int3 own = ownCellOf(cube);
    const Int3 front = cellMoved(own, axes.normal, axes.sign > 0.f ? 1 : -1);
    Block block;
    block.i = i;
    block.j = j;
    block.covered = isCubeAt(front);
    block.frontInRange = table.isInRange(front);
    for (int side = 0; side < 4; side++) {
        const Int3 beside = cellBeside(own, side);
        const bool cubeBeside = isCubeAt(beside);
        block.open[side] = table.isInRange(beside) && !cubeBeside;
        block.seamReachesSurface[side] =
            block.covered && (!allLevel || !cubeBeside || !isCubeAt(cellBeside(front, side)));
    }
    // Every quad's shadow test point lies in this cell.
    block.shade = table.getCellShade(cellMoved(own, axes.normal, probeStep), face);
    if (markLevelBlock(block)) {
        return;
    }
    for (int qi = i; qi < i + bumpWidth; qi++) {
        for (int qj = j; qj < j + bumpHeight; qj++) {
            addQuad(block, qi, qj);
        }
    }
}

// What addQuad does for each quad of a block level all over, of one shade
// and without an open edge of the face, when quads are merged: it marks every
// quad, or the ring of a covered block where its seams reach the surface, as
// level with the face.
bool FaceTessellator::markLevelBlock(const Block& block) {
    const bool openEdge = (block.i == 0 && block.open[MINUS_U]) ||
                          (block.i + bumpWidth == countU && block.open[PLUS_U]) ||
                          (block.j == 0 && block.open[MINUS_V]) ||
                          (block.j + bumpHeight == countV && block.open[PLUS_V]);
    if (flatSlots == nullptr || !allLevel || block.shade == CubesTable::CELL_MIXED || openEdge) {
        return false;
    }
    const unsigned char value = slotValue(LEVEL_RECTANGLE, block.shade == CubesTable::CELL_SHADOWED);
    for (int s = 0; s < bumpHeight; s++) {
        unsigned char* const row = &slot(block.i, block.j + s);
        if (!block.covered) {
            std::fill(row, row + bumpWidth, value);
            continue;
        }
        for (int r = 0; r < bumpWidth; r++) {
            if (isOnSeamThatReachesSurface(block, r, s)) {
                row[r] = value;
            }
        }
    }
    widenMarkedArea(block.i, block.j, block.i + bumpWidth, block.j + bumpHeight);
    return true;
}

// Quad (r, s) of a block lies on the ring along a side whose seam reaches the surface.
bool FaceTessellator::isOnSeamThatReachesSurface(const Block& block, int r, int s) const {
    return (r == 0 && block.seamReachesSurface[MINUS_U]) || (r == bumpWidth - 1 && block.seamReachesSurface[PLUS_U]) ||
           (s == 0 && block.seamReachesSurface[MINUS_V]) || (s == bumpHeight - 1 && block.seamReachesSurface[PLUS_V]);
}

void FaceTessellator::addQuad(const Block& block, int qi, int qj) {
    const int r = qi - block.i;
    const int s = qj - block.j;
    const int ring = (r == 0 || r == bumpWidth - 1 ? 1 : 0) + (s == 0 || s == bumpHeight - 1 ? 1 : 0);
    const bool edgeU = (qi == 0 && block.open[MINUS_U]) || (qi == countU - 1 && block.open[PLUS_U]);
    const bool edgeV = (qj == 0 && block.open[MINUS_V]) || (qj == countV - 1 && block.open[PLUS_V]);
    const int reasons = (block.covered ? 1 : 0) + (edgeU ? 0 : 1) + (edgeV ? 0 : 1);
    const bool keep = ring >= 1 && reasons >= 2 && (!block.covered || isOnSeamThatReachesSurface(block, r, s));
    if (block.covered && !keep) {
        return;
    }
    // An open edge of the surface ends in a chamfer half a bump pixel wide.
    const bool chamfered = !keep && !block.covered && block.frontInRange && (edgeU || edgeV);
    const int nextR = (r + 1) % bumpWidth;
    const int nextS = (s + 1) % bumpHeight;
    const bool flat = !chamfered && isLevel(r, s) && isLevel(nextR, s) && isLevel(r, nextS) && isLevel(nextR, nextS);
    if (flatSlots != nullptr && flat && block.shade != CubesTable::CELL_MIXED) {
        mark(qi, qj, slotValue(LEVEL_RECTANGLE, block.shade == CubesTable::CELL_SHADOWED));
        return;
    }

    Quad quad = {qi, qj, qi + 1, qj + 1, gridU(float(qi)), gridU(float(qi + 1)), gridV(float(qj)), gridV(float(qj + 1)),
                 depth(r, s), depth(nextR, s), depth(r, nextS), depth(nextR, nextS)};
    if (chamfered) {
        chamfer(block, quad);
    }
    const bool inShadow = isQuadInShadow(block, quad);
    if (flatSlots != nullptr && flat) {
        mark(qi, qj, slotValue(LEVEL_RECTANGLE, inShadow));
        return;
    }
    const int stripSide = chamfered && flatSlots != nullptr ? stripSideOf(block, qi, qj, edgeU, edgeV) : -1;
    if (stripSide >= 0) {
        mark(qi, qj, slotValue(STRIP_MINUS_U + stripSide, inShadow));
        sidesWithStrips |= 1 << stripSide;
        return;
    }
    emitQuad(quad, inShadow);
}

// The side of a quad chamfered on one side only whose other two corners are
// level with the face, or -1.
int FaceTessellator::stripSideOf(const Block& block, int qi, int qj, bool edgeU, bool edgeV) const {
    if (edgeU == edgeV) {
        return -1;
    }
    const int r = qi - block.i;
    const int s = qj - block.j;
    const int nextR = (r + 1) % bumpWidth;
    const int nextS = (s + 1) % bumpHeight;
    if (edgeU) {
        const int side = qi == 0 && block.open[MINUS_U] ? MINUS_U : PLUS_U;
        const int inner = side == MINUS_U ? nextR : r;
        return isLevel(inner, s) && isLevel(inner, nextS) ? side : -1;
    }
    const int side = qj == 0 && block.open[MINUS_V] ? MINUS_V : PLUS_V;
    const int inner = side == MINUS_V ? nextS : s;
    return isLevel(r, inner) && isLevel(nextR, inner) ? side : -1;
}

void FaceTessellator::chamfer(const Block& block, Quad& quad) const {
    if (quad.qa == 0 && block.open[MINUS_U]) {
        chamferSide(quad, MINUS_U);
    } else if (quad.qb == countU && block.open[PLUS_U]) {
        chamferSide(quad, PLUS_U);
    }
    if (quad.sa == 0 && block.open[MINUS_V]) {
        chamferSide(quad, MINUS_V);
    } else if (quad.sb == countV && block.open[PLUS_V]) {
        chamferSide(quad, PLUS_V);
    }
}

// The quad's edge on that side moves half a bump pixel inward and as far
// below the face.
void FaceTessellator::chamferSide(Quad& quad, int side) const {
    const float e = sizeOneCube / (2.f * bumpWidth);
    switch (side) {
    case MINUS_U:
        quad.d00 = quad.d01 = -e;
        quad.ua += e;
        break;
    case PLUS_U:
        quad.d10 = quad.d11 = -e;
        quad.ub -= e;
        break;
    case MINUS_V:
        quad.d00 = quad.d10 = -e;
        quad.va += e;
        break;
    default:
        quad.d01 = quad.d11 = -e;
        quad.vb -= e;
        break;
    }
}

// The test point is the quad's centre lifted off the flat face.
bool FaceTessellator::isQuadInShadow(const Block& block, const Quad& quad) const {
    if (block.shade != CubesTable::CELL_MIXED) {
        return block.shade == CubesTable::CELL_SHADOWED;
    }
    const Float3 probe = facePoint((quad.ua + quad.ub) * 0.5f, (quad.va + quad.vb) * 0.5f, SHADOW_PROBE_LIFT);
    return table.isPointShadowed(probe, face);
}

void FaceTessellator::emitQuad(const Quad& quad, bool inShadow) {
    const float fa = static_cast<float>(quad.qa) / countU;
    const float fb = static_cast<float>(quad.qb) / countU;
    const float ga = static_cast<float>(quad.sa) / countV;
    const float gb = static_cast<float>(quad.sb) / countV;
    if (axes.cornerOrderA) {
        const Float3 corners[4] = {facePoint(quad.ua, quad.va, quad.d00), facePoint(quad.ua, quad.vb, quad.d01),
                                   facePoint(quad.ub, quad.vb, quad.d11), facePoint(quad.ub, quad.va, quad.d10)};
        const Float2 texCoords[4] = {texCoordAt(fa, ga), texCoordAt(fa, gb), texCoordAt(fb, gb), texCoordAt(fb, ga)};
        output.add(corners, texCoords, inShadow);
    } else {
        const Float3 corners[4] = {facePoint(quad.ua, quad.va, quad.d00), facePoint(quad.ub, quad.va, quad.d10),
                                   facePoint(quad.ub, quad.vb, quad.d11), facePoint(quad.ua, quad.vb, quad.d01)};
        const Float2 texCoords[4] = {texCoordAt(fa, ga), texCoordAt(fb, ga), texCoordAt(fb, gb), texCoordAt(fa, gb)};
        output.add(corners, texCoords, inShadow);
    }
}

const Image* bumpmapOf(const CubeType& type, int face) {
    const Sprite* sprite = type.textureFaceBumpmap[face];
    return sprite == NULL ? NULL : sprite->images[0];
}

// The flat bump map of faces without one: made once, without a texture, and
// only ever read, so the region worker thread may use it as well. It lives as
// long as the program.
const Image* flatBumpmap() {
    static const Image* const flat =
        Image::newImageWithoutTexture(DEFAULT_BUMPMAP_EDGE, DEFAULT_BUMPMAP_EDGE, false, FLAT_RELIEF);
    return flat;
}

// Tessellates one face into the output; see getVerticesAndTexCoordFace.
void tessellateFace(const Image* defaultBumpmap, const Image* faceBumpmap, const Float3& startLow,
                    const Float3& startHigh, const Float3& endLow, const Float3& endHigh, const Float3& halfSize,
                    const Float3& center, int face, float sizeOneCube, const CubesTable& table, QuadOutput& output,
                    std::vector<unsigned char>* mergeSlots) {
    const Image* bumpmapTexture = faceBumpmap;
    if (bumpmapTexture == NULL || bumpmapTexture->getWidth() <= 2 || bumpmapTexture->getHeight() <= 2) {
        FATAL_CHECK(defaultBumpmap != NULL);
        bumpmapTexture = defaultBumpmap;
    }
    FATAL_CHECK(bumpmapTexture->getWidth()==4 || bumpmapTexture->getHeight()==4);
    if (face < 0 || face >= 6) {
        FATAL_CHECK(false);
    }
    const bool endRanges = FACE_AXES[face].endRanges;
    FaceTessellator tessellator(*bumpmapTexture, endRanges ? endLow : startLow, endRanges ? endHigh : startHigh,
                                halfSize, center, face, sizeOneCube, table, output);
    if (mergeSlots != nullptr) {
        tessellator.mergeFlatQuads(*mergeSlots);
    }
    tessellator.run();
}

void fillNear(const CubeZone& zone, const CubeType& type, const Float3 ranges[4], const CubesTable& table,
              BatchTable& out) {
    const bool hasShadowGrid = table.getTableShadowsReference() != NULL;
    const Float3 halfSize = zone.getSize() * 0.5f;
    // Scratch space of the thread, kept from zone to zone.
    thread_local std::vector<unsigned char> mergeSlots;
    for (int face = 0; face < 6; face++) {
        const bool faceShadowed = zone.faceShadowed[AXIS_INDEX_OF_FACE[face]];
        const int litTexture = textureIdOf(faceShadowed ? type.textureFaceShadowed[face] : type.textureFace[face]);
        const int shadeTexture = textureIdOf(type.textureFaceShadowed[face]);
        FaceBatches batches(out, litTexture, shadeTexture, hasShadowGrid);
        tessellateFace(flatBumpmap(), bumpmapOf(type, face), ranges[0], ranges[1], ranges[2], ranges[3], halfSize,
                       zone.getCenter(), face, table.getSizeOneCube(), table, batches, &mergeSlots);
    }
}

} // namespace

void computeTexCoordRanges(Float3& startLow, Float3& startHigh, Float3& endLow, Float3& endHigh,
                           const CubeType& type, const Float3& size, const Float3& center, float sizeOneCube) {
    startLow = endLow = Float3(0.f, 0.f, 0.f);
    startHigh = endHigh = size / sizeOneCube;
    if (!type.textureFlags[0]) {
        startHigh = endHigh = Float3(1.f, 1.f, 1.f);
    }
    if (!type.textureFlags[1]) {
        const float worldTile = 8.f * sizeOneCube;
        const Float3 halfSize = size * 0.5f;
        startHigh = startHigh / 8.f;
        endHigh = endHigh / 8.f;
        for (int axis = 0; axis < 3; axis++) {
            startLow[axis] = fractionalPart((center[axis] - halfSize[axis]) / worldTile);
            endLow[axis] = 1.f - fractionalPart((center[axis] + halfSize[axis]) / worldTile);
        }
        startHigh += startLow;
        endHigh += endLow;
    }
}

void CubeZoneVertices::getVerticesAndTexCoordFace(const Image* defaultBumpmap, const Image* faceBumpmap,
                                                  const Float3& startLow, const Float3& startHigh,
                                                  const Float3& endLow, const Float3& endHigh,
                                                  const Float3& halfSize, const Float3& center, int face,
                                                  float sizeOneCube, const CubesTable& table,
                                                  std::vector<Float3>& vertices, std::vector<Float2>& texCoord,
                                                  std::vector<bool>& areShadowedQuad,
                                                  std::vector<unsigned char>* mergeSlots) {
    QuadLists lists(vertices, texCoord, areShadowedQuad);
    tessellateFace(defaultBumpmap, faceBumpmap, startLow, startHigh, endLow, endHigh, halfSize, center, face,
                   sizeOneCube, table, lists, mergeSlots);
}

void CubeZone::fillEnhancedVBO(BatchTable& batches, const CubesTable& table, bool near) const {
    bool typeIsInList = false;
    const CubeType& cubeType = cubeTypeForFill(getType(), typeIsInList);
    Float3 ranges[4];
    computeTexCoordRanges(ranges[0], ranges[1], ranges[2], ranges[3], cubeType, getSize(), getCenter(),
                          table.getSizeOneCube());
    if (near) {
        fillNear(*this, cubeType, ranges, table, batches);
    } else {
        fillFar(*this, cubeType, typeIsInList, ranges, table, batches);
    }
}

void addRegionShadowTriangles(const std::vector<Float3>& points, const std::vector<unsigned char>& lists,
                              int shadowTexture, BatchTable& out) {
    for (size_t t = 0; t < lists.size() && 3 * t + 3 <= points.size(); t++) {
        addShadowTriangle(SHADOW_TRIANGLE_OFFSETS[lists[t]], &points[3 * t], shadowTexture, out);
    }
}
