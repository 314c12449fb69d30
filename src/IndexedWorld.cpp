/*
 * Keeps the playable world as a table of regions, with cube types and scripted object types
 * alongside, and reads, checks, edits, queries and writes it. Loading walks the whole file layout
 * first, checking every count against the bytes left before anything is read or allocated, then
 * replaces the types and loads the regions. Box and ball edits sample the volume, take apart each
 * zone met into single cubes, collect the cubes to keep or add, and merge them back into as few
 * boxes as they can; every box goes through addCubeZone, which splits it into one zone per region.
 * Cube index i maps to the position i times the cube edge, truncated toward zero.
 */
#include "IndexedWorld.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "Core.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "CubesTable.h"
#include "CustomObject.h"
#include "DeviceManager.h"
#include "Errors.h"
#include "FileManager.h"
#include "Platform.h"
#include "Utils.h"
#include "WorldLimits.h"
#include "WorldRegion.h"

namespace {

// The answer of the uppermost-point queries for a column with no cube in it; it is compared by
// equality.
const float LOWEST_FLOAT = -std::numeric_limits<float>::max();
// Added to a region's centre to place the light of its static shadows.
const Float3 SHADOW_LIGHT_OFFSET(-3000.f, 10000.f, -3000.f);

// Smallest sizes of the world file's parts, used to check counts against
// what is left of the file before anything is read or allocated.
const int64_t INT_BYTES = 4;
const int64_t POINT_BYTES = 12;
// Six face-text lengths plus the four bytes skipCubeTypeRecord skips after them.
const int64_t CUBE_TYPE_RECORD_MIN_BYTES = 6 * INT_BYTES + 4;
// A zone header and its six point counts.
const int64_t ZONE_RECORD_MIN_BYTES = int64_t(CubeZone::RECORD_HEADER_BYTES) + 6 * INT_BYTES;
const int64_t OBJECT_RECORD_BYTES = int64_t(CustomObject::RECORD_SIZE);
// A cell's zone list and object list, each a record count and an extra-bytes count.
const int64_t EMPTY_CELL_BYTES = 4 * INT_BYTES;

// Cube cells already in an edit's cube list.
struct CellHash {
    size_t operator()(const Int3& cell) const {
        // Coordinates are taken as their unsigned bits, so negative cells hash too; each is scaled
        // by its own constant and the three are xored.
        const uint64_t x = uint32_t(cell.x());
        const uint64_t y = uint32_t(cell.y());
        const uint64_t z = uint32_t(cell.z());
        return size_t((x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u));
    }
};
typedef std::unordered_set<Int3, CellHash> CellSet;

// Used in place of a size setting beyond its bounds.
const double DEFAULT_SIZE_ONE_CUBE = 1.0;
const int DEFAULT_CUBES_PER_REGION = 16;

bool isFinite(const Float3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

std::string toText(const Int3& v) {
    std::ostringstream text;
    text << "(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
    return text.str();
}

std::string toText(const Float3& v) {
    return "(" + Utils::exactText(v.x()) + ", " + Utils::exactText(v.y()) + ", " + Utils::exactText(v.z()) + ")";
}

// The settings of the cube edge and the region edge, each replaced by its
// default, with an error line, when beyond its bounds; makes the cube edge
// the one every zone uses and returns the region edge in world units.
float regionEdgeFromSettings() {
    XMLSimple& config = deviceManager->getConfig();
    // The setting is repaired in place, so any later read of it sees the default too.
    double& cube = config.doubles["size_one_cube"];
    // Written as a negated range so that NaN is also replaced.
    if (!(cube >= worldlimits::MIN_SIZE_ONE_CUBE && cube <= worldlimits::MAX_SIZE_ONE_CUBE)) {
        std::ostringstream text;
        text << "The setting size_one_cube (" << Utils::exactText(cube) << ") must lie between "
             << worldlimits::MIN_SIZE_ONE_CUBE << " and " << worldlimits::MAX_SIZE_ONE_CUBE << "; the world uses " << DEFAULT_SIZE_ONE_CUBE;
        Errors::printError(text.str());
        cube = DEFAULT_SIZE_ONE_CUBE;
    }
    CubeZone::readSizeOneCubeSetting();
    int& cubes = config.ints["size_one_region"];
    if (cubes < 1 || cubes > worldlimits::MAX_CUBES_PER_REGION) {
        std::ostringstream text;
        text << "The setting size_one_region (" << cubes << ") must lie between 1 and "
             << worldlimits::MAX_CUBES_PER_REGION << "; the world uses " << DEFAULT_CUBES_PER_REGION;
        Errors::printError(text.str());
        cubes = DEFAULT_CUBES_PER_REGION;
    }
    // With a cube edge of 1.0 and 16 cubes per region, regions are 16 units wide.
    return CubeZone::getSizeOneCube() * float(cubes);
}

// index x edge without its fraction (toward zero), for any index.
float truncatedTimesEdge(int64_t index, float edge) {
    // 7 x 2.5 gives 17.5, truncated to 17; -7 x 2.5 gives -17.5, truncated to -17, so both sides
    // of the origin round toward it.
    return std::trunc(float(index) * edge);
}

// The number of cubes along one axis of a box of the given length.
int cubeCount(float length, float sizeOneCube) {
    // Rounded rather than truncated so that a length of 2.9999 edges still counts 3 cubes.
    return int(std::lround(length / sizeOneCube));
}

// How many of start, start + step, start + 2 step, ... lie below limit.
int sampleCount(float start, float limit, float step) {
    int count = 0;
    // Start -1.4, limit 1.4, step 1: -1.4, -0.4 and 0.6 lie below, 1.6 does not, so 3.
    while (start + float(count) * step < limit) {
        count++;
    }
    return count;
}

// The sample count along an axis of an edit, or more than the edit bound.
int64_t boundedSampleCount(float start, float limit, float step) {
    // Estimated in double before the loop, so a huge or NaN span returns over the bound without
    // looping; NaN fails the comparison and lands there.
    const double estimate = std::ceil((double(limit) - double(start)) / double(step));
    if (!(estimate <= double(worldlimits::MAX_EDIT_CUBES))) {
        return worldlimits::MAX_EDIT_CUBES + 1;
    }
    return estimate <= 0.0 ? 0 : sampleCount(start, limit, step);
}

// --- World-file layout walk ---

int32_t readCount(ByteReader& file, int64_t& left) {
    int32_t value = 0;
    // Host byte order; a short read or too few bytes left stops the program.
    FATAL_CHECK(left >= INT_BYTES && readExactly(file, &value, sizeof(value)),
                "Corrupt world file: it ends inside a record");
    left -= INT_BYTES;
    return value;
}

void skipBytes(ByteReader& file, int64_t& left, int64_t bytes) {
    // Negative lengths and lengths past what is left are refused before seeking.
    FATAL_CHECK(bytes >= 0 && bytes <= left && fseek(file, long(bytes), SEEK_CUR) == 0,
                "Corrupt world file: a length runs past the end of the file");
    left -= bytes;
}

void requireRoomFor(int64_t count, int64_t recordBytes, int64_t left) {
    // Compared as a quotient so that count times record size cannot overflow.
    FATAL_CHECK(count >= 0 && count <= left / recordBytes,
                "Corrupt world file: a count is larger than what is left of the file");
}

void skipCubeTypeRecord(ByteReader& file, int64_t& left) {
    for (int face = 0; face < 6; face++) {
        skipBytes(file, left, readCount(file, left));
    }
    skipBytes(file, left, 4);
}

// What the walk finds of the zones against the edges in force: the region
// of the first zone whose cubes do not fit in it. Nothing is checked without
// edges.
struct ZoneFit {
    const IndexedWorld::Edges* edges;
    Int3 region; // the absolute index of the cell being walked
    bool foundOutside;
    Int3 regionOfZoneOutside;
};

[[noreturn]] void reportZoneOutsideItsRegion(const ZoneFit& fit) {
    const Int3& region = fit.regionOfZoneOutside;
    std::ostringstream text;
    text << "The world file was made with another cube edge or region edge: with size_one_cube "
         << fit.edges->sizeOneCube << " and size_one_region "
         << CubesTable::cellsAlongEdge(fit.edges->sizeOneRegion, fit.edges->sizeOneCube)
         << " in force, the cubes of its region (" << region.x() << ", " << region.y() << ", " << region.z()
         << ") do not fit in that region. Play it with the size_one_cube and size_one_region it was made with.";
    FATAL_ERROR(text.str().c_str());
}

void checkZoneFits(const CubeZone& zone, ZoneFit& fit) {
    // The centre of the region being walked, from its absolute index and the region edge in force.
    const Float3 regionCenter = WorldIndexator::regionCenterOfAbsoluteIndex(fit.region, fit.edges->sizeOneRegion);
    if (!CubesTable::doesZoneFit(zone.getCenter(), zone.getSize(), regionCenter, fit.edges->sizeOneCube,
                                 fit.edges->sizeOneRegion)) {
        fit.foundOutside = true;
        fit.regionOfZoneOutside = fit.region;
    }
}

// Checks the zone records that follow: a run of count records without shadow
// points, or (count 1) any record, of which only the centre and size are used.
void checkZonesFit(const ByteReader& file, int32_t count, ZoneFit& fit) {
    // Only the first zone found outside is kept, so checking stops once one is found.
    if (fit.edges == NULL || fit.foundOutside || count == 0) {
        return;
    }
    const size_t stride = CubeZone::PLAIN_RECORD_BYTES;
    // The run is looked at in place without moving the reader, so the skip that follows still
    // starts at the run.
    const unsigned char* const first = file.peek(size_t(count) * stride);
    if (first == NULL) {
        return; // a truncated record: the walk stops there with its own check
    }
    for (int32_t i = 0; i < count; i++) {
        checkZoneFits(CubeZone(first + size_t(i) * stride), fit);
    }
}

void skipZoneRecord(ByteReader& file, int64_t& left) {
    // A header, then six point lists, each a count and 12 bytes per point; counts of 0 or below
    // add nothing.
    skipBytes(file, left, int64_t(CubeZone::RECORD_HEADER_BYTES));
    for (int axis = 0; axis < 6; axis++) {
        const int32_t points = readCount(file, left);
        if (points > 0) {
            requireRoomFor(points, POINT_BYTES, left);
            skipBytes(file, left, points * POINT_BYTES);
        }
    }
}

// Records without shadow points are skipped a run at a time.
void skipZoneRecords(ByteReader& file, int64_t& left, int32_t count, ZoneFit& fit) {
    for (int32_t done = 0; done < count;) {
        // Each pass takes a run of plain records, then one record with points, so every pass moves
        // on even when the run is empty.
        const int32_t plain = CubeZone::countPlainRecords(file, count - done);
        checkZonesFit(file, plain, fit);
        skipBytes(file, left, int64_t(plain) * int64_t(CubeZone::PLAIN_RECORD_BYTES));
        done += plain;
        if (done < count) {
            // Checked before the skip, since the check reads at the reader's current position.
            checkZonesFit(file, 1, fit);
            skipZoneRecord(file, left);
            done++;
        }
    }
}

// One list of a cell; false when its extra-bytes count is not 0 (the loader
// stops there with its own check, so the walk need not go further).
bool skipList(ByteReader& file, int64_t& left, bool objects, ZoneFit& fit) {
    const int32_t count = readCount(file, left);
    // The count is checked against the smallest record of its kind before any record is walked.
    requireRoomFor(count, objects ? OBJECT_RECORD_BYTES : ZONE_RECORD_MIN_BYTES, left);
    if (readCount(file, left) != 0) {
        return false;
    }
    if (objects) {
        skipBytes(file, left, int64_t(count) * OBJECT_RECORD_BYTES);
    } else {
        skipZoneRecords(file, left, count, fit);
    }
    return true;
}

// The absolute region index of a file cell: the cells run x outermost, z innermost.
Int3 regionOfCell(int64_t cell, const Int3& origin, const Int3& size) {
    // With size (2, 3, 4), cell 17 gives z = 17 % 4 = 1, y = 17 / 4 % 3 = 1, x = 17 / 4 / 3 = 1,
    // since 1 x 12 + 1 x 4 + 1 = 17.
    const int64_t z = cell % size.z();
    const int64_t y = cell / size.z() % size.y();
    const int64_t x = cell / size.z() / size.y();
    return origin + Int3(int(x), int(y), int(z));
}

// The number of cells of a table that holds the indices -1 and 0 on every
// axis and whose empty cells fit in what is left of the file.
int64_t checkedCellCount(const Int3& origin, const Int3& size, int64_t left) {
    bool holdsOrigin = true;
    for (int axis = 0; axis < 3; axis++) {
        // Origin -2 with size 3 covers -2, -1 and 0 and passes; origin 0 or size 1 from -1 fails.
        holdsOrigin = holdsOrigin && size[axis] > 0 && origin[axis] <= -1 && int64_t(origin[axis]) + size[axis] > 0;
    }
    FATAL_CHECK(holdsOrigin, "Corrupt world file: the region table must hold the region indices -1 and 0");
    const int64_t limit = left / EMPTY_CELL_BYTES;
    int64_t cells = 1;
    for (int axis = 0; axis < 3; axis++) {
        // The product is built axis by axis against left / 16, so it cannot overflow and every
        // cell has room for its two empty lists.
        FATAL_CHECK(size[axis] <= limit / cells, "Corrupt world file: more regions than the file holds");
        cells *= size[axis];
    }
    return cells;
}

Int3 readInt3(ByteReader& file, int64_t& left) {
    const int32_t x = readCount(file, left);
    const int32_t y = readCount(file, left);
    const int32_t z = readCount(file, left);
    return Int3(x, y, z);
}

} // namespace

// --- Construction and frame ---

IndexedWorld::IndexedWorld(const Font& font, const std::string& worldFile, SoundManager* soundManager)
    : WorldIndexator(regionEdgeFromSettings()),
      cotm(new CustomObjectTypeManager(font, soundManager)),
      cubeTypeManager(new CubeTypeManager()),
      lastDrawDistance(0.f) {
    clearAndLoadWorldFromFile(worldFile);
}

IndexedWorld::~IndexedWorld() {
    FATAL_CHECK(cotm != NULL && cubeTypeManager != NULL);
    delete cubeTypeManager;
    delete cotm;
}

void IndexedWorld::manage() {
    // The managers' unused tracking is reset here and freed from at the end of draw.
    cubeTypeManager->initUnused();
    cotm->initUnused();
    manageGlobalObjects();
    // Uses the distance of the last draw, which is 0 until the first draw.
    WorldIndexator::manage(lastDrawDistance);
}

void IndexedWorld::draw(float distance, bool drawAlsoPositionCube, bool drawRegionBoxes) {
    CustomObject::drawAlsoPositionCube = drawAlsoPositionCube;
    lastDrawDistance = distance;
    WorldIndexator::draw(distance, drawRegionBoxes);
    cubeTypeManager->freeUnused();
    cotm->freeUnused();
}

// --- Cube types ---

CubeType* IndexedWorld::getCubeType(int id) {
    return cubeTypeManager->getCubeType(unsigned(id));
}

int IndexedWorld::getNbCubeType() const {
    return cubeTypeManager->getNbCubeType();
}

int IndexedWorld::addCubeType(const std::string& top, const std::string& bottom, const std::string& front,
                              const std::string& back, const std::string& left, const std::string& right,
                              const bool* flags, bool collidable) {
    std::cout << "Add cube type with " << top << ", etc. and collidable = " << (collidable ? 1 : 0) << std::endl;
    return cubeTypeManager->addCubeType(top, bottom, front, back, left, right, flags, collidable);
}

void IndexedWorld::removeLastCubeType() {
    // Zones of the last type go first, so none is left using the id being removed.
    removeAllCubeZonesWithCubeType(getNbCubeType() - 1);
    cubeTypeManager->removeLastCubeType();
}

// --- Scripted objects ---

void IndexedWorld::setCustomObjectsCallback(CustomObjectsCallback* callback) {
    setGeneralCustomObjectsCallback(callback);
}

void IndexedWorld::freeCustomObjects() {
    cotm->initUnused();
    cotm->freeUnused();
}

void IndexedWorld::addCustomObject(const Float3& position, int type, bool global, const std::string& init) {
    // An object outside the world is refused with an error line; inside it, adding must succeed or
    // the program stops.
    if (!isInsideWorld(position)) {
        Errors::printError("No object placed at " + toText(position) + ": " + outsideWorldText());
        return;
    }
    const CustomObject object(position, type, global, init);
    const bool res = addElement(object);
    FATAL_CHECK(res);
}

void IndexedWorld::addCustomObject(const Int3& cube, int type, bool global) {
    addCustomObject(getCubeCorner(cube), type, global, "");
}

bool IndexedWorld::addCustomObjectOnUppermostPoint(int x, int z, int type) {
    const float e = getSizeOneCube();
    const float px = truncatedTimesEdge(x, e);
    const float pz = truncatedTimesEdge(z, e);
    // The column through the cube's centre: its corner lies on the sides of
    // the zones around it, which the column test leaves out.
    const float y = getUppermostYPoint(px + e / 2.f, pz + e / 2.f);
    // An empty column places nothing.
    if (y == LOWEST_FLOAT) {
        return false;
    }
    addCustomObject(Float3(px, y, pz), type, false, "");
    return true;
}

namespace {

// A removal that shrinks the table when it emptied a region.
bool removeAndShrink(WorldIndexator& table, const Float3& position, const std::function<bool()>& removal) {
    // Emptiness is read before the removal, so the table only shrinks when this removal emptied
    // the region.
    const bool wasEmpty = table.isRegionEmpty(position);
    const bool removed = removal();
    if (removed && !wasEmpty && table.isRegionEmpty(position)) {
        table.removeUnusedRegions();
    }
    return removed;
}

} // namespace

bool IndexedWorld::removeCustomObject(const Float3& position, bool nearest) {
    return removeAndShrink(*this, position,
                           [&]() { return WorldIndexator::removeCustomObject(position, nearest); });
}

bool IndexedWorld::removeCubeZone(const Float3& position, bool nearest) {
    return removeAndShrink(*this, position, [&]() { return WorldIndexator::removeCubeZone(position, nearest); });
}

// --- Cube zones ---

void IndexedWorld::getCenterAndSizeFromPos1AndPos2_(const Int3& position1, const Int3& position2, Float3& center,
                                                    Float3& size) const {
    Int3 positionMin;
    Int3 positionMax;
    for (unsigned axis = 0; axis < 3; axis++) {
        // Corners may come in any order. Corners (2, 0, 5) and (0, 3, 4) with edge 1 give size (2,
        // 3, 1) and centre (1, 1.5, 4.5); a box flat on any axis stops the program.
        positionMin[axis] = std::min(position1[axis], position2[axis]);
        positionMax[axis] = std::max(position1[axis], position2[axis]);
    }
    FATAL_CHECK(positionMin.x() != positionMax.x() && positionMin.y() != positionMax.y() &&
                positionMin.z() != positionMax.z());
    const float e = getSizeOneCube();
    for (unsigned axis = 0; axis < 3; axis++) {
        // The difference is taken in 64 bits so that far-apart indices cannot overflow.
        size[axis] = truncatedTimesEdge(int64_t(positionMax[axis]) - positionMin[axis], e);
        center[axis] = truncatedTimesEdge(positionMin[axis], e) + size[axis] / 2.f;
    }
}

bool IndexedWorld::addCubeZone(const Int3& position1, const Int3& position2, int type) {
    FATAL_CHECK(position1.x() != position2.x() && position1.y() != position2.y() && position1.z() != position2.z());
    Float3 center;
    Float3 size;
    getCenterAndSizeFromPos1AndPos2_(position1, position2, center, size);
    return addCubeZone(center, size, type);
}

bool IndexedWorld::addCubeZone(const Float3& center, const Float3& parSize, int type) {
    FATAL_CHECK(parSize >= Float3(0.f,0.f,0.f));
    const Float3 lo = center - parSize / 2.f;
    const Float3 hi = center + parSize / 2.f;
    // A box with either corner outside the world is refused whole, with an error line.
    if (!isInsideWorld(lo) || !isInsideWorld(hi)) {
        Errors::printError("No cubes added from " + toText(lo) + " to " + toText(hi) + ": " + outsideWorldText());
        return false;
    }
    const Int3 tLo = getTableRegionIndexFromRealPosition(lo);
    const Int3 tHi = getTableRegionIndexFromRealPosition(hi);
    // A box inside one table region is added as a single zone.
    if (tLo == tHi) {
        return addCubeZone_(center, parSize, type);
    }
    // Absolute indices: a piece that grows the table moves its origin, and
    // the pieces still to come must keep their place in the world.
    const Int3 aLo = tLo + tableRegionOrigin;
    const Int3 aHi = tHi + tableRegionOrigin;
    // Each region the box touches gets the part of the box inside it: inner bounds are region
    // faces, outer bounds the box's own. With regions 16 wide, x from 10 to 20 gives pieces 10 to
    // 16 and 16 to 20.
    const float h = sizeOneRegion / 2.f;
    for (int x = aLo.x(); x <= aHi.x(); x++) {
        for (int y = aLo.y(); y <= aHi.y(); y++) {
            for (int z = aLo.z(); z <= aHi.z(); z++) {
                const Int3 a(x, y, z);
                Float3 lower;
                Float3 upper;
                bool touchesOnly = false;
                for (unsigned axis = 0; axis < 3; axis++) {
                    const float m = sizeOneRegion * (float(a[axis]) + 0.5f);
                    lower[axis] = a[axis] == aLo[axis] ? lo[axis] : m - h;
                    upper[axis] = a[axis] == aHi[axis] ? hi[axis] : m + h;
                    // A corner lying on a region face can put the last region past the box, giving
                    // a piece of no thickness; such pieces are skipped.
                    touchesOnly = touchesOnly || lower[axis] == upper[axis];
                }
                // The first piece that fails ends the add; pieces already added stay.
                if (!touchesOnly && !addCubeZone_((lower + upper) / 2.f, upper - lower, type)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool IndexedWorld::addCubeZone_(const Float3& center, const Float3& parSize, int type) {
    FATAL_CHECK(parSize >= Float3(0.f,0.f,0.f));
    return addElement(CubeZone(center, parSize, type));
}

// --- Shadows and sizes ---

bool IndexedWorld::getEnableShadows() const {
    return CubeZone::enableShadows;
}

void IndexedWorld::setEnableShadows(bool enable) {
    CubeZone::enableShadows = enable;
    // Static data is reset so it is rebuilt with the new setting.
    resetStaticData();
}

float IndexedWorld::getSizeOneCube() const {
    return CubeZone::getSizeOneCube();
}

int IndexedWorld::getCubesSizeOneRegion() const {
    // Region 16 units wide with cubes of 0.5 gives 32.
    return int(sizeOneRegion / getSizeOneCube());
}

Float3 IndexedWorld::getCubeCorner(const Int3& cube) const {
    const float e = getSizeOneCube();
    return Float3(truncatedTimesEdge(cube.x(), e), truncatedTimesEdge(cube.y(), e), truncatedTimesEdge(cube.z(), e));
}

float IndexedWorld::getWorldLimit() const {
    return float(worldlimits::REGIONS_FROM_ORIGIN) * sizeOneRegion;
}

int IndexedWorld::getCubeIndexLimit() const {
    return worldlimits::REGIONS_FROM_ORIGIN * getCubesSizeOneRegion();
}

bool IndexedWorld::isInsideWorld(const Float3& position) const {
    const float limit = getWorldLimit();
    return isFinite(position) && std::fabs(position.x()) <= limit && std::fabs(position.y()) <= limit &&
           std::fabs(position.z()) <= limit;
}

bool IndexedWorld::isCubeInsideWorld(const Int3& cube) const {
    const int limit = getCubeIndexLimit();
    // Taken in 64 bits so that the lowest int has an absolute value.
    return std::abs(int64_t(cube.x())) <= limit && std::abs(int64_t(cube.y())) <= limit &&
           std::abs(int64_t(cube.z())) <= limit;
}

std::string IndexedWorld::outsideWorldText() const {
    std::ostringstream text;
    text << "positions must be finite and lie within " << getWorldLimit() << " of the origin on every axis";
    return text.str();
}

void IndexedWorld::swapTwoRegions(const Float3& position, const Int3& offset) {
    const Int3 t = getTableRegionIndexFromRealPosition(position);
    WorldIndexator::swapTwoRegions(t, t + offset);
}

// --- World file ---

FileHandle IndexedWorld::openWorldFile_(const std::string& fileName) {
    FileHandle fd = openFile(fileName, "rb");
    FATAL_CHECK(fd != NULL);
    // Six zeroed bytes, so the five read stay a terminated text even after a short read.
    char buf[6] = {0};
    readExactly(fd.get(), buf, 5); // a short read leaves a shorter text
    FATAL_CHECK(std::string(buf) == std::string("WORLD"));
    int32_t versionFile = -1;
    if (!readExactly(fd.get(), &versionFile, sizeof(versionFile))) {
        // A short read leaves -1, which the version check then refuses.
        versionFile = -1;
    }
    FATAL_CHECK(versionFile == 1);
    return fd;
}

void IndexedWorld::checkWorldFileLayout(FILE* file, const Edges* edges) {
    // The position is put back afterwards, so the caller reads on from where it was.
    const long start = ftell(file);
    const FileBytes bytes(file);
    checkWorldFileLayout(ByteReader(bytes), edges);
    fseek(file, start, SEEK_SET);
}

void IndexedWorld::checkWorldFileLayout(ByteReader file, const Edges* edges) {
    // The walk follows the file's order: type count, types, table origin and size, then per cell
    // its zone list and its object list.
    int64_t left = bytesLeftInFile(file);
    const int32_t typeCount = readCount(file, left);
    requireRoomFor(typeCount, CUBE_TYPE_RECORD_MIN_BYTES, left);
    for (int32_t i = 0; i < typeCount; i++) {
        skipCubeTypeRecord(file, left);
    }
    const Int3 origin = readInt3(file, left);
    const Int3 size = readInt3(file, left);
    const int64_t cells = checkedCellCount(origin, size, left);
    ZoneFit fit{edges, Int3(), false, Int3()};
    for (int64_t i = 0; i < cells; i++) {
        // The absolute region of a cell is only worked out when edges are given.
        fit.region = edges != NULL ? regionOfCell(i, origin, size) : Int3();
        if (!skipList(file, left, false, fit) || !skipList(file, left, true, fit)) {
            return;
        }
    }
    // Only a file whose layout is sound gets this report.
    if (fit.foundOutside) {
        reportZoneOutsideItsRegion(fit);
    }
}

IndexedWorld::Edges IndexedWorld::edgesInForce() const {
    return Edges{getSizeOneCube(), sizeOneRegion};
}

void IndexedWorld::clearAndLoadWorldFromFile(const std::string& fileName) {
    std::cout << "==== Loading world from file '" << fileName << "'" << std::endl;
    const FileBytes bytes(openWorldFile_(fileName).get());
    ByteReader file(bytes);
    const Edges edges = edgesInForce();
    // The reader is passed by value, so the walk does not move this one; the file is checked whole
    // before the current types are removed.
    checkWorldFileLayout(file, &edges);
    cubeTypeManager->removeAllCubeTypes();
    int32_t typeCount = 0;
    // Reads the type count again from the start the walk began at.
    FATAL_CHECK(readExactly(file, &typeCount, sizeof(typeCount)));
    for (int32_t i = 0; i < typeCount; i++) {
        cubeTypeManager->cubeTypes.push_back(new CubeType(file));
    }
    clearAll();
    loadWorldFromFile(file);
    std::cout << "==== Loading world done" << std::endl;
}

void IndexedWorld::addWorldFromFile(const std::string& fileName) {
    const FileBytes bytes(openWorldFile_(fileName).get());
    ByteReader file(bytes);
    const Edges edges = edgesInForce();
    checkWorldFileLayout(file, &edges);
    // The count and skipped types are read without updating left, so left is taken again before
    // the table header.
    int64_t left = bytesLeftInFile(file);
    const int32_t typeCount = readCount(file, left);
    // The added regions use the cube types of this world: the file's are skipped.
    for (int32_t i = 0; i < typeCount; i++) {
        CubeTypeRecord::read(file);
    }
    left = bytesLeftInFile(file);
    const Int3 origin = readInt3(file, left);
    const Int3 size = readInt3(file, left);
    // The table is grown to hold the file's lowest and highest absolute regions before any cell
    // loads, and the origin is read afresh after each growth.
    for (const Int3& corner : {origin, origin + size - Int3(1, 1, 1)}) {
        if (!isIndexInTableRegion(corner - tableRegionOrigin)) {
            rescaleTableRegionsToInclude(corner);
        }
    }
    // Each file cell goes to the region of its own absolute index.
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                WorldRegion* const region =
                    getWorldRegionFromTableRegionIndex(origin + Int3(x, y, z) - tableRegionOrigin);
                // Zones then objects, the order the walk checked.
                region->loadFromFile(file, false);
                region->loadFromFile(file, true);
            }
        }
    }
}

bool IndexedWorld::writeWorld(FILE* file) {
    const int32_t version = 1;
    const int32_t typeCount = getNbCubeType();
    // Header, version 1, types and table in the same order the loader reads them.
    fwrite("WORLD", 1, 5, file);
    fwrite(&version, sizeof(version), 1, file);
    fwrite(&typeCount, sizeof(typeCount), 1, file);
    for (int id = 0; id < typeCount; id++) {
        getCubeType(id)->saveToFile(file);
    }
    WorldIndexator::saveWorldToFile(file);
    // A failed write anywhere shows in the stream's error flag.
    return ferror(file) == 0;
}

namespace {

// True when no file is at the path, or the file there may be written.
bool isWritableOrAbsent(const std::string& fileName) {
    // An existing file must open for update; otherwise the save is refused and nothing is written.
    return openFile(fileName, "rb") == NULL || openFile(fileName, "r+b") != NULL;
}

} // namespace

bool IndexedWorld::saveWorldToFile(const std::string& fileName) {
    std::cout << "==== Saving world to file '" << fileName << "'" << std::endl;
    const bool saved = isWritableOrAbsent(fileName) &&
                       FileManager::writeFileDurably(fileName, [this](FILE* file) { return writeWorld(file); });
    if (!saved) {
        Errors::printError("The world could not be saved to '" + fileName + "'; the file there is unchanged");
        return false;
    }
    std::cout << "==== World saved to file" << std::endl;
    return true;
}

// --- Edits ---

struct IndexedWorld::EditCubes {
    // The list keeps cubes in the order found; the set answers holds without a search.
    std::vector<CubeEntry> list;
    CellSet cells;

    void add(const Int3& cell, int type) {
        list.push_back(CubeEntry(cell.x(), cell.y(), cell.z(), type));
        cells.insert(cell);
    }
    bool holds(const Int3& cell) const { return cells.count(cell) != 0; }
};

Int3 IndexedWorld::cubeIndexOf(const Float3& position) const {
    const float e = getSizeOneCube();
    // Floor rather than truncation, so -0.5 with edge 1 lies in cube -1, not 0.
    return Int3(int(std::floor(position.x() / e)), int(std::floor(position.y() / e)),
                int(std::floor(position.z() / e)));
}

// At one sample: the first collidable zone there is taken apart and the
// cubes it keeps are listed; an empty cell is filled when a type is given,
// unless a cube is already listed for it.
void IndexedWorld::editAtSample(const Float3& sample, int fillType, const KeepCube& keep, EditCubes& cubes) {
    Float3 zoneCenter;
    Float3 zoneSize;
    const int zoneType = getCollidingCubeInfos(sample, zoneCenter, zoneSize);
    if (zoneType == -1) {
        const Int3 cell = cubeIndexOf(sample);
        if (fillType != -1 && !cubes.holds(cell)) {
            cubes.add(cell, fillType);
        }
        return;
    }
    // The whole zone is removed; only the cubes keep accepts come back, through the list.
    WorldIndexator::removeCubeZone(sample, false);
    const float e = getSizeOneCube();
    const Float3 first = zoneCenter - zoneSize / 2.f;
    // A zone of size (3, 1, 2) with edge 1 gives 6 cubes, their centres half an edge in from its
    // low corner.
    const Int3 count(cubeCount(zoneSize.x(), e), cubeCount(zoneSize.y(), e), cubeCount(zoneSize.z(), e));
    for (int i = 0; i < count.x(); i++) {
        for (int j = 0; j < count.y(); j++) {
            for (int k = 0; k < count.z(); k++) {
                const Float3 cubeCenter = first + Float3(float(i) + 0.5f, float(j) + 0.5f, float(k) + 0.5f) * e;
                if (keep(cubeCenter)) {
                    cubes.add(cubeIndexOf(cubeCenter), zoneType);
                }
            }
        }
    }
}

// An edit that would visit more than the edit bound, or reach beyond the
// world, is refused whole with an error line.
bool IndexedWorld::isEditAllowed_(const std::string& edit, const Float3& center, const Float3& halfSize,
                                  const Int3& samples) const {
    if (!isInsideWorld(center - halfSize) || !isInsideWorld(center + halfSize)) {
        Errors::printError("No " + edit + ": " + outsideWorldText());
        return false;
    }
    // The product is taken in 64 bits; each axis is checked on its own as well.
    const int64_t cubes = int64_t(samples.x()) * samples.y() * samples.z();
    if (samples.x() > worldlimits::MAX_EDIT_CUBES || samples.y() > worldlimits::MAX_EDIT_CUBES ||
        samples.z() > worldlimits::MAX_EDIT_CUBES || cubes > worldlimits::MAX_EDIT_CUBES) {
        std::ostringstream text;
        text << "No " << edit << ": one edit may visit at most " << worldlimits::MAX_EDIT_CUBES << " cubes";
        Errors::printError(text.str());
        return false;
    }
    return true;
}

void IndexedWorld::removeCubesParallelepipedHole_(const Float3& center, const Float3& size, bool inverse,
                                                  int cubeType) {
    // With a fill type every cube met is kept and empty sampled cells are filled; with -1, inverse
    // false keeps what lies outside the box and inverse true what lies inside.
    editBox_(center, size, inverse, cubeType, "at " + toText(center));
}

void IndexedWorld::editCubesBox(const Int3& corner1, const Int3& corner2, int cubeType) {
    Float3 center;
    Float3 size;
    getCenterAndSizeFromPos1AndPos2_(corner1, corner2, center, size);
    editBox_(center, size, false, cubeType, "between cubes " + toText(corner1) + " and " + toText(corner2));
}

void IndexedWorld::editBox_(const Float3& center, const Float3& size, bool inverse, int cubeType,
                            const std::string& place) {
    const float e = getSizeOneCube();
    // The sampled span is the half size less a tenth of an edge, so samples stay off the box's
    // faces.
    const Float3 g = size / 2.f - Float3(0.1f * e, 0.1f * e, 0.1f * e);
    const KeepCube keep = [&](const Float3& cubeCenter) {
        bool inside = true;
        for (unsigned axis = 0; axis < 3; axis++) {
            const float d = center[axis] - cubeCenter[axis] - 0.2f * e;
            inside = inside && -g[axis] < d && d < g[axis];
        }
        return cubeType != -1 || inside == inverse;
    };
    // A non-finite size or a centre outside the world is refused before any sample count is worked
    // out.
    if (!isFinite(size) || !isInsideWorld(center)) {
        Errors::printError("No box edit of size " + toText(size) + " " + place + ": " + outsideWorldText());
        return;
    }
    // Size 4 with edge 1 gives half span 1.9 and samples -1.9, -0.9, 0.1, 1.1: 4 along that axis.
    const Int3 samples(int(boundedSampleCount(-g.x(), g.x(), e)), int(boundedSampleCount(-g.y(), g.y(), e)),
                       int(boundedSampleCount(-g.z(), g.z(), e)));
    if (!isEditAllowed_("box edit " + place, center, size / 2.f, samples)) {
        return;
    }
    // Cubes are collected over every sample and added once at the end, merged into boxes.
    EditCubes cubes;
    for (int i = 0; i < samples.x(); i++) {
        for (int j = 0; j < samples.y(); j++) {
            for (int k = 0; k < samples.z(); k++) {
                const Float3 offset(-g.x() + float(i) * e, -g.y() + float(j) * e, -g.z() + float(k) * e);
                editAtSample(center + offset, cubeType, keep, cubes);
            }
        }
    }
    addCubes_(cubes.list);
}

void IndexedWorld::removeCubesSphericalHole_(const Float3& center, float radius, bool inverse, int cubeType) {
    editBall_(center, radius, inverse, cubeType, "at " + toText(center));
}

void IndexedWorld::editCubesBall(const Int3& centre, float radius, int cubeType) {
    editBall_(getCubeCorner(centre), radius, false, cubeType, "at cube " + toText(centre));
}

// The cells a fill of the ball fills are those whose sample lies in the
// ball; emptying removes the cubes of exactly those cells, so that a hole
// takes away what a fill of the same ball put in, whatever the radius.
void IndexedWorld::editBall_(const Float3& center, float radius, bool inverse, int cubeType,
                             const std::string& place) {
    const float e = getSizeOneCube();
    // Samples start half an edge past -reach: radius 2 with edge 1 gives reach 3, start -2.5 and
    // samples -2.5 to 2.5, 6 per axis.
    const float reach = radius + e;
    if (!isInsideWorld(center) || !std::isfinite(radius)) {
        Errors::printError("No ball edit " + place + ": " + outsideWorldText() + ", and the radius must be finite");
        return;
    }
    const float start = e / 2.f - reach;
    const int64_t count = boundedSampleCount(start, reach, e);
    // Capped at the bound plus one so the int stays in range; isEditAllowed_ then refuses it.
    const int samples = int(std::min(count, worldlimits::MAX_EDIT_CUBES + 1));
    if (!isEditAllowed_("ball edit " + place, center, Float3(reach, reach, reach), Int3(samples, samples, samples))) {
        return;
    }
    const auto sampleAt = [&](int i, int j, int k) {
        return center + Float3(start + float(i) * e, start + float(j) * e, start + float(k) * e);
    };
    // The cells of the ball are found first, so keep and fill both decide by the same cells.
    CellSet ballCells;
    for (int i = 0; i < samples; i++) {
        for (int j = 0; j < samples; j++) {
            for (int k = 0; k < samples; k++) {
                if (Core::distanceBetween(center, sampleAt(i, j, k)) <= radius) {
                    ballCells.insert(cubeIndexOf(sampleAt(i, j, k)));
                }
            }
        }
    }
    const KeepCube keep = [&](const Float3& cubeCenter) {
        const bool inside = ballCells.count(cubeIndexOf(cubeCenter)) != 0;
        return cubeType != -1 || inside == inverse;
    };
    EditCubes cubes;
    for (int i = 0; i < samples; i++) {
        for (int j = 0; j < samples; j++) {
            for (int k = 0; k < samples; k++) {
                const Float3 sample = sampleAt(i, j, k);
                // Empty cells are only filled inside the ball.
                const int fillType = ballCells.count(cubeIndexOf(sample)) != 0 ? cubeType : -1;
                editAtSample(sample, fillType, keep, cubes);
            }
        }
    }
    addCubes_(cubes.list);
}

void IndexedWorld::addCubes_(const std::vector<CubeEntry>& cubes) {
    if (cubes.empty()) {
        return;
    }
    // The cubes' bounding box becomes a grid, x fastest, with -1 for empty; a later entry for the
    // same cell overwrites an earlier one.
    Int3 minimum(cubes[0].x(), cubes[0].y(), cubes[0].z());
    Int3 maximum = minimum;
    for (const CubeEntry& cube : cubes) {
        for (unsigned axis = 0; axis < 3; axis++) {
            minimum[axis] = std::min(minimum[axis], cube[axis]);
            maximum[axis] = std::max(maximum[axis], cube[axis]);
        }
    }
    const Int3 sizeTableCubes = maximum - minimum + Int3(1, 1, 1);
    std::vector<int> grid(size_t(sizeTableCubes.x()) * size_t(sizeTableCubes.y()) * size_t(sizeTableCubes.z()), -1);
    for (const CubeEntry& cube : cubes) {
        const int x = cube.x() - minimum.x();
        const int y = cube.y() - minimum.y();
        const int z = cube.z() - minimum.z();
        FATAL_CHECK(x>=0 && y>=0 && z>=0);
        FATAL_CHECK(x<sizeTableCubes.x() && y<sizeTableCubes.y() && z<sizeTableCubes.z());
        grid[size_t(x) + size_t(sizeTableCubes.x()) * (size_t(y) + size_t(sizeTableCubes.y()) * size_t(z))] =
            cube[3];
    }
    const float e = getSizeOneCube();
    // The grid's low corner, its index times the edge without truncation.
    const Float3 origin(float(minimum.x()) * e, float(minimum.y()) * e, float(minimum.z()) * e);
    optimizedAddCubeZones_(grid.data(), sizeTableCubes, origin);
}

namespace {

// The cells of a grid stored x fastest.
class GridView {
public:
    GridView(int* cells, const Int3& size) : cells(cells), size(size) {}

    int& at(int x, int y, int z) const {
        return cells[size_t(x) + size_t(size.x()) * (size_t(y) + size_t(size.y()) * size_t(z))];
    }

    // True when every cell of the box [from, from + extent) holds type.
    bool boxHolds(const Int3& from, const Int3& extent, int type) const {
        for (int z = from.z(); z < from.z() + extent.z(); z++) {
            for (int y = from.y(); y < from.y() + extent.y(); y++) {
                for (int x = from.x(); x < from.x() + extent.x(); x++) {
                    if (at(x, y, z) != type) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    void clearBox(const Int3& from, const Int3& extent) const {
        for (int z = from.z(); z < from.z() + extent.z(); z++) {
            for (int y = from.y(); y < from.y() + extent.y(); y++) {
                for (int x = from.x(); x < from.x() + extent.x(); x++) {
                    at(x, y, z) = -1;
                }
            }
        }
    }

    // The box grown from a seed along x, then y, then z over cells of its type.
    Int3 growBox(const Int3& seed) const {
        // Grows along x while cells match, then adds rows of that width along y, then layers along
        // z: a 3 x 2 block of one type from its corner gives (3, 2, 1).
        const int type = at(seed.x(), seed.y(), seed.z());
        Int3 extent(1, 1, 1);
        while (seed.x() + extent.x() < size.x() && at(seed.x() + extent.x(), seed.y(), seed.z()) == type) {
            extent.x()++;
        }
        while (seed.y() + extent.y() < size.y() &&
               boxHolds(Int3(seed.x(), seed.y() + extent.y(), seed.z()), Int3(extent.x(), 1, 1), type)) {
            extent.y()++;
        }
        while (seed.z() + extent.z() < size.z() &&
               boxHolds(Int3(seed.x(), seed.y(), seed.z() + extent.z()), Int3(extent.x(), extent.y(), 1), type)) {
            extent.z()++;
        }
        return extent;
    }

private:
    int* cells;
    Int3 size;
};

} // namespace

void IndexedWorld::optimizedAddCubeZones_(int* cubes, const Int3& size, const Float3& origin) {
    const GridView grid(cubes, size);
    const float e = getSizeOneCube();
    // Each cell still holding a type seeds a box, which is added as one zone and cleared, so none
    // of its cells seeds again.
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                const int ctinit = grid.at(x, y, z);
                if (ctinit == -1) {
                    continue;
                }
                const Int3 seed(x, y, z);
                const Int3 extent = grid.growBox(seed);
                FATAL_CHECK(ctinit > -1);
                const Float3 boxSize = Float3(float(extent.x()), float(extent.y()), float(extent.z())) * e;
                const Float3 boxCenter =
                    origin + Float3(float(x), float(y), float(z)) * e + boxSize / 2.f;
                // A box that cannot be placed is reported and still cleared, so its cubes are
                // gone.
                if (!addCubeZone(boxCenter, boxSize, ctinit)) {
                    Errors::printError("Cubes lost: a merged box could not be placed at " + toText(boxCenter));
                }
                grid.clearBox(seed, extent);
            }
        }
    }
}

void IndexedWorld::optimizeCubesRegion(const Float3& position) {
    if (isRegionEmpty(position)) {
        return;
    }
    const Int3 t = getTableRegionIndexFromRealPosition(position);
    const Float3 c = getRealPositionRegionCenterFromTableRegionIndex(t);
    std::cout << "Optimizing (" << t.x() << "," << t.y() << "," << t.z() << ") ... " << std::flush;
    Int3 size;
    // A copy of the region's cube grid, deleted here with delete[]; the region's zones are
    // cleared, then added back merged from its low corner.
    int* const grid = getTableOfCubesCopy(position, size);
    clearRegion(position, false);
    const float h = sizeOneRegion / 2.f;
    optimizedAddCubeZones_(grid, size, c - Float3(h, h, h));
    delete[] grid;
    std::cout << "done." << std::endl;
}

void IndexedWorld::optimizeCubesAll() {
    std::cout << "Optimizing ... (size=" << tableRegionSize << ")" << std::endl;
    for (int x = 0; x < tableRegionSize.x(); x++) {
        for (int y = 0; y < tableRegionSize.y(); y++) {
            for (int z = 0; z < tableRegionSize.z(); z++) {
                // Each table cell is reached through its centre.
                optimizeCubesRegion(getRealPositionRegionCenterFromTableRegionIndex(Int3(x, y, z)));
            }
        }
    }
    std::cout << "... optimizing done." << std::endl;
}

// --- Queries ---

const WorldRegion* IndexedWorld::regionAt(const Float3& pos) const {
    const Int3 t = getTableRegionIndexFromRealPosition(pos);
    // NULL for a position outside the table, which the queries below answer as nothing there.
    return isIndexInTableRegion(t) ? getWorldRegionFromTableRegionIndex(t) : NULL;
}

int IndexedWorld::getCubeTypeAt(const Float3& pos) const {
    const WorldRegion* const region = regionAt(pos);
    return region != NULL ? region->getCubeTypeAt(pos) : -1;
}

int IndexedWorld::getCollidingCubeInfos(const Float3& pos, Float3& zoneCenter, Float3& zoneSize) const {
    const WorldRegion* const region = regionAt(pos);
    return region != NULL ? region->getCollidingCubeInfos(pos, zoneCenter, zoneSize) : -1;
}

bool IndexedWorld::isThere3DIntersectionPoint(const Float3& pos) const {
    const WorldRegion* const region = regionAt(pos);
    return region != NULL && region->isThere3DIntersectionPoint(pos);
}

bool IndexedWorld::isThere3DIntersection(const Float3& first, const Float3& second, Float3& hit) const {
    const float length = Core::distanceBetween(first, second);
    const Int3 m = getTableRegionIndexFromRealPosition((first + second) / 2.f);
    // Regions within half the segment's length of its midpoint, rounded up: length 50 with regions
    // 16 wide gives 2, a 5 x 5 x 5 block clamped to the table.
    const int v = int(std::ceil(length / 2.f / sizeOneRegion));
    // Only the cells of the cube around m that lie in the table are asked.
    Int3 from;
    Int3 to;
    for (unsigned axis = 0; axis < 3; axis++) {
        from[axis] = int(std::max<int64_t>(0, int64_t(m[axis]) - v));
        to[axis] = int(std::min<int64_t>(tableRegionSize[axis] - 1, int64_t(m[axis]) + v));
    }
    for (int x = from.x(); x <= to.x(); x++) {
        for (int y = from.y(); y <= to.y(); y++) {
            for (int z = from.z(); z <= to.z(); z++) {
                // The first region in x, y, z order that reports a hit answers, with its hit.
                if (getWorldRegionFromTableRegionIndex(Int3(x, y, z))->isThere3DIntersection(first, second, hit)) {
                    return true;
                }
            }
        }
    }
    return false;
}

float IndexedWorld::getUppermostYPoint(float x, float z) const {
    const int ix = int(std::floor(x / sizeOneRegion)) - tableRegionOrigin.x();
    const int iz = int(std::floor(z / sizeOneRegion)) - tableRegionOrigin.z();
    // The column's regions are asked from the top down; the first with a cube gives the answer.
    for (int y = tableRegionSize.y() - 1; y >= 0; y--) {
        const Int3 t(ix, y, iz);
        if (!isIndexInTableRegion(t)) {
            continue;
        }
        const float top = getWorldRegionFromTableRegionIndex(t)->getUppermostYPoint(x, z);
        if (top != LOWEST_FLOAT) {
            return top;
        }
    }
    return LOWEST_FLOAT;
}

int IndexedWorld::getObjectTypeAt(const Float3& pos) const {
    return isRegionEmpty(pos) ? -1 : regionAt(pos)->getObjectTypeAt(pos);
}

// --- Static shadows ---

namespace {

bool refuseShadowsWhenFast() {
    // With fast_shadows set, no static shadows are worked out.
    if (!deviceManager->getConfig().bools["fast_shadows"]) {
        return false;
    }
    std::cout << "Calculating shadows is useless and disabled (fast_shadows is true)" << std::endl;
    return true;
}

} // namespace

void IndexedWorld::calculateShadowsOneRegion(const Float3& pos) {
    if (refuseShadowsWhenFast()) {
        return;
    }
    const Int3 t = getTableRegionIndexFromRealPosition(pos);
    WorldRegion* const region = getWorldRegionFromTableRegionIndex(t);
    const std::vector<CubeZone*> occluders = getAllOcclusiveObjectsForOneRegion(t, false);
    // The light stands at the region's centre plus the fixed offset.
    const Float3 light = getRealPositionRegionCenterFromTableRegionIndex(t) + SHADOW_LIGHT_OFFSET;
    std::cout << "Calculating shadows for region " << t.x() << "x" << t.y() << "x" << t.z() << ":" << std::endl;
    region->calculateStaticShadows(occluders, light);
    std::cout << std::endl;
    std::cout << "Calculating shadows done." << std::endl;
}

void IndexedWorld::calculateShadowsAll() {
    if (refuseShadowsWhenFast()) {
        return;
    }
    std::cout << "Calculating shadows ... please wait ... (size=" << tableRegionSize << ")" << std::endl;
    for (int x = 0; x < tableRegionSize.x(); x++) {
        for (int z = 0; z < tableRegionSize.z(); z++) {
            // Occluders are fetched once per column, for its cell at y 0, and shared by every
            // region of that column.
            const std::vector<CubeZone*> occluders = getAllOcclusiveObjectsForOneRegion(Int3(x, 0, z), false);
            for (int y = 0; y < tableRegionSize.y(); y++) {
                const Int3 t(x, y, z);
                const Float3 light = getRealPositionRegionCenterFromTableRegionIndex(t) + SHADOW_LIGHT_OFFSET;
                std::cout << "Region " << x << "x" << y << "x" << z << " " << std::flush;
                getWorldRegionFromTableRegionIndex(t)->calculateStaticShadows(occluders, light);
                std::cout << std::endl;
            }
        }
    }
    std::cout << "... calculating shadows done." << std::endl;
}
