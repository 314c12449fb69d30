/*
 * Reads and writes zone records and answers box queries for a zone: point containment, a stepped
 * segment test and distances to its corners. It also hands shadow work to the fast and static
 * shadow helpers and keeps the cube-type list that zone type ids index. A record is the 32-byte
 * fixed part followed by six face counts, and a positive count n is followed by n points.
 * appendRecords reads runs of records whose counts are all 0 or -1 straight from the buffer, and
 * sends any other record through the field-by-field ByteReader constructor. CubeTypeManager makes
 * itself the global instance when built. initUnused, then getCubeType calls, then freeUnused
 * decide which types lose their sprites.
 */
#include "CubeZone.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ByteReader.h"
#include "Core.h"
#include "CubeZoneFastShadows.h"
#include "CubeZoneStaticShadows.h"
#include "CubesTable.h"
#include "DeviceManager.h"
#include "Errors.h"
#include "MathManager.h"

// Shadow points are copied to and from the file as raw bytes, and the record offsets below count
// on Float3 being exactly three floats with no padding.
static_assert(sizeof(Float3) == 12, "a shadow point is stored as three packed float32");

bool CubeZone::enableShadows = true;

CubeTypeManager* cubeTypeManagerInstance = NULL;

// The cube edge, read from the settings at the first need and as each world starts.
static float SIZE_ONE_CUBE = -1.0f;

namespace {

// In a record, a face count of -1 flags the face wholly in shadow and no points follow it; 0 means
// no points.
const int32_t SHADOWED_FACE_COUNT = -1;
// Where the fixed part of a record holds each value (centre and size first).
const size_t SIZE_OFFSET = sizeof(Float3);
// With 12-byte Float3 the type sits at 24, reserved at 28, and the fixed part ends at 32, matching
// RECORD_HEADER_BYTES.
const size_t TYPE_OFFSET = 2 * sizeof(Float3);
const size_t RESERVED_OFFSET = TYPE_OFFSET + sizeof(int32_t);

// Each value is read where it lies in the record: copying the counts into an
// array first and reading them back one by one stalls on store forwarding.
int32_t int32At(const unsigned char* bytes) {
    int32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

Float3 float3At(const unsigned char* bytes) {
    float values[3];
    std::memcpy(values, bytes, sizeof(values));
    return Float3(values[0], values[1], values[2]);
}

int32_t shadowCountAt(const unsigned char* record, int face) {
    return int32At(record + CubeZone::RECORD_HEADER_BYTES + face * sizeof(int32_t));
}

// Each count is 0 or -1, that is count + 1 taken unsigned is at most 1; the
// six tests are made without branches.
bool hasOnlyPlainCounts(const unsigned char* record) {
    // Worked values: 0 gives 1, not above 1; -1 gives 0xFFFFFFFF + 1, which wraps to 0; 2 gives 3
    // and -2 gives 0xFFFFFFFF, both outside. The bitwise or keeps all six tests evaluated.
    const auto isOutside = [record](int face) { return uint32_t(uint32_t(shadowCountAt(record, face)) + 1u > 1u); };
    return (isOutside(0) | isOutside(1) | isOutside(2) | isOutside(3) | isOutside(4) | isOutside(5)) == 0;
}

// The number of records that would fit whole in what is left of the file if
// none had shadow points, at most most.
size_t plainSizedRecordsLeft(const ByteReader& file, int32_t most) {
    // A negative most counts as zero. With 200 bytes left and 56-byte plain records, at most 3
    // records fit, even when most is 10.
    return std::min(size_t(std::max(most, 0)), size_t(file.left()) / CubeZone::PLAIN_RECORD_BYTES);
}

bool hasShadowedFace(const unsigned char* plainRecord) {
    const auto isShadowed = [plainRecord](int face) {
        // Only -1 counts here; a count of 0 is a face with no shadow data.
        return uint32_t(shadowCountAt(plainRecord, face) == SHADOWED_FACE_COUNT);
    };
    return (isShadowed(0) | isShadowed(1) | isShadowed(2) | isShadowed(3) | isShadowed(4) | isShadowed(5)) != 0;
}

void readRecordPart(ByteReader& file, void* destination, size_t size) {
    // A short read is fatal, so no zone is ever built from a partial record.
    const bool wholeRecord = readExactly(file, destination, size);
    FATAL_CHECK(wholeRecord, "Truncated zone record");
}

// The eight corners of a box, centre plus or minus half the size on each axis.
void getCorners(const Float3& center, const Float3& size, Float3* corners) {
    const Float3 half = size / 2.f;
    for (int i = 0; i < 8; i++) {
        // Bit 0 of i picks the x side, bit 1 y and bit 2 z; i = 5 (binary 101) gives +x, -y, +z.
        corners[i] = Float3(center.x() + ((i & 1) ? half.x() : -half.x()),
                            center.y() + ((i & 2) ? half.y() : -half.y()),
                            center.z() + ((i & 4) ? half.z() : -half.z()));
    }
}

CubeZone readZone(FILE* file) {
    CubeZone zone(Float3(), Float3(), 0);
    // The placeholder is replaced by the zone read from the buffered bytes.
    readThroughBuffer(file, [&zone](ByteReader& bytes) { zone = CubeZone(bytes); });
    return zone;
}

} // namespace

float CubeZone::getSizeOneCube() {
    // A negative value marks the setting as not read yet, so a negative setting is read again on
    // every call.
    if (SIZE_ONE_CUBE < 0.f) {
        readSizeOneCubeSetting();
    }
    return SIZE_ONE_CUBE;
}

void CubeZone::readSizeOneCubeSetting() {
    SIZE_ONE_CUBE = float(deviceManager->getConfig().doubles["size_one_cube"]);
}

CubeZone::CubeZone(const Float3& parCenter, const Float3& parSize, int parType)
    : type(parType), center(parCenter), size(parSize), reserved(0), faceShadowed{} {
}

CubeZone::CubeZone(FILE* file) : CubeZone(readZone(file)) {
}

// A record without shadow points, read in place.
CubeZone::CubeZone(const unsigned char* plainRecord)
    : type(int32At(plainRecord + TYPE_OFFSET)),
      center(float3At(plainRecord)),
      size(float3At(plainRecord + SIZE_OFFSET)),
      reserved(int32At(plainRecord + RESERVED_OFFSET)),
      faceShadowed{} {
    // Only callers that checked hasOnlyPlainCounts pass records here, so no points follow any
    // count and the record is 56 bytes.
    for (int k = 0; k < 6; k++) {
        faceShadowed[k] = shadowCountAt(plainRecord, k) == SHADOWED_FACE_COUNT;
    }
}

int32_t CubeZone::countPlainRecords(const ByteReader& file, int32_t most) {
    const size_t whole = plainSizedRecordsLeft(file, most);
    // The reader is const here, so counting leaves its position where it was; the run ends at the
    // first record that carries points.
    const unsigned char* const first = file.peek(whole * PLAIN_RECORD_BYTES);
    size_t plain = 0;
    while (plain < whole && hasOnlyPlainCounts(first + plain * PLAIN_RECORD_BYTES)) {
        plain++;
    }
    return int32_t(plain);
}

// Records without shadow points are read a run at a time, in place.
bool CubeZone::appendRecords(ByteReader& file, int32_t count, std::vector<CubeZone>& zones) {
    bool anyShadowData = false;
    for (int32_t done = 0; done < count;) {
        // Each run takes as many plain-sized records as both fit in the bytes left and are still
        // wanted.
        const size_t whole = plainSizedRecordsLeft(file, count - done);
        const unsigned char* const first = file.peek(whole * PLAIN_RECORD_BYTES);
        size_t plain = 0;
        for (; plain < whole && hasOnlyPlainCounts(first + plain * PLAIN_RECORD_BYTES); plain++) {
            const unsigned char* const record = first + plain * PLAIN_RECORD_BYTES;
            zones.emplace_back(record);
            anyShadowData = anyShadowData || hasShadowedFace(record);
        }
        // The records were read from peeked bytes, so the position moves past them only once the
        // run is done.
        file.skip(plain * PLAIN_RECORD_BYTES);
        done += int32_t(plain);
        // The run stopped at a record with points, or because no whole plain record fits in what
        // is left. Either way the full reader takes the next record, and a truncated one is fatal
        // there. Each outer pass therefore adds at least one zone.
        if (done < count) {
            zones.emplace_back(file);
            anyShadowData = anyShadowData || zones.back().holdsShadowData();
            done++;
        }
    }
    return anyShadowData;
}

CubeZone::CubeZone(ByteReader& file) : type(0), center(), size(), reserved(0), faceShadowed{} {
    readRecordPart(file, &center, sizeof(center));
    readRecordPart(file, &size, sizeof(size));
    int32_t values[2];
    readRecordPart(file, values, sizeof(values));
    type = values[0];
    reserved = values[1];

    for (int k = 0; k < 6; k++) {
        int32_t count = 0;
        readRecordPart(file, &count, sizeof(count));
        if (count == SHADOWED_FACE_COUNT) {
            faceShadowed[k] = true;
        } else if (count > 0) {
            // The count must fit in the bytes left before the list is sized: with 120 bytes left
            // at most 10 points pass, so a corrupt count cannot size a list beyond the file.
            FATAL_CHECK(count <= bytesLeftInFile(file) / long(sizeof(Float3)), "Corrupt zone record: bad shadow count");
            // Writing through the non-const index makes the six lists on the first face that has
            // points.
            shadowTriangles[k].resize(size_t(count));
            readRecordPart(file, shadowTriangles[k].data(), size_t(count) * sizeof(Float3));
        }
    }
}

void CubeZone::saveToFile(FILE* file) const {
    writeRecord(file, deviceManager->getConfig().bools["fast_shadows"]);
}

void CubeZone::writeRecord(FILE* file, bool fastShadows) const {
    const int32_t values[2] = {type, reserved};
    fwrite(&center, sizeof(center), 1, file);
    fwrite(&size, sizeof(size), 1, file);
    fwrite(values, sizeof(values), 1, file);

    for (int k = 0; k < 6; k++) {
        // With fast shadows on, every face gets a count of 0, so neither flags nor points are
        // stored.
        if (fastShadows) {
            const int32_t none = 0;
            fwrite(&none, sizeof(none), 1, file);
        } else if (faceShadowed[k]) {
            fwrite(&SHADOWED_FACE_COUNT, sizeof(SHADOWED_FACE_COUNT), 1, file);
        } else {
            // When the lists were never made, the const index reads an empty list and the count is
            // 0.
            const int32_t count = int32_t(shadowTriangles[k].size());
            fwrite(&count, sizeof(count), 1, file);
            if (count > 0) {
                fwrite(shadowTriangles[k].data(), sizeof(Float3), shadowTriangles[k].size(), file);
            }
        }
    }
}

bool CubeZone::containsPoint(const Float3& point) const {
    const Float3 half = size / 2.f;
    return center - half <= point && point <= center + half;
}

bool CubeZone::isThere3DIntersectionPoint(const Float3& point) const {
    const int id = type;
    // A negative type is fatal; getCubeType also marks the type used.
    FATAL_CHECK(id >= 0);
    if (!CubeTypeManager::getInstance()->getCubeType(id)->getIsCollidable()) {
        return false;
    }
    return containsPoint(point);
}

bool CubeZone::isThere3DIntersection(const Float3& first, const Float3& second, Float3& hit) const {
    if (!CubeTypeManager::getInstance()->getCubeType(type)->getIsCollidable()) {
        return false;
    }
    // The walk runs only when first lies at a greater x than second; an equal or smaller x returns
    // false at once. It also keeps length above zero for the division below.
    if (!(first.x() > second.x())) {
        return false;
    }
    const Float3 delta = first - second;
    const float length = MathManager::accurateSqrt(Core::dotProduct(delta, delta));
    const Float3 direction = delta / length;
    // steps is the length rounded down. For a length of 3.7, points 0, 1, 2 and 3 units from
    // second are tested, so first itself is reached only when the length is a whole number.
    const int steps = int(length);
    for (int i = 0; i <= steps; i++) {
        const Float3 point = second + direction * float(i);
        if (containsPoint(point)) {
            hit = point;
            return true;
        }
    }
    return false;
}

void CubeZone::calculateFastShadows(const CubesTable& table, bool triangles) {
    // The self-shadowing flags are set even while enableShadows is false; triangles are built only
    // when both enableShadows and triangles are true.
    CubeZoneFastShadows::computeSelfShadowing(faceShadowed);
    if (enableShadows && triangles) {
        CubeZoneFastShadows::computeShadows(table, *this, shadowTriangles);
    }
}

void CubeZone::calculateStaticShadows(const std::vector<CubeZone*>& occluders, const Float3& light) {
    if (enableShadows) {
        // With shadows disabled, the existing lists and flags stay as they were.
        CubeZoneStaticShadows::computeShadows(occluders, this, shadowTriangles, faceShadowed, light);
    }
}

bool CubeZone::holdsShadowData() const {
    // Made lists count as shadow data even when all six are empty.
    if (shadowTriangles.isMade()) {
        return true;
    }
    for (int k = 0; k < 6; k++) {
        if (faceShadowed[k]) {
            return true;
        }
    }
    return false;
}

void CubeZone::removeShadows() {
    // Releasing the lists and clearing the flags makes holdsShadowData false afterwards.
    shadowTriangles.release();
    for (int k = 0; k < 6; k++) {
        faceShadowed[k] = false;
    }
}

void CubeZone::manage() const {
    CubeTypeManager* manager = CubeTypeManager::getInstance();
    // The range test keeps an out-of-range id away from getCubeType's fatal check. The call is
    // made only for its used mark, and the returned type is discarded.
    if (type >= 0 && type < manager->getNbCubeType()) {
        manager->getCubeType(type);
    }
}

float CubeZone::getSmallestDistanceTo(const Float3& point) const {
    Float3 corners[8];
    getCorners(center, size, corners);
    // Any corner distance replaces the float maximum; the biggest starts at 0, which no distance
    // falls below.
    float smallest = std::numeric_limits<float>::max();
    for (const Float3& corner : corners) {
        const float distance = Core::distanceBetween(corner, point);
        if (distance < smallest) {
            smallest = distance;
        }
    }
    return smallest;
}

float CubeZone::getBiggestDistanceTo(const Float3& point) const {
    Float3 corners[8];
    getCorners(center, size, corners);
    float biggest = 0.f;
    for (const Float3& corner : corners) {
        const float distance = Core::distanceBetween(corner, point);
        if (distance > biggest) {
            biggest = distance;
        }
    }
    return biggest;
}

CubeTypeManager::CubeTypeManager() : cubeTypes(), defaultCubeType(NULL) {
    // The manager built last becomes the one getInstance returns.
    cubeTypeManagerInstance = this;
    const bool flags[3] = {true, true, true};
    defaultCubeType = new CubeType("", "", "", "", "", "", flags, false);
}

CubeTypeManager::~CubeTypeManager() {
    removeAllCubeTypes();
    delete defaultCubeType;
    // A deleted list must not stay reachable as the running one.
    if (cubeTypeManagerInstance == this) {
        cubeTypeManagerInstance = NULL;
    }
}

CubeTypeManager* CubeTypeManager::getInstance() {
    return cubeTypeManagerInstance;
}

CubeType* CubeTypeManager::getCubeType(unsigned int id) {
    // The id is unsigned, so a negative int arrives as a large value and fails the check.
    FATAL_CHECK(id < cubeTypes.size());
    CubeType* cubeType = cubeTypes[id];
    cubeType->used = true;
    return cubeType;
}

int CubeTypeManager::addCubeType(const std::string& top, const std::string& bottom, const std::string& front,
                                 const std::string& back, const std::string& left, const std::string& right,
                                 const bool* flags, bool collidable) {
    cubeTypes.push_back(new CubeType(top, bottom, front, back, left, right, flags, collidable));
    // The new type's id is its index, the last one in the list.
    return int(cubeTypes.size()) - 1;
}

void CubeTypeManager::removeLastCubeType() {
    FATAL_CHECK(!cubeTypes.empty());
    delete cubeTypes.back();
    cubeTypes.pop_back();
}

void CubeTypeManager::removeAllCubeTypes() {
    for (CubeType* cubeType : cubeTypes) {
        delete cubeType;
    }
    cubeTypes.clear();
}

void CubeTypeManager::initUnused() {
    for (CubeType* cubeType : cubeTypes) {
        cubeType->used = false;
    }
}

void CubeTypeManager::freeUnused() {
    for (CubeType* cubeType : cubeTypes) {
        // The used marks only reflect this frame if initUnused ran before the frame's getCubeType
        // calls. Types shown in the editor or drawn by a vertex buffer keep their sprites either
        // way.
        if (cubeType->used || cubeType->shownInEditor || cubeType->isDrawnByAVertexBuffer()) {
            continue;
        }
        cubeType->removeSprites();
    }
}
