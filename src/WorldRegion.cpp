/*
 * Holds one cubic world region: its cube zones and scripted objects, plus the static data (a
 * compact cell grid and a vertex buffer) built from them while in view. loadStatic turns the zones
 * into batch tables, possibly split with a single process-wide worker thread, and merges them into
 * the buffer. Any zone change goes through zonesChanged, which renews side stamps and drops the
 * static data so the next load rebuilds it. Object hooks run inside begin/endObjectPass brackets:
 * additions wait in a side list and removals are only marked, so customObjects never reallocates
 * or shifts while it is being iterated.
 */
#include "WorldRegion.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "CellTypeGrid.h"
#include "Core.h"
#include "CubeType.h"
#include "CubeZoneFastShadows.h"
#include "CubeZoneVertices.h"
#include "CubesTable.h"
#include "DeviceManager.h"
#include "Errors.h"
#include "GLManager.h"
#include "Image.h"
#include "Scene3D.h"
#include "Sprite.h"
#include "Thread.h"
#include "VBO.h"

namespace {

// addElement grows the zone list to the next multiple of this block once it is full, e.g. a full
// list of 350 zones reserves (350 / 200 + 1) x 200 = 400.
const size_t ZONE_CAPACITY_BLOCK = 200;

// Side stamps, unique over all regions so that a region put in another's
// place never shows a stamp its neighbours have seen.
std::atomic<unsigned long long> lastStamp(0);

// Pre-increment makes the first stamp 1, so a stamp is never 0, the value neighbourStampsAtLoad
// uses for resting on no neighbour. The counter is atomic, so regions built on different threads
// still get distinct stamps.
unsigned long long newStamp() {
    return ++lastStamp;
}

// Sides go -x, +x, -y, +y, -z, +z, so flipping the low bit pairs 0 with 1, 2 with 3 and 4 with 5.
int oppositeSide(int side) {
    return side ^ 1;
}
// Both the worker and a caller waiting on it sleep this long between checks of the flags.
const int WORKER_POLL_MICROSECONDS = 2000;

// The region worker: its thread, its two flags and the job. The job items
// are written by the calling thread only while workerJobPending is false and
// read by the worker only while it is true.
Thread* thread = NULL;
std::atomic<bool> workerStop(false);
std::atomic<bool> workerJobPending(false);
// These point at the caller's vectors and tables; they stay valid only because
// fillZonesIntoBatchTables does not return until the worker clears workerJobPending.
const std::vector<CubeZone>* jobZones = NULL;
const CubesTable* jobGrid = NULL;
bool jobNear = false;
BatchTable* jobBatches = NULL;
ZoneFillFunction jobFill = NULL;

// Fills the half-open range [from, to) of zones into one batch table.
void fillZones(const std::vector<CubeZone>& zones, size_t from, size_t to, const CubesTable& grid, bool near,
               BatchTable& batches, ZoneFillFunction fill) {
    for (size_t i = from; i < to; i++) {
        fill(zones[i], batches, grid, near);
    }
}

// The worker sleeps before each check, so a job waits up to one poll before it starts. It takes
// zones count/2 to count-1; the release store of false comes after all its writes to jobBatches,
// so the caller's acquire load then sees the filled table.
void* runRegionWorker(void*) {
    while (!workerStop.load(std::memory_order_acquire)) {
        Thread::uSleep(WORKER_POLL_MICROSECONDS);
        if (workerJobPending.load(std::memory_order_acquire)) {
            const size_t count = jobZones->size();
            fillZones(*jobZones, count / 2, count, *jobGrid, jobNear, *jobBatches, jobFill);
            workerJobPending.store(false, std::memory_order_release);
        }
    }
    return NULL;
}

// The default fill, which fillBatchTables passes to fillZonesIntoBatchTables.
void fillZoneFaces(const CubeZone& zone, BatchTable& batches, const CubesTable& grid, bool near) {
    zone.fillEnhancedVBO(batches, grid, near);
}

bool getBoolSetting(const char* key) {
    return deviceManager->getConfig().bools[key];
}

// The type a fill draws a zone with: the default type beyond the list.
CubeType* fetchCubeTypeForFill(int id) {
    CubeTypeManager* types = CubeTypeManager::getInstance();
    if (id >= 0 && id >= types->getNbCubeType()) {
        types->defaultCubeType->used = true;
        return types->defaultCubeType;
    }
    return types->getCubeType(static_cast<unsigned>(id));
}

// Ends the objects in list order, each through its own uninit hook.
void endObjects(std::vector<CustomObject>& ended) {
    for (CustomObject& object : ended) {
        // The local takes the object over and is destroyed at the end of each iteration, so each
        // object's end runs before the next one's; the moved-from shells are cleared afterwards.
        CustomObject last(std::move(object));
    }
    ended.clear();
}

// A short read gives -1, which loadFromFile's count check refuses.
int32_t readInt32(ByteReader& file) {
    int32_t value = -1;
    if (!readExactly(file, &value, sizeof(value))) {
        return -1;
    }
    return value;
}

// The zone moved by offset, with its shadow data.
CubeZone movedZone(const CubeZone& zone, const Float3& offset) {
    // Only the centre moves; size, type, the shadow triangles and the six faceShadowed flags are
    // carried over into the new zone.
    CubeZone moved(zone.getCenter() + offset, zone.getSize(), zone.getType());
    moved.shadowTriangles = zone.shadowTriangles;
    for (int k = 0; k < 6; k++) {
        moved.faceShadowed[k] = zone.faceShadowed[k];
    }
    return moved;
}

// Writes the four bytes in the machine's native order, matching readInt32.
void writeInt32(FILE* file, int32_t value) {
    fwrite(&value, sizeof(value), 1, file);
}

// The fast shade of all the zones drawn with shadows (those whose type is in
// the list), in one pass over the region so that its rectangles span zones.
void addRegionFastShadows(const std::vector<CubeZone>& zones, const CubesTable& grid, BatchTable& batches) {
    const CubeTypeManager& types = *CubeTypeManager::getInstance();
    const int typeCount = types.getNbCubeType();
    const auto drawnWithShadows = [typeCount](const CubeZone& zone) {
        return zone.getType() >= 0 && zone.getType() < typeCount;
    };
    CubeZoneFastShadows::RegionShadows shadows;
    CubeZoneFastShadows::computeRegionShadows(grid, zones, typeCount, shadows);
    const auto first = std::find_if(zones.begin(), zones.end(), drawnWithShadows);
    if (first != zones.end()) {
        const Sprite* shadow = types.cubeTypes[static_cast<size_t>(first->getType())]->textureShadow;
        addRegionShadowTriangles(shadows.points, shadows.lists, shadow->images[0]->getTextureId(), batches);
    }
}

} // namespace

// The flags are reset before the thread starts, so a stop request left from an earlier worker does
// not end this one at once; FATAL_CHECK allows only one worker at a time.
void startRegionWorkerThread() {
    FATAL_CHECK(thread == NULL);
    workerStop.store(false, std::memory_order_release);
    workerJobPending.store(false, std::memory_order_release);
    thread = new Thread(runRegionWorker, NULL);
}

// The stop flag is stored before the thread object is deleted; the worker notices it within one
// poll interval.
void stopRegionWorkerThread() {
    workerStop.store(true, std::memory_order_release);
    delete thread;
    thread = NULL;
}

bool isRegionWorkerThreadRunning() {
    return thread != NULL;
}

// Example: 7 zones with the worker running: the worker fills zones 3 to 6 into second while this
// thread fills 0 to 2 into first. Each side writes only its own table and both only read grid. The
// job items are written before the release store of the pending flag, which publishes them to the
// worker.
void fillZonesIntoBatchTables(const std::vector<CubeZone>& zones, const CubesTable& grid, bool near, bool parallel,
                              BatchTable& first, BatchTable& second, ZoneFillFunction fill) {
    const size_t count = zones.size();
    if (!parallel || count < 2 || thread == NULL) {
        fillZones(zones, 0, count, grid, near, first, fill);
        return;
    }
    jobZones = &zones;
    jobGrid = &grid;
    jobNear = near;
    jobBatches = &second;
    jobFill = fill;
    workerJobPending.store(true, std::memory_order_release);
    fillZones(zones, 0, count / 2, grid, near, first, fill);
    while (workerJobPending.load(std::memory_order_acquire)) {
        Thread::uSleep(WORKER_POLL_MICROSECONDS);
    }
}

WorldRegion::WorldRegion(float parSizeOneRegion, const Float3& parCenter)
    : vbo(NULL),
      usedThisFrame(false),
      sizeOneRegion(parSizeOneRegion),
      center(parCenter),
      cubesTable(NULL),
      isVboNear(false),
      vboVertexCount(0),
      zonesMayHoldShadows(false),
      objectPassDepth(0) {
    // Each side starts with a fresh stamp; the neighbour stamps of 0 mean the region rests on no
    // neighbour until loadStatic.
    for (int side = 0; side < 6; side++) {
        sideStamps[side] = newStamp();
        neighbourStampsAtLoad[side] = 0;
    }
}

WorldRegion::~WorldRegion() {
    // Static data goes first, then the list objects end, then those waiting from a pass, each
    // group in order.
    clearStatic();
    endObjects(customObjects);
    endObjects(objectsAddedDuringPass);
}

void WorldRegion::addElement(const CubeZone& zone) {
    // Runs before the push_back: it renews the stamps of the sides this zone touches and drops the
    // static data built without it.
    zonesChanged(&zone);
    zonesMayHoldShadows = zonesMayHoldShadows || zone.holdsShadowData();
    if (cubeZones.size() == cubeZones.capacity()) {
        cubeZones.reserve((cubeZones.size() / ZONE_CAPACITY_BLOCK + 1) * ZONE_CAPACITY_BLOCK);
    }
    cubeZones.push_back(zone);
}

void WorldRegion::addCustomObject(const CustomObject& object) {
    // Copies, then hands the copy to the moving overload so both paths share the pass check.
    addCustomObject(CustomObject(object));
}

void WorldRegion::addCustomObject(CustomObject&& object) {
    // During a pass, the new object waits beside the list so the list being iterated keeps its
    // size and addresses.
    if (objectPassDepth > 0) {
        objectsAddedDuringPass.push_back(std::move(object));
    } else {
        customObjects.push_back(std::move(object));
    }
}

bool WorldRegion::isEmpty() const {
    return cubeZones.empty() && getLiveObjectCount() == 0;
}

int WorldRegion::getLiveObjectCount() const {
    // Waiting objects are always live; a list object counts unless a pass is open and it is marked
    // removed.
    int count = static_cast<int>(objectsAddedDuringPass.size());
    for (size_t i = 0; i < customObjects.size(); i++) {
        count += isObjectLive(i) ? 1 : 0;
    }
    return count;
}

bool WorldRegion::isObjectLive(size_t index) const {
    // Only valid for list indices: the removal marks are sized to the list when the outermost pass
    // opens.
    return objectPassDepth == 0 || !objectsRemovedDuringPass[index];
}

const CustomObject& WorldRegion::objectAt(size_t index) const {
    // Indices from the list size up map into the waiting objects, e.g. with 4 listed and 2
    // waiting, index 5 is the second waiting object.
    return index < customObjects.size() ? customObjects[index]
                                        : objectsAddedDuringPass[index - customObjects.size()];
}

// Nearest mode compares with <=, so among equally near zones the last wins. Otherwise the first
// zone centred at pos or containing it is chosen. An empty list gives -1.
int WorldRegion::findZoneToRemove(const Float3& pos, bool nearest) const {
    int found = -1;
    float bestDistance = FLT_MAX;
    for (size_t i = 0; i < cubeZones.size(); i++) {
        const CubeZone& zone = cubeZones[i];
        if (nearest) {
            const float distance = Core::distanceBetween(zone.getCenter(), pos);
            if (distance <= bestDistance) {
                bestDistance = distance;
                found = static_cast<int>(i);
            }
        } else if (zone.getCenter() == pos || zone.isThere3DIntersectionPoint(pos)) {
            return static_cast<int>(i);
        }
    }
    return found;
}

// Objects marked removed are skipped; waiting ones are searched too. Exact mode needs the position
// to compare equal to pos, with no tolerance.
int WorldRegion::findObjectToRemove(const Float3& pos, bool nearest) const {
    int found = -1;
    float bestDistance = FLT_MAX;
    const size_t count = customObjects.size() + objectsAddedDuringPass.size();
    for (size_t i = 0; i < count; i++) {
        if (i < customObjects.size() && !isObjectLive(i)) {
            continue;
        }
        const Float3& position = objectAt(i).getPosition();
        if (nearest) {
            const float distance = Core::distanceBetween(position, pos);
            if (distance <= bestDistance) {
                bestDistance = distance;
                found = static_cast<int>(i);
            }
        } else if (position == pos) {
            return static_cast<int>(i);
        }
    }
    return found;
}

bool WorldRegion::removeCubeZone(const Float3& pos, bool nearest) {
    const int index = findZoneToRemove(pos, nearest);
    if (index < 0) {
        return false;
    }
    // Runs before the erase, while the pointer still refers to the zone, so the stamps of the
    // sides it touched are renewed.
    zonesChanged(&cubeZones[size_t(index)]);
    cubeZones.erase(cubeZones.begin() + index);
    return true;
}

bool WorldRegion::removeCustomObject(const Float3& pos, bool nearest) {
    const int index = findObjectToRemove(pos, nearest);
    if (index < 0) {
        return false;
    }
    eraseCustomObject(static_cast<size_t>(index));
    return true;
}

// The object's uninit hook runs once the list is whole again, so the hook
// may change this region's objects itself. During a pass over the objects,
// an object of the list is only marked and goes at the end of the pass.
void WorldRegion::eraseCustomObject(size_t index) {
    std::vector<CustomObject> ended;
    // A waiting object is taken out at once, even during a pass, since passes iterate only the
    // main list.
    if (index >= customObjects.size()) {
        std::vector<CustomObject>& added = objectsAddedDuringPass;
        const size_t addedIndex = index - customObjects.size();
        ended.push_back(std::move(added[addedIndex]));
        added.erase(added.begin() + static_cast<long>(addedIndex));
    } else if (objectPassDepth > 0) {
        objectsRemovedDuringPass[index] = true;
        customObjects[index].setDestroyed(true);
        return;
    } else {
        ended.push_back(std::move(customObjects[index]));
        customObjects.erase(customObjects.begin() + static_cast<long>(index));
    }
    endObjects(ended);
}

void WorldRegion::removeAllCubeZonesWithCubeType(int type) {
    const auto ofType = [type](const CubeZone& zone) { return zone.getType() == type; };
    // remove_if keeps the kept zones in order; all six stamps are renewed only when something was
    // removed.
    const auto firstRemoved = std::remove_if(cubeZones.begin(), cubeZones.end(), ofType);
    if (firstRemoved != cubeZones.end()) {
        cubeZones.erase(firstRemoved, cubeZones.end());
        zonesChanged();
    }
}

bool WorldRegion::clearAllCubes() {
    cubeZones.clear();
    // Returns whether the dropped buffer held vertices.
    return zonesChanged();
}

bool WorldRegion::clearAll() {
    cubeZones.clear();
    std::vector<CustomObject> ended;
    // During a pass every list object is only marked; waiting objects end now. Hooks run after
    // both lists are emptied, so objects they add are kept.
    if (objectPassDepth > 0) {
        objectsRemovedDuringPass.assign(customObjects.size(), true);
    } else {
        ended.swap(customObjects);
    }
    for (CustomObject& object : objectsAddedDuringPass) {
        ended.push_back(std::move(object));
    }
    objectsAddedDuringPass.clear();
    endObjects(ended);
    return zonesChanged();
}

void WorldRegion::moveAllElements(const Float3& offset) {
    // Drops static data built at the old positions and renews all six stamps; the region centre
    // itself is left for setCenter.
    zonesChanged();
    for (CubeZone& zone : cubeZones) {
        zone = movedZone(zone, offset);
    }
    for (CustomObject& object : customObjects) {
        object.setPosition(object.getPosition() + offset);
    }
    for (CustomObject& object : objectsAddedDuringPass) {
        object.setPosition(object.getPosition() + offset);
    }
}

void WorldRegion::removeAllShadows() {
    // Skips visiting every zone when none can hold shadow data.
    if (!zonesMayHoldShadows) {
        return;
    }
    for (CubeZone& zone : cubeZones) {
        zone.removeShadows();
    }
    zonesMayHoldShadows = false;
}

bool WorldRegion::zonesChanged(const CubeZone* zone) {
    // A NULL zone renews all six stamps; otherwise only the sides the zone touches.
    for (int side = 0; side < 6; side++) {
        if (zone == NULL || touchesSide(*zone, side)) {
            sideStamps[side] = newStamp();
        }
    }
    return clearStatic();
}

// Within half a cube of the region's face on that side.
bool WorldRegion::touchesSide(const CubeZone& zone, int side) const {
    // Even sides are the minus face of axis side / 2. Example: region edge 16 centred at 0 and
    // cube size 1; a zone centred at x = -7.5 of size 1 ends at -8, the same as the region's -x
    // face, so it touches side 0.
    const int axis = side / 2;
    const float halfCube = CubeZone::getSizeOneCube() / 2.f;
    const float zoneEnd = zone.getCenter()[axis] + (side % 2 == 0 ? -1.f : 1.f) * zone.getSize()[axis] / 2.f;
    const float regionEnd = center[axis] + (side % 2 == 0 ? -1.f : 1.f) * sizeOneRegion / 2.f;
    return std::fabs(zoneEnd - regionEnd) < halfCube;
}

// The region rests on a neighbour only where both have cubes and the
// neighbour's lie along the shared side; the neighbour's stamp of that side
// is kept, 0 for none.
void WorldRegion::restOnNeighbour(int side, const WorldRegion* neighbour, std::vector<const CubeZone*>& zones) {
    // Example: for side 1 (+x) it takes the neighbour's zones along its side 0. A stamp is kept
    // only when zones were appended, so a region with no cubes, or one with an empty border,
    // records 0.
    const size_t zonesBefore = zones.size();
    if (neighbour != NULL && !cubeZones.empty()) {
        neighbour->appendZonesAlongSide(oppositeSide(side), zones);
    }
    neighbourStampsAtLoad[side] = zones.size() > zonesBefore ? neighbour->getSideStamp(oppositeSide(side)) : 0;
}

void WorldRegion::appendZonesAlongSide(int side, std::vector<const CubeZone*>& zones) const {
    // The pointers refer into this region's own zone list and stay valid only until that list
    // changes.
    for (const CubeZone& zone : cubeZones) {
        if (touchesSide(zone, side)) {
            zones.push_back(&zone);
        }
    }
}

// The full cell grid, with its shadow grid, serves the fill only; the region
// keeps a compact copy of its cube grid for the queries, and the zones' fast
// shadow data goes with the fill, since every load builds it again. The fast
// shade triangles of the far form are made for the whole region at once and
// never held by the zones.
std::pair<int, int> WorldRegion::loadStatic(bool near, const std::vector<CubeZone*>& occluders,
                                            const RegionNeighbours& neighbours) {
    // Static data must be dropped with clearStatic before it is built again.
    FATAL_CHECK(vbo == NULL && cubesTable == NULL);
    isVboNear = near;
    recalculateUsedCubeTypes();

    std::vector<const CubeZone*> neighbourZones;
    for (int side = 0; side < 6; side++) {
        restOnNeighbour(side, neighbours.sides[side], neighbourZones);
    }
    const bool fastShadows = getBoolSetting("fast_shadows");
    // Shadow casters take part in the grid only when both fast shadows and shadows are on.
    const std::vector<CubeZone*>* casters = fastShadows && CubeZone::enableShadows ? &occluders : NULL;
    const CubesTable grid(CubeZone::getSizeOneCube(), sizeOneRegion, center, cubeZones, casters, &neighbourZones);
    // Only the far form, with a shadow grid present, gets region-wide shadow triangles; the zones
    // then drop their own triangles before the fast shadows are computed.
    const bool regionTriangles = fastShadows && CubeZone::enableShadows && grid.getTableShadowsReference() != NULL &&
                                 !near;
    if (fastShadows) {
        zonesMayHoldShadows = true;
        for (CubeZone& zone : cubeZones) {
            if (regionTriangles) {
                zone.shadowTriangles.release();
            }
            zone.calculateFastShadows(grid, false);
        }
    }
    for (const CubeZone& zone : cubeZones) {
        // Every type a zone is drawn with is loaded before the fill needs its textures.
        fetchCubeTypeForFill(zone.getType())->loadIfNeeded();
    }

    BatchTable first;
    BatchTable second;
    fillBatchTables(near, grid, first, second);
    if (regionTriangles) {
        // The region shadow triangles go into the second table, after the worker's half has been
        // filled into it.
        addRegionFastShadows(cubeZones, grid, second);
    }
    cubesTable = new CellTypeGrid(grid);
    if (fastShadows) {
        // The zones' fast shadow data was needed only by the fill, since every load computes it
        // again.
        removeAllShadows();
    }

    vbo = new EnhancedVBO;
    GLManager::getScene3D()->setPosition(Float3(0.f, 0.f, 0.f));
    mergeIntoVBO(first);
    mergeIntoVBO(second);
    if (!cubeZones.empty()) {
        // The shadow texture of the first zone's type is the one set to be displayed last.
        const Sprite* shadow = fetchCubeTypeForFill(cubeZones[0].getType())->textureShadow;
        vbo->setTextureDisplayedAtLast(shadow->images[0]->getTextureId());
    }
    // Sorting the near form's many quads into facing runs would cost a fifth
    // of its build: its faces keep their order and are drawn whole.
    const std::pair<int, int> counts = vbo->finalize(!near);
    // Kept so clearStatic can report whether the buffer held vertices.
    vboVertexCount = counts.second;
    return counts;
}

void WorldRegion::fillBatchTables(bool near, const CubesTable& grid, BatchTable& first, BatchTable& second) const {
    // The near and far forms are parallelised under separate settings.
    const bool parallel = getBoolSetting(near ? "enable_parallelization_regions_near"
                                              : "enable_parallelization_regions_far");
    fillZonesIntoBatchTables(cubeZones, grid, near, parallel, first, second, fillZoneFaces);
}

void WorldRegion::mergeIntoVBO(BatchTable& batches) {
    // Each batch-table entry adds its quad and triangle arrays, together with its key, to the
    // buffer.
    for (const auto& entry : batches) {
        const EnhancedVBO::EnhancedVBOTable& table = entry.second;
        vbo->addQuadsAndTriangles(table.verticesQuadVect, table.texCoordQuadVect, table.verticesTriVect,
                                  table.texCoordTriVect, entry.first);
    }
}

bool WorldRegion::clearStatic() {
    // Read before the buffer is deleted, since the count is reset below.
    const bool heldVertices = vbo != NULL && vboVertexCount > 0;
    usedCubeTypes.clear();
    delete cubesTable;
    cubesTable = NULL;
    if (getBoolSetting("fast_shadows")) {
        removeAllShadows();
    }
    delete vbo;
    vbo = NULL;
    vboVertexCount = 0;
    return heldVertices;
}

void WorldRegion::recalculateUsedCubeTypes() {
    usedCubeTypes.clear();
    for (const CubeZone& zone : cubeZones) {
        usedCubeTypes.insert(zone.getType());
    }
}

void WorldRegion::calculateStaticShadows(const std::vector<CubeZone*>& occluders, const Float3& light) {
    // Static data built without these shadows is dropped; one '=' is printed per zone as progress.
    clearStatic();
    zonesMayHoldShadows = true;
    for (CubeZone& zone : cubeZones) {
        std::cout << "=" << std::flush;
        zone.calculateStaticShadows(occluders, light);
    }
}

void WorldRegion::beginObjectPass() {
    // Only the outermost pass sizes the removal marks to the list; nested passes share them.
    if (objectPassDepth++ == 0) {
        objectsRemovedDuringPass.assign(customObjects.size(), false);
    }
}

// Objects that went during the pass leave the list (keeping the order of the
// others), the objects added meanwhile join its end, and only then do the
// objects that went run their uninit hooks.
void WorldRegion::endObjectPass() {
    // Inner passes only decrease the depth; the outermost applies the changes.
    if (--objectPassDepth > 0) {
        return;
    }
    std::vector<CustomObject> ended;
    extractObjects([&](size_t i) { return bool(objectsRemovedDuringPass[i]); }, ended);
    objectsRemovedDuringPass.clear();
    for (CustomObject& object : objectsAddedDuringPass) {
        customObjects.push_back(std::move(object));
    }
    objectsAddedDuringPass.clear();
    endObjects(ended);
}

bool WorldRegion::holdsGlobalObject() const {
    // Only the main list is searched; objects waiting from a pass are not.
    for (const CustomObject& object : customObjects) {
        if (object.getIsGlobal()) {
            return true;
        }
    }
    return false;
}

void WorldRegion::takeOutGlobalObjectsElsewhere(const std::function<bool(const Float3&)>& isHere,
                                                std::vector<CustomObject>& moved) {
    // Must run outside a pass, since extraction shifts the list.
    FATAL_CHECK(objectPassDepth == 0);
    extractObjects([&](size_t i) { return customObjects[i].getIsGlobal() && !isHere(customObjects[i].getPosition()); },
                   moved);
}

// Hands over whole to out, in list order, the objects for which leaves(index)
// is true; the others keep their order.
void WorldRegion::extractObjects(const std::function<bool(size_t)>& leaves, std::vector<CustomObject>& out) {
    // A stable one-pass compaction: kept objects move down to index kept, and the tail is erased
    // once at the end.
    size_t kept = 0;
    for (size_t i = 0; i < customObjects.size(); i++) {
        if (leaves(i)) {
            out.push_back(std::move(customObjects[i]));
        } else {
            if (kept != i) {
                customObjects[kept] = std::move(customObjects[i]);
            }
            kept++;
        }
    }
    customObjects.erase(customObjects.begin() + static_cast<long>(kept), customObjects.end());
}

// A destroyed object leaves its region, a global one too (global objects run
// from the global list and are never run here). A moved one is handed over
// whole to movedObjects, for the table to place again.
void WorldRegion::manage(std::vector<CustomObject>& movedObjects) {
    usedThisFrame = true;
    // An empty list opens no pass.
    if (customObjects.empty()) {
        return;
    }
    beginObjectPass();
    // The list's size is fixed for the loop, since objects added by hooks go to the waiting list.
    for (size_t i = 0; i < customObjects.size(); i++) {
        if (objectsRemovedDuringPass[i]) {
            continue;
        }
        const Float3 old = customObjects[i].getPosition();
        // manage is called only for non-global objects. A global object here stays unless it is
        // already destroyed or its position differs.
        const bool destroyed = customObjects[i].getDestroyed() ||
                               (!customObjects[i].getIsGlobal() && customObjects[i].manage());
        // Also catches an object that removed itself through a hook during its own manage.
        if (destroyed || objectsRemovedDuringPass[i]) {
            objectsRemovedDuringPass[i] = true;
            continue;
        }
        if (customObjects[i].getPosition() != old) {
            // The object is moved out of its slot and marked, so endObjectPass takes the slot out
            // of the list.
            movedObjects.push_back(std::move(customObjects[i]));
            objectsRemovedDuringPass[i] = true;
        }
    }
    endObjectPass();
}

void WorldRegion::draw() {
    usedThisFrame = true;
    GLManager::getScene3D()->setLighting(false);
    if (vbo == NULL) {
        // Drawing requires static data; without it the check fails.
        FATAL_CHECK(false);
    }
    vbo->draw();
    drawObjects();
}

void WorldRegion::drawTranslucentFaces(const Float3* viewpoint) const {
    // Needs static data, since vbo is used directly.
    vbo->drawTranslucent(viewpoint);
}

void WorldRegion::drawObjects() {
    usedThisFrame = true;
    if (!customObjects.empty()) {
        drawCustomObjects();
    }
    // Every used id must be below the type count, otherwise the check fails.
    for (const int id : usedCubeTypes) {
        FATAL_CHECK(id < (int)CubeTypeManager::getInstance()->getNbCubeType());
        CubeTypeManager::getInstance()->getCubeType(static_cast<unsigned>(id));
    }
}

// Lit, unlike the faces.
void WorldRegion::drawCustomObjects() {
    Scene3D* scene = GLManager::getScene3D();
    scene->setLighting(true);
    // The pass lets draw hooks add or remove objects without shifting the list; lighting is turned
    // off again for the faces drawn after.
    beginObjectPass();
    for (size_t i = 0; i < customObjects.size(); i++) {
        if (!objectsRemovedDuringPass[i]) {
            customObjects[i].draw();
        }
    }
    endObjectPass();
    scene->setLighting(false);
}

int WorldRegion::getCollidingCubeType(const Float3& pos) const {
    // With static data the cell grid answers; otherwise the first zone containing pos does, and -1
    // means none.
    if (cubesTable != NULL) {
        return cubesTable->getCubeTypeAt(pos);
    }
    for (const CubeZone& zone : cubeZones) {
        if (zone.isThere3DIntersectionPoint(pos)) {
            return zone.getType();
        }
    }
    return -1;
}

int WorldRegion::getCubeTypeAt(const Float3& pos) const {
    return getCollidingCubeType(pos);
}

bool WorldRegion::isThere3DIntersectionPoint(const Float3& pos) const {
    const int id = getCollidingCubeType(pos);
    // True only for a cube type marked collidable.
    return id != -1 && CubeTypeManager::getInstance()->getCubeType(static_cast<unsigned>(id))->getIsCollidable();
}

int WorldRegion::getCollidingCubeInfos(const Float3& pos, Float3& zoneCenter, Float3& zoneSize) const {
    // Always scans the zones, even with static data, since the grid keeps only types and not zone
    // bounds.
    for (const CubeZone& zone : cubeZones) {
        if (zone.isThere3DIntersectionPoint(pos)) {
            zoneCenter = zone.getCenter();
            zoneSize = zone.getSize();
            return zone.getType();
        }
    }
    return -1;
}

bool WorldRegion::isThere3DIntersection(const Float3& first, const Float3& second, Float3& hit) const {
    // A zero-length segment never hits.
    const float length = Core::distanceBetween(first, second);
    if (length <= 0.f) {
        return false;
    }
    const Float3 direction = (first - second) / length;
    const float step = CubeZone::getSizeOneCube();
    // Samples start at second and step one cube toward first, e.g. length 2.5 with cube size 1
    // tests distances 0, 1 and 2; first itself is tested only when it falls on a step.
    for (int k = 0; static_cast<float>(k) * step < length; k++) {
        const Float3 point = second + direction * (static_cast<float>(k) * step);
        if (isThere3DIntersectionPoint(point)) {
            hit = point;
            return true;
        }
    }
    return false;
}

int WorldRegion::getObjectTypeAt(const Float3& pos) const {
    // An object matches when it lies strictly within half a cube of pos on every axis; the first
    // live one in the combined numbering wins.
    const float half = CubeZone::getSizeOneCube() / 2.f;
    const size_t count = customObjects.size() + objectsAddedDuringPass.size();
    for (size_t i = 0; i < count; i++) {
        if (i < customObjects.size() && !isObjectLive(i)) {
            continue;
        }
        const CustomObject& object = objectAt(i);
        const Float3& p = object.getPosition();
        bool near = true;
        for (unsigned axis = 0; axis < 3; axis++) {
            near = near && pos[axis] - half < p[axis] && p[axis] < pos[axis] + half;
        }
        if (near) {
            return object.getType();
        }
    }
    return -1;
}

float WorldRegion::getUppermostYPoint(float x, float z) const {
    float top = -FLT_MAX;
    for (const CubeZone& zone : cubeZones) {
        const Float3& c = zone.getCenter();
        const Float3& s = zone.getSize();
        // The bounds are strict, so a point exactly on a zone's edge does not count; -FLT_MAX
        // means no zone lies over (x, z).
        const bool aroundX = c.x() - s.x() / 2.f < x && x < c.x() + s.x() / 2.f;
        const bool aroundZ = c.z() - s.z() / 2.f < z && z < c.z() + s.z() / 2.f;
        if (aroundX && aroundZ) {
            top = std::max(top, c.y() + s.y() / 2.f);
        }
    }
    return top;
}

std::vector<CubeZone*> WorldRegion::getAllOcclusiveObjects() {
    std::vector<CubeZone*> zones;
    zones.reserve(cubeZones.size());
    for (CubeZone& zone : cubeZones) {
        zones.push_back(&zone);
    }
    return zones;
}

int* WorldRegion::getTableOfCubesCopy(Int3& size) const {
    if (cubesTable != NULL) {
        // Without static data a temporary grid is built from the zones alone, without casters or
        // neighbours.
        return cubesTable->getBufferCopy(size);
    }
    const CubesTable grid(CubeZone::getSizeOneCube(), sizeOneRegion, center, cubeZones, NULL);
    return grid.getBufferCopy(size);
}

void WorldRegion::saveToFile(FILE* file, bool objects) const {
    if (objects) {
        // The count covers only live objects, matching the loop below, which writes list objects
        // then waiting ones; the 0 is the extra-data size that loading requires.
        writeInt32(file, getLiveObjectCount());
        writeInt32(file, 0);
        for (size_t i = 0; i < customObjects.size() + objectsAddedDuringPass.size(); i++) {
            if (i >= customObjects.size() || isObjectLive(i)) {
                objectAt(i).saveToFile(file);
            }
        }
        return;
    }
    writeInt32(file, static_cast<int32_t>(cubeZones.size()));
    writeInt32(file, 0);
    for (const CubeZone& zone : cubeZones) {
        zone.saveToFile(file);
    }
}

void WorldRegion::loadFromFile(FILE* file, bool objects) {
    // Reads the file through a byte reader and passes it to the overload below.
    readThroughBuffer(file, [this, objects](ByteReader& bytes) { loadFromFile(bytes, objects); });
}

// The element count comes from the file: it must fit in what is left of it
// before anything is reserved or read.
void WorldRegion::loadFromFile(ByteReader& file, bool objects) {
    if (!objects) {
        // Loading zones drops stale static data and renews all stamps; loading objects leaves
        // them.
        zonesChanged();
    }
    // A short read gives -1 here, which the check below refuses.
    const int32_t count = readInt32(file);
    const int32_t sizeAdditionnalData = readInt32(file);
    FATAL_CHECK(sizeAdditionnalData == 0);
    const long smallestRecord = objects ? long(CustomObject::RECORD_SIZE)
                                        : long(CubeZone::RECORD_HEADER_BYTES + 6 * sizeof(int32_t));
    // Example: with 100 bytes left and a smallest record of 40 bytes, a count of at most 2 is
    // accepted.
    FATAL_CHECK(count >= 0 && count <= bytesLeftInFile(file) / smallestRecord, "corrupt world file");
    if (objects) {
        customObjects.reserve(customObjects.size() + static_cast<size_t>(count));
        for (int32_t i = 0; i < count; i++) {
            // Goes through addCustomObject, so during a pass the objects wait beside the list.
            addCustomObject(CustomObject(file));
        }
        return;
    }
    cubeZones.reserve(cubeZones.size() + static_cast<size_t>(count));
    const bool readShadowData = CubeZone::appendRecords(file, count, cubeZones);
    zonesMayHoldShadows = zonesMayHoldShadows || readShadowData;
}
