#include "VBO.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <GL/glx.h>
#endif

#include "Core.h"
#include "Errors.h"
#include "GLManager.h"

bool isExtensionSupport = false;
bool isHalfFloatVertexSupport = false;
VBODrawCounts vboDrawCounts;
std::map<int, int> textureUseCounts;

namespace {

PFNGLGENBUFFERSARBPROC genBuffers = nullptr;
PFNGLBINDBUFFERARBPROC bindBuffer = nullptr;
PFNGLBUFFERDATAARBPROC bufferData = nullptr;
PFNGLDELETEBUFFERSARBPROC deleteBuffers = nullptr;
PFNGLMULTIDRAWARRAYSPROC multiDrawArrays = nullptr;

// Facing classes: the 26 directions whose components are -1, 0 or 1, class
// (x + 1) * 9 + (y + 1) * 3 + (z + 1); the middle class, of no direction,
// holds the primitives that face several ways or lie in no such plane.
const int FACING_CLASSES = 27;
const int NO_FACING = 13;
static_assert(FACING_CLASSES <= VBO::MAX_FACING_RUNS, "one run per class");
// How far from flat or from one of the 26 directions a primitive may be
// (relative): float rounding of positions made flat.
const float FACING_TOLERANCE = 1e-5f;

// Grows a scratch space to count values. It only grows: finalize makes every
// buffer of a region, and space kept from buffer to buffer is neither
// zero-filled nor faulted in again.
template <class Value>
Value* scratchFor(std::vector<Value>& scratch, size_t count) {
    if (scratch.size() < count) {
        scratch.resize(count);
    }
    return scratch.data();
}

// The direction of each class, components -1, 0 or 1.
struct ClassDirections {
    Float3 of[FACING_CLASSES];

    ClassDirections() {
        for (int facing = 0; facing < FACING_CLASSES; facing++) {
            of[facing] = Float3(float(facing / 9 - 1), float(facing / 3 % 3 - 1), float(facing % 3 - 1));
        }
    }
};
const ClassDirections CLASS_DIRECTIONS;

// -1, 0 or 1; 0 when the component is negligible beside the largest, and
// 2 when it is neither negligible nor as large as the largest.
int directionComponent(float component, float largest) {
    const float size = std::fabs(component);
    if (size <= FACING_TOLERANCE * largest) {
        return 0;
    }
    if (largest - size > FACING_TOLERANCE * largest) {
        return 2;
    }
    return component > 0.f ? 1 : -1;
}

// The facing class of a normal: one of the 26 directions, or NO_FACING.
int facingClassOfNormal(const Float3& normal) {
    const float largest = std::max(std::fabs(normal.x()), std::max(std::fabs(normal.y()), std::fabs(normal.z())));
    if (!(largest > 0.f)) {
        return NO_FACING;
    }
    int facing = 0;
    for (unsigned axis = 0; axis < 3; axis++) {
        const int component = directionComponent(normal[axis], largest);
        if (component == 2) {
            return NO_FACING;
        }
        facing = facing * 3 + component + 1;
    }
    return facing;
}

// The facing class of a primitive of three or four corners: the direction
// of its normal (front counter-clockwise) when that is one of the 26 and
// every corner lies in one plane across it, with the plane (the dot product
// of the direction with a corner); else NO_FACING.
template <int cornerCount>
int facingClassOf(const Float3* corners, float& plane) {
    const Float3 normal = cornerCount == 4 ? Core::crossProduct(corners[2] - corners[0], corners[3] - corners[1])
                                           : Core::crossProduct(corners[1] - corners[0], corners[2] - corners[0]);
    const int facing = facingClassOfNormal(normal);
    if (facing == NO_FACING) {
        return NO_FACING;
    }
    const Float3& direction = CLASS_DIRECTIONS.of[facing];
    plane = Core::dotProduct(direction, corners[0]);
    const float tolerance = FACING_TOLERANCE * (1.f + std::fabs(plane));
    for (int k = 1; k < cornerCount; k++) {
        if (std::fabs(Core::dotProduct(direction, corners[k]) - plane) > tolerance) {
            return NO_FACING;
        }
    }
    return facing;
}

// The primitives in runs of one facing class, in class order, each class
// keeping the order of its primitives.
template <int corners>
void sortByFacing(const std::vector<Float3>& vertices, const std::vector<Float2>& texCoords,
                  Float3* sortedVertices, Float2* sortedTexCoords, std::vector<FacingRun>& runs) {
    const size_t primitives = vertices.size() / static_cast<size_t>(corners);
    thread_local std::vector<unsigned char> classScratch;
    unsigned char* const classes = scratchFor(classScratch, primitives);
    int counts[FACING_CLASSES] = {};
    float nearest[FACING_CLASSES];
    std::fill(nearest, nearest + FACING_CLASSES, FLT_MAX);
    for (size_t p = 0; p < primitives; p++) {
        float plane = 0.f;
        const int facing = facingClassOf<corners>(&vertices[p * static_cast<size_t>(corners)], plane);
        classes[p] = static_cast<unsigned char>(facing);
        counts[facing]++;
        nearest[facing] = std::min(nearest[facing], plane);
    }
    int next[FACING_CLASSES];
    int start = 0;
    for (int facing = 0; facing < FACING_CLASSES; facing++) {
        next[facing] = start;
        start += counts[facing] * corners;
    }
    for (size_t p = 0; p < primitives; p++) {
        const size_t from = p * static_cast<size_t>(corners);
        const size_t to = static_cast<size_t>(next[classes[p]]);
        std::memcpy(&sortedVertices[to], &vertices[from], sizeof(Float3) * corners);
        std::memcpy(&sortedTexCoords[to], &texCoords[from], sizeof(Float2) * corners);
        next[classes[p]] += corners;
    }
    runs.clear();
    for (int facing = 0; facing < FACING_CLASSES; facing++) {
        if (counts[facing] == 0) {
            continue;
        }
        const Float3& direction = CLASS_DIRECTIONS.of[facing];
        const float length = facing == NO_FACING ? 1.f : std::sqrt(Core::dotProduct(direction, direction));
        // Within the flatness tolerance of the plane of the first corners.
        runs.push_back(FacingRun{next[facing] - counts[facing] * corners, counts[facing] * corners,
                                 direction / length, nearest[facing] / length});
    }
}

template <class Function>
Function entryPoint(const char* name) {
#ifdef _WIN32
    return reinterpret_cast<Function>(wglGetProcAddress(name));
#else
    return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
#endif
}

// Whether the space-separated list holds the name as a whole word.
bool hasWord(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* found = std::strstr(list, name); found != nullptr; found = std::strstr(found + 1, name)) {
        const bool startsWord = found == list || found[-1] == ' ';
        const bool endsWord = found[length] == ' ' || found[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

unsigned makeArrayBuffer(const void* data, size_t bytes) {
    GLuint id = 0;
    genBuffers(1, &id);
    bindBuffer(GL_ARRAY_BUFFER_ARB, id);
    bufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), data, GL_STATIC_DRAW_ARB);
    return id;
}

// The value as a short when the short gives back exactly the same float
// (not for -0, which would come back as +0).
bool toShortExactly(float value, int16_t& result) {
    if (!(value >= -32768.f && value <= 32767.f)) {
        return false;
    }
    const int16_t whole = static_cast<int16_t>(value);
    if (static_cast<float>(whole) != value || (whole == 0 && std::signbit(value))) {
        return false;
    }
    result = whole;
    return true;
}

// The half float (1 sign, 5 exponent, 10 mantissa bits) of a float's bits
// when the half gives back exactly the same float, zeros and normal halves
// only; returns nonzero when there is none. Without branches, so that a run
// of values converts in vector registers.
uint32_t toHalfBits(uint32_t bits, uint16_t& result) {
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t biasedExponent = (bits >> 23) & 0xffu; // exponent + 127
    const uint32_t isZero = (bits & 0x7fffffffu) == 0 ? 1u : 0u;
    // Exponents -14 to 15, and no mantissa bit beyond the half's ten.
    const uint32_t isNormalHalf =
        (biasedExponent - 113u <= 142u - 113u ? 1u : 0u) & ((bits & 0x1fffu) == 0 ? 1u : 0u);
    const uint32_t half = sign | ((biasedExponent - 112u) << 10) | ((bits >> 13) & 0x3ffu);
    result = static_cast<uint16_t>(isZero != 0 ? sign : half);
    return (isZero | isNormalHalf) ^ 1u;
}

bool toHalfExactly(float value, uint16_t& result) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return toHalfBits(bits, result) == 0;
}

// The values in 16-bit form when every one converts exactly.
template <class Value, bool (*convert)(float, Value&)>
bool convertEach(const float* values, size_t count, Value* converted) {
    for (size_t i = 0; i < count; i++) {
        if (!convert(values[i], converted[i])) {
            return false;
        }
    }
    return true;
}

// The values as half floats when every one converts exactly, a run of
// values at a time.
bool convertToHalves(const float* values, size_t count, uint16_t* converted) {
    const size_t run = 64;
    size_t i = 0;
    for (; i + run <= count; i += run) {
        uint32_t bits[run];
        std::memcpy(bits, values + i, sizeof(bits));
        uint32_t inexact = 0;
        for (size_t k = 0; k < run; k++) {
            inexact |= toHalfBits(bits[k], converted[i + k]);
        }
        if (inexact != 0) {
            return false;
        }
    }
    return convertEach<uint16_t, toHalfExactly>(values + i, count - i, converted + i);
}

// A buffer of the values in the smallest GL type that gives every one of
// them back exactly: shorts, half floats, or the floats themselves.
unsigned makeCompactArrayBuffer(const float* values, size_t count, unsigned& type) {
    thread_local std::vector<int16_t> shorts;
    if (convertEach<int16_t, toShortExactly>(values, count, scratchFor(shorts, count))) {
        type = GL_SHORT;
        return makeArrayBuffer(shorts.data(), count * sizeof(int16_t));
    }
    thread_local std::vector<uint16_t> halves;
    if (isHalfFloatVertexSupport && convertToHalves(values, count, scratchFor(halves, count))) {
        type = GL_HALF_FLOAT_ARB;
        return makeArrayBuffer(halves.data(), count * sizeof(uint16_t));
    }
    type = GL_FLOAT;
    return makeArrayBuffer(values, count * sizeof(float));
}

} // namespace

void VBO::checkAndInit() {
    const char* const extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    isExtensionSupport = extensions != nullptr && hasWord(extensions, "GL_ARB_vertex_buffer_object");
    if (!isExtensionSupport) {
        std::printf("!!! ERROR !!! vertex buffer objects are not supported, nothing will be displayed.\n");
        std::fflush(stdout);
        return;
    }
    isHalfFloatVertexSupport = hasWord(extensions, "GL_ARB_half_float_vertex");
    genBuffers = entryPoint<PFNGLGENBUFFERSARBPROC>("glGenBuffersARB");
    bindBuffer = entryPoint<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
    bufferData = entryPoint<PFNGLBUFFERDATAARBPROC>("glBufferDataARB");
    deleteBuffers = entryPoint<PFNGLDELETEBUFFERSARBPROC>("glDeleteBuffersARB");
    multiDrawArrays = entryPoint<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
}

bool FacingRun::facesViewpoint(const Float3& viewpoint) const {
    if (normal == Float3(0.f, 0.f, 0.f)) {
        return true;
    }
    // On the plane, or just behind it within rounding, may still show an edge.
    const float tolerance = FACING_TOLERANCE * (1.f + std::fabs(nearestPlane));
    return Core::dotProduct(normal, viewpoint) - nearestPlane > -tolerance;
}

VBO::VBO(int count, const Float3* vertices, const Float2* texCoords, int textureId, bool quads)
    : count(count), textureId(textureId), quads(quads) {
    static_assert(sizeof(Float3) == 3 * sizeof(float) && sizeof(Float2) == 2 * sizeof(float),
                  "vectors are plain floats");
    if (!isExtensionSupport) {
        return;
    }
    const size_t vertexCount = static_cast<size_t>(count);
    vertexBufferId = makeCompactArrayBuffer(reinterpret_cast<const float*>(vertices), vertexCount * 3, vertexType);
    texCoordBufferId =
        makeCompactArrayBuffer(reinterpret_cast<const float*>(texCoords), vertexCount * 2, texCoordType);
}

VBO::~VBO() {
    if (!isExtensionSupport) {
        return;
    }
    deleteBuffers(1, &vertexBufferId);
    deleteBuffers(1, &texCoordBufferId);
}

void VBO::draw() const {
    if (!isExtensionSupport) {
        return;
    }
    beginDrawing();
    drawWithArraysEnabled();
    endDrawing();
}

void VBO::beginDrawing() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void VBO::endDrawing() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void VBO::setFacingRuns(const std::vector<FacingRun>& runs) {
    FATAL_CHECK(runs.size() <= size_t(MAX_FACING_RUNS));
    facingRuns = runs;
}

void VBO::drawWithArraysEnabled(const Float3* viewpoint) const {
    if (!isExtensionSupport) {
        return;
    }
    GLint firsts[MAX_FACING_RUNS] = {0};
    GLsizei counts[MAX_FACING_RUNS] = {count};
    int ranges = 1;
    if (viewpoint != nullptr && !facingRuns.empty()) {
        ranges = rangesFacing(*viewpoint, firsts, counts);
    }
    if (ranges == 0) {
        return;
    }
    bindBuffer(GL_ARRAY_BUFFER_ARB, vertexBufferId);
    glVertexPointer(3, static_cast<GLenum>(vertexType), 0, nullptr);
    bindBuffer(GL_ARRAY_BUFFER_ARB, texCoordBufferId);
    glTexCoordPointer(2, static_cast<GLenum>(texCoordType), 0, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId));
    const GLenum mode = quads ? GL_QUADS : GL_TRIANGLES;
    if (ranges > 1 && multiDrawArrays != nullptr) {
        multiDrawArrays(mode, firsts, counts, ranges);
        vboDrawCounts.drawCalls++;
    } else {
        for (int range = 0; range < ranges; range++) {
            glDrawArrays(mode, firsts[range], counts[range]);
        }
        vboDrawCounts.drawCalls += ranges;
    }
    vboDrawCounts.ranges += ranges;
    int drawn = 0;
    for (int range = 0; range < ranges; range++) {
        drawn += counts[range];
    }
    (quads ? vboDrawCounts.quads : vboDrawCounts.triangles) += quads ? drawn / 4 : drawn / 3;
}

// The vertex ranges of the runs that face the viewpoint, runs that follow
// each other joined; returns their number.
int VBO::rangesFacing(const Float3& viewpoint, int* firsts, int* counts) const {
    int ranges = 0;
    for (const FacingRun& run : facingRuns) {
        if (!run.facesViewpoint(viewpoint)) {
            continue;
        }
        if (ranges > 0 && firsts[ranges - 1] + counts[ranges - 1] == run.first) {
            counts[ranges - 1] += run.count;
        } else {
            firsts[ranges] = run.first;
            counts[ranges] = run.count;
            ranges++;
        }
    }
    return ranges;
}

// ---------------------------------------------------------------------------

EnhancedVBO::~EnhancedVBO() {
    for (VBO* vbo : vbos) {
        delete vbo;
    }
    if (!finalized) {
        return;
    }
    // Only a finalized buffer took uses, so only it gives them back.
    for (const auto& entry : tables) {
        textureUseCounts[entry.first]--;
    }
}

void EnhancedVBO::addQuad(const Float3* vertices, const Float2* texCoords, int textureId) {
    EnhancedVBOTable& table = tables[textureId];
    table.verticesQuadVect.insert(table.verticesQuadVect.end(), vertices, vertices + 4);
    table.texCoordQuadVect.insert(table.texCoordQuadVect.end(), texCoords, texCoords + 4);
}

void EnhancedVBO::addTriangle(const Float3* vertices, const Float2* texCoords, int textureId) {
    EnhancedVBOTable& table = tables[textureId];
    table.verticesTriVect.insert(table.verticesTriVect.end(), vertices, vertices + 3);
    table.texCoordTriVect.insert(table.texCoordTriVect.end(), texCoords, texCoords + 3);
}

namespace {

template <class Vector>
void append(std::vector<Vector>& to, const std::vector<Vector>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

void EnhancedVBO::addQuadsAndTriangles(const std::vector<Float3>& quadVertices,
                                       const std::vector<Float2>& quadTexCoords,
                                       const std::vector<Float3>& triangleVertices,
                                       const std::vector<Float2>& triangleTexCoords, int textureId) {
    EnhancedVBOTable& table = tables[textureId];
    append(table.verticesQuadVect, quadVertices);
    append(table.texCoordQuadVect, quadTexCoords);
    append(table.verticesTriVect, triangleVertices);
    append(table.texCoordTriVect, triangleTexCoords);
}

void EnhancedVBO::setTextureDisplayedAtLast(int textureId) {
    tables[textureId].displayedAtLast = true;
}

std::pair<int, int> EnhancedVBO::finalize(bool inFacingRuns) {
    if (!finalized) {
        finalized = true;
        for (const auto& entry : tables) {
            textureUseCounts[entry.first]++;
            if (!entry.second.displayedAtLast) {
                addToVBO_(entry.first, entry.second, inFacingRuns);
            }
        }
        plainBufferCount = vbos.size();
        for (const auto& entry : tables) {
            if (entry.second.displayedAtLast) {
                addToVBO_(entry.first, entry.second, false);
            }
        }
        releaseGeometry_();
    }
    return std::make_pair(static_cast<int>(vbos.size()), vertexCount);
}

// The GL buffers hold the geometry now; the tables keep only their texture
// ids (for the use counts) and drawn-last marks.
void EnhancedVBO::releaseGeometry_() {
    for (auto& entry : tables) {
        EnhancedVBOTable& table = entry.second;
        std::vector<Float3>().swap(table.verticesQuadVect);
        std::vector<Float2>().swap(table.texCoordQuadVect);
        std::vector<Float3>().swap(table.verticesTriVect);
        std::vector<Float2>().swap(table.texCoordTriVect);
    }
}

void EnhancedVBO::addToVBO_(int textureId, const EnhancedVBOTable& table, bool inFacingRuns) {
    const std::vector<Float3>& verticesQuadVect = table.verticesQuadVect;
    const std::vector<Float2>& texCoordQuadVect = table.texCoordQuadVect;
    FATAL_CHECK(verticesQuadVect.size() == texCoordQuadVect.size());
    addBuffer_(verticesQuadVect, texCoordQuadVect, textureId, true, inFacingRuns);

    const std::vector<Float3>& verticesTriVect = table.verticesTriVect;
    const std::vector<Float2>& texCoordTriVect = table.texCoordTriVect;
    FATAL_CHECK(verticesTriVect.size() == texCoordTriVect.size());
    addBuffer_(verticesTriVect, texCoordTriVect, textureId, false, inFacingRuns);
}

// Translucent primitives blend over each other in drawing order: a table
// drawn last keeps its order, without facing runs.
void EnhancedVBO::addBuffer_(const std::vector<Float3>& vertices, const std::vector<Float2>& texCoords,
                             int textureId, bool quads, bool inFacingRuns) {
    if (vertices.empty()) {
        return;
    }
    const int count = static_cast<int>(vertices.size());
    VBO* vbo = NULL;
    if (inFacingRuns) {
        // Scratch space of the thread, kept from buffer to buffer.
        thread_local std::vector<Float3> vertexScratch;
        thread_local std::vector<Float2> texCoordScratch;
        Float3* const sortedVertices = scratchFor(vertexScratch, vertices.size());
        Float2* const sortedTexCoords = scratchFor(texCoordScratch, texCoords.size());
        std::vector<FacingRun> runs;
        if (quads) {
            sortByFacing<4>(vertices, texCoords, sortedVertices, sortedTexCoords, runs);
        } else {
            sortByFacing<3>(vertices, texCoords, sortedVertices, sortedTexCoords, runs);
        }
        vbo = new VBO(count, sortedVertices, sortedTexCoords, textureId, quads);
        vbo->setFacingRuns(runs);
    } else {
        vbo = new VBO(count, vertices.data(), texCoords.data(), textureId, quads);
    }
    FATAL_CHECK(vbo != NULL);
    vbos.push_back(vbo);
    vertexCount += count;
    growBox(vertices);
}

void EnhancedVBO::growBox(const std::vector<Float3>& vertices) {
    float lowX = low.x(), lowY = low.y(), lowZ = low.z();
    float highX = high.x(), highY = high.y(), highZ = high.z();
    for (const Float3& vertex : vertices) {
        lowX = std::min(lowX, vertex.x());
        lowY = std::min(lowY, vertex.y());
        lowZ = std::min(lowZ, vertex.z());
        highX = std::max(highX, vertex.x());
        highY = std::max(highY, vertex.y());
        highZ = std::max(highZ, vertex.z());
    }
    low = Float3(lowX, lowY, lowZ);
    high = Float3(highX, highY, highZ);
}

void EnhancedVBO::draw() const {
    for (auto it = vbos.begin(); it != vbos.end(); ++it) {
        FATAL_CHECK((*it) != NULL);
    }
    if (!isExtensionSupport) {
        return;
    }
    VBO::beginDrawing();
    for (size_t i = 0; i < plainBufferCount; i++) {
        vbos[i]->drawWithArraysEnabled();
    }
    drawDrawnLast(nullptr);
    VBO::endDrawing();
}

// A buffer of an opaque texture not drawn last.
bool EnhancedVBO::isOpaqueBuffer(size_t index) const {
    return index < plainBufferCount && GLManager::isTextureOpaque(vbos[index]->getTextureId());
}

void EnhancedVBO::appendOpaqueBuffers(std::vector<const VBO*>& buffers) const {
    for (size_t i = 0; i < plainBufferCount; i++) {
        if (isOpaqueBuffer(i)) {
            buffers.push_back(vbos[i]);
        }
    }
}

void EnhancedVBO::drawTranslucent(const Float3* viewpoint) const {
    for (size_t i = 0; i < plainBufferCount; i++) {
        if (!isOpaqueBuffer(i)) {
            vbos[i]->drawWithArraysEnabled(viewpoint);
        }
    }
    drawDrawnLast(viewpoint);
}

// The stencil buffer marks the pixels shaded so far in the frame; a
// primitive behind a face marks none.
void EnhancedVBO::drawDrawnLast(const Float3* viewpoint) const {
    if (plainBufferCount == vbos.size()) {
        return;
    }
    const GLint SHADED = 1;
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, SHADED, SHADED);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    for (size_t i = plainBufferCount; i < vbos.size(); i++) {
        vbos[i]->drawWithArraysEnabled(viewpoint);
    }
    glDisable(GL_STENCIL_TEST);
}
