#include "WorldIndexator.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>

#include "Camera.h"
#include "Core.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "CustomObject.h"
#include "DeviceManager.h"
#include "Errors.h"
#include "GLManager.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Utils.h"
#include "VBO.h"
#include "WorldRegion.h"

namespace {

// The table index of the region beside one on a side (-x, +x, -y, +y, -z, +z).
Int3 indexBeside(const Int3& index, int side) {
    Int3 beside = index;
    beside[side / 2] += side % 2 == 0 ? -1 : 1;
    return beside;
}

const int64_t PROGRESS_PERIOD_MICROSECONDS = 100000;
// The two list headers of a cell: the smallest cell of a world file.
const long EMPTY_CELL_BYTES = 16;
const float PLACEMENT_NUDGE = 0.01f;

// Far beyond any table, yet adding table origins, sizes and view ranges to it
// cannot overflow an int.
const int FAR_INDEX = 1 << 30;

// floor(coordinate / edge), held within FAR_INDEX; a NaN is far away too.
int floorIndex(float coordinate, float edge) {
    const float index = std::floor(coordinate / edge);
    if (!(index > -float(FAR_INDEX))) {
        return index != index ? FAR_INDEX : -FAR_INDEX;
    }
    return index < float(FAR_INDEX) ? static_cast<int>(index) : FAR_INDEX;
}

void setCapability(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Whether the GL drops the primitives whose back (clockwise side) faces the viewer.
bool areBackFacesCulled() {
    GLint culled = 0;
    GLint front = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    glGetIntegerv(GL_FRONT_FACE, &front);
    return glIsEnabled(GL_CULL_FACE) == GL_TRUE && culled == GL_BACK && front == GL_CCW;
}

Int3 floorDivide(const Float3& position, float edge) {
    return Int3(floorIndex(position.x(), edge), floorIndex(position.y(), edge), floorIndex(position.z(), edge));
}

// Cells around the camera's region that a frame visits: (int)(distance /
// edge) + 1, held within FAR_INDEX / 2.
int viewRange(float distance, float edge) {
    const float range = distance / edge;
    if (range != range) {
        return 1;
    }
    const float limit = float(FAR_INDEX / 2);
    return static_cast<int>(std::min(std::max(range, -limit), limit)) + 1;
}

Float3 toFloat3(const Int3& v) {
    return Float3(static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z()));
}

// The outline of the bar, and the bar itself up to filledRight.
void drawProgressBar(int filledRight) {
    Scene2D* scene = GLManager::getScene2D();
    const int width = scene->ortho2DSize.x();
    const int height = scene->ortho2DSize.y();
    scene->drawRectangle(Int2(10, height - 50), Int2(width - 10, height - 30), false);
    scene->drawRectangle(Int2(10, height - 50), Int2(filledRight, height - 30), true);
}

int barLength(int done, int total) {
    const int width = GLManager::getScene2D()->ortho2DSize.x();
    return static_cast<int>(static_cast<int64_t>(width - 20) * done / total);
}

// Shows a progress bar when PROGRESS_PERIOD_MICROSECONDS passed since lastReport.
bool isTimeToReport(int64_t& lastReport) {
    const int64_t now = Utils::getMicrosecondTime();
    if (now - lastReport <= PROGRESS_PERIOD_MICROSECONDS) {
        return false;
    }
    lastReport = now;
    return true;
}

bool readInt3(ByteReader& file, Int3& value) {
    int32_t components[3];
    if (!readExactly(file, components, sizeof(components))) {
        return false;
    }
    value = Int3(components[0], components[1], components[2]);
    return true;
}

void writeInt3(FILE* file, const Int3& value) {
    const int32_t components[3] = {value.x(), value.y(), value.z()};
    fwrite(components, sizeof(components), 1, file);
}

// The file's table holds the absolute indices -1 and 0 on every axis, and
// its cells fit in what is left of the file.
bool isFileTableSound(const Int3& origin, const Int3& size, long bytesLeft) {
    int64_t cells = 1;
    for (unsigned axis = 0; axis < 3; axis++) {
        const int64_t last = int64_t(origin[axis]) + size[axis] - 1;
        if (origin[axis] > -1 || last < 0) {
            return false;
        }
        cells *= size[axis];
        if (cells > bytesLeft / EMPTY_CELL_BYTES) {
            return false;
        }
    }
    return true;
}

} // namespace

WorldIndexator::WorldIndexator(float parSizeOneRegion)
    : sizeOneRegion(parSizeOneRegion),
      tableRegionOrigin(-1, -1, -1),
      tableRegionSize(2, 2, 2),
      tableRegions(NULL),
      passDepth(0),
      shrinkPending(false),
      gatherCentre(0, 0, 0),
      gatherReach(-1),
      gatherBelowZero(false),
      nearDetailDistance(0.f),
      nearDetailOn(false) {
    FATAL_CHECK(parSizeOneRegion > 0.f);
    FATAL_CHECK(deviceManager);
    allocateTable();
    startRegionWorkerThread();
}

WorldIndexator::~WorldIndexator() {
    stopRegionWorkerThread();
    freeAllRegions();
}

int WorldIndexator::getCellCount() const {
    return tableRegionSize.x() * tableRegionSize.y() * tableRegionSize.z();
}

int WorldIndexator::getCellOffset(const Int3& posIndex) const {
    return posIndex.x() + tableRegionSize.x() * (posIndex.y() + tableRegionSize.y() * posIndex.z());
}

void WorldIndexator::allocateTable() {
    tableRegions = new (std::nothrow) WorldRegion*[getCellCount()];
    FATAL_CHECK(tableRegions != NULL);
    for (int x = 0; x < tableRegionSize.x(); x++) {
        for (int y = 0; y < tableRegionSize.y(); y++) {
            for (int z = 0; z < tableRegionSize.z(); z++) {
                const Int3 posIndex(x, y, z);
                tableRegions[getCellOffset(posIndex)] =
                    new WorldRegion(sizeOneRegion, getRealPositionRegionCenterFromTableRegionIndex(posIndex));
            }
        }
    }
}

// Deletes every region, x outermost, z innermost; a bar that shrinks from the
// right shows the progress of long frees.
void WorldIndexator::freeAllRegions() {
    const int total = getCellCount();
    int64_t lastReport = Utils::getMicrosecondTime();
    for (int x = 0; x < tableRegionSize.x(); x++) {
        for (int y = 0; y < tableRegionSize.y(); y++) {
            for (int z = 0; z < tableRegionSize.z(); z++) {
                WorldRegion*& cell = tableRegions[getCellOffset(Int3(x, y, z))];
                delete cell;
                cell = NULL;
                if (isTimeToReport(lastReport)) {
                    const int done = x * tableRegionSize.y() * tableRegionSize.z() + y * tableRegionSize.z() + z;
                    showFreeingProgress(done, total);
                }
            }
        }
    }
    delete[] tableRegions;
    tableRegions = NULL;
    regionsLastFrame.clear();
}

void WorldIndexator::showFreeingProgress(int done, int total) const {
    GLManager::clearBackground(colorBlack);
    const int width = GLManager::getScene2D()->ortho2DSize.x();
    drawProgressBar(width - 10 - barLength(done, total));
    deviceManager->loopEvent();
}

void WorldIndexator::clearAll() {
    freeAllRegions();
    tableRegionOrigin = Int3(-1, -1, -1);
    tableRegionSize = Int3(2, 2, 2);
    allocateTable();
    regionsLastFrame.clear();
}

void WorldIndexator::resetStaticData() {
    for (int i = 0; i < getCellCount(); i++) {
        tableRegions[i]->clearStatic();
    }
}

void WorldIndexator::forceCheckAllRegionsForUnused() {
    regionsLastFrame.insert(regionsLastFrame.end(), tableRegions, tableRegions + getCellCount());
}

void WorldIndexator::removeAllCubeZonesWithCubeType(int type) {
    for (int i = 0; i < getCellCount(); i++) {
        if (!tableRegions[i]->isEmpty()) {
            tableRegions[i]->removeAllCubeZonesWithCubeType(type);
        }
    }
}

WorldRegion* WorldIndexator::getRegionAtPosition(const Float3& position) const {
    const Int3 posIndex = getTableRegionIndexFromRealPosition(position);
    return isIndexInTableRegion(posIndex) ? getWorldRegionFromTableRegionIndex(posIndex) : NULL;
}

void WorldIndexator::clearRegion(const Float3& pos, bool alsoObjects) {
    WorldRegion* region = getRegionAtPosition(pos);
    if (region == NULL) {
        return;
    }
    if (alsoObjects) {
        region->clearAll();
    } else {
        region->clearAllCubes();
    }
}

bool WorldIndexator::removeCubeZone(const Float3& pos, bool nearest) {
    WorldRegion* region = getRegionAtPosition(pos);
    return region != NULL && region->removeCubeZone(pos, nearest);
}

bool WorldIndexator::removeCustomObject(const Float3& pos, bool nearest) {
    WorldRegion* region = getRegionAtPosition(pos);
    return region != NULL && region->removeCustomObject(pos, nearest);
}

int* WorldIndexator::getTableOfCubesCopy(const Float3& pos, Int3& size) {
    return getWorldRegionFromTableRegionIndex(getTableRegionIndexFromRealPosition(pos))->getTableOfCubesCopy(size);
}

bool WorldIndexator::isRegionEmpty(const Float3& pos) const {
    const WorldRegion* region = getRegionAtPosition(pos);
    return region == NULL || region->isEmpty();
}

bool WorldIndexator::isIndexInTableRegion(const Int3& posIndex) const {
    return posIndex >= Int3(0, 0, 0) && posIndex < tableRegionSize;
}

WorldRegion* WorldIndexator::getWorldRegionFromTableRegionIndex(Int3 posIndex) const {
    FATAL_CHECK(tableRegions != NULL);
    FATAL_CHECK(posIndex >= Int3(0,0,0) && posIndex < tableRegionSize);
    WorldRegion* wr = tableRegions[getCellOffset(posIndex)];
    FATAL_CHECK(wr);
    return wr;
}

Int3 WorldIndexator::getAbsoluteRegionIndex(const Float3& position) const {
    return floorDivide(position, sizeOneRegion);
}

Int3 WorldIndexator::getTableRegionIndexFromRealPosition(const Float3& position) const {
    return getAbsoluteRegionIndex(position) - tableRegionOrigin;
}

Float3 WorldIndexator::getRealPositionRegionCenterFromTableRegionIndex(const Int3& posIndex) const {
    return regionCenterOfAbsoluteIndex(posIndex + tableRegionOrigin, sizeOneRegion);
}

Float3 WorldIndexator::regionCenterOfAbsoluteIndex(const Int3& absoluteIndex, float sizeOneRegion) {
    return (toFloat3(absoluteIndex) + Float3(0.5f, 0.5f, 0.5f)) * sizeOneRegion;
}

// Rebuilds the table with cells added (modMin below, modMax above) or cut
// (the other signs). Regions keep their absolute index and lose their static
// data; regions cut away (empty ones only) are deleted.
Int3 WorldIndexator::rescaleTableRegions(const Int3& modMin, const Int3& modMax) {
    const Int3 oldSize = tableRegionSize;
    WorldRegion** const oldTable = tableRegions;
    tableRegionSize = oldSize - modMin + modMax;
    tableRegionOrigin = tableRegionOrigin + modMin;
    allocateTable();

    for (int x = 0; x < oldSize.x(); x++) {
        for (int y = 0; y < oldSize.y(); y++) {
            for (int z = 0; z < oldSize.z(); z++) {
                WorldRegion* wr = oldTable[x + oldSize.x() * (y + oldSize.y() * z)];
                const Int3 newIndex = Int3(x, y, z) - modMin;
                if (!isIndexInTableRegion(newIndex)) {
                    forgetRegionLastFrame(wr);
                    delete wr;
                    continue;
                }
                WorldRegion*& cell = tableRegions[getCellOffset(newIndex)];
                WorldRegion* wrToFree = cell;
                FATAL_CHECK(wrToFree != NULL);
                delete wrToFree;
                FATAL_CHECK(wr != NULL);
                wr->clearStatic();
                cell = wr;
            }
        }
    }
    delete[] oldTable;
    forceCheckAllRegionsForUnused();
    return modMin;
}

Int3 WorldIndexator::rescaleTableRegionsToInclude(const Int3& absoluteIndex) {
    const Int3 r = absoluteIndex - tableRegionOrigin;
    Int3 modMin(0, 0, 0);
    Int3 modMax(0, 0, 0);
    for (unsigned axis = 0; axis < 3; axis++) {
        if (r[axis] >= tableRegionSize[axis]) {
            modMax[axis] = r[axis] - tableRegionSize[axis] + 1;
        }
        if (r[axis] < 0) {
            modMin[axis] = r[axis];
        }
    }
    FATAL_CHECK(modMin <= Int3(0,0,0));
    return rescaleTableRegions(modMin, modMax);
}

// Shrinks the table to the non-empty regions joined with [-1, 0]. While a
// frame's manage or draw runs over the regions, the shrink waits for its end.
void WorldIndexator::removeUnusedRegions() {
    if (passDepth > 0) {
        shrinkPending = true;
        return;
    }
    Int3 min(-1, -1, -1);
    Int3 max(0, 0, 0);
    for (int x = 0; x < tableRegionSize.x(); x++) {
        for (int y = 0; y < tableRegionSize.y(); y++) {
            for (int z = 0; z < tableRegionSize.z(); z++) {
                if (tableRegions[getCellOffset(Int3(x, y, z))]->isEmpty()) {
                    continue;
                }
                const Int3 absolute = Int3(x, y, z) + tableRegionOrigin;
                for (unsigned axis = 0; axis < 3; axis++) {
                    min[axis] = std::min(min[axis], absolute[axis]);
                    max[axis] = std::max(max[axis], absolute[axis]);
                }
            }
        }
    }
    const Int3 newSize = max - tableRegionOrigin + Int3(1, 1, 1);
    if (min == tableRegionOrigin && newSize == tableRegionSize) {
        return;
    }
    rescaleTableRegions(min - tableRegionOrigin, newSize - tableRegionSize);
}

bool WorldIndexator::placeBox(const Float3& center, const Float3& size, Int3& tableIndex) const {
    const Float3 lo = center - size / 2.f;
    const Float3 hi = center + size / 2.f;
    const Int3 iLo = getTableRegionIndexFromRealPosition(lo);
    const Int3 iHi = getTableRegionIndexFromRealPosition(hi);
    if (iLo == iHi || size == Float3(0.f, 0.f, 0.f)) {
        tableIndex = iLo;
        return true;
    }
    const float nudges[3] = {-PLACEMENT_NUDGE, 0.f, PLACEMENT_NUDGE};
    for (const Int3& wanted : {iLo, iHi}) {
        const Float3& corner = wanted == iLo ? hi : lo;
        for (const float dx : nudges) {
            for (const float dy : nudges) {
                for (const float dz : nudges) {
                    if (getTableRegionIndexFromRealPosition(corner + Float3(dx, dy, dz)) == wanted) {
                        tableIndex = wanted;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

bool WorldIndexator::getTableRegionIndexFromElementPosition(const Float3& center, const Float3& size,
                                                            Int3& tableIndex) {
    Int3 result;
    if (!placeBox(center, size, result)) {
        return false;
    }
    if (!isIndexInTableRegion(result)) {
        result = result - rescaleTableRegionsToInclude(result + tableRegionOrigin);
    }
    tableIndex = result;
    return true;
}

bool WorldIndexator::addElement(const CubeZone& zone) {
    Int3 posIndex;
    if (!getTableRegionIndexFromElementPosition(zone.getCenter(), zone.getSize(), posIndex)) {
        return false;
    }
    getWorldRegionFromTableRegionIndex(posIndex)->addElement(zone);
    return true;
}

bool WorldIndexator::addElement(const CustomObject& object) {
    Int3 posIndex;
    if (!getTableRegionIndexFromElementPosition(object.getPosition(), Float3(0.f, 0.f, 0.f), posIndex)) {
        return false;
    }
    getWorldRegionFromTableRegionIndex(posIndex)->addCustomObject(object);
    return true;
}

void WorldIndexator::swapTwoRegions(Int3 indexRegion1, Int3 indexRegion2) {
    for (Int3* index : {&indexRegion1, &indexRegion2}) {
        if (!isIndexInTableRegion(*index)) {
            const Int3 modMin = rescaleTableRegionsToInclude(*index + tableRegionOrigin);
            indexRegion1 = indexRegion1 - modMin;
            indexRegion2 = indexRegion2 - modMin;
        }
    }
    FATAL_CHECK(isIndexInTableRegion(indexRegion1));
    const Float3 offset = toFloat3(indexRegion2 - indexRegion1) * sizeOneRegion;
    WorldRegion*& cell1 = tableRegions[getCellOffset(indexRegion1)];
    WorldRegion*& cell2 = tableRegions[getCellOffset(indexRegion2)];
    cell1->moveAllElements(offset);
    cell2->moveAllElements(Float3(0.f, 0.f, 0.f) - offset);
    std::swap(cell1, cell2);
    cell1->setCenter(getRealPositionRegionCenterFromTableRegionIndex(indexRegion1));
    cell2->setCenter(getRealPositionRegionCenterFromTableRegionIndex(indexRegion2));
    cell1->clearStatic();
    cell2->clearStatic();
}

void WorldIndexator::beginPass() {
    passDepth++;
}

void WorldIndexator::endPass() {
    if (--passDepth == 0 && shrinkPending) {
        shrinkPending = false;
        removeUnusedRegions();
    }
}

// Runs the regions within distance of the camera, then places again the
// objects that moved. The loops walk absolute region indices, so a table that
// grows under a hook still gives each cell once.
void WorldIndexator::manage(float distance) {
    beginPass();
    const Int3 c = getAbsoluteRegionIndex(GLManager::getScene3D()->camera.getPosition());
    const int v = viewRange(distance, sizeOneRegion);
    std::vector<CustomObject> movedObjects;
    for (int x = c.x() - v; x <= c.x() + v; x++) {
        for (int y = c.y() - v; y <= c.y() + v; y++) {
            for (int z = c.z() - v; z <= c.z() + v; z++) {
                const Int3 posIndex = Int3(x, y, z) - tableRegionOrigin;
                if (isIndexInTableRegion(posIndex)) {
                    getWorldRegionFromTableRegionIndex(posIndex)->manage(movedObjects);
                }
            }
        }
    }
    placeMovedObjects(movedObjects);
    endPass();
}

// The global objects run with every region that holds one in an object pass,
// so that what their hooks add or remove waits for the end of the walk and
// the running object never moves; then those that moved change region.
void WorldIndexator::manageGlobalObjects() {
    beginPass();
    std::vector<WorldRegion*> holders;
    for (int i = 0; i < getCellCount(); i++) {
        if (tableRegions[i]->holdsGlobalObject()) {
            holders.push_back(tableRegions[i]);
            tableRegions[i]->beginObjectPass();
        }
    }
    CustomObject::manageGlobalCustomObjects();
    std::vector<CustomObject> movedObjects;
    for (WorldRegion* region : holders) {
        region->endObjectPass();
        const Int3 here = getAbsoluteRegionIndex(region->getCenter());
        region->takeOutGlobalObjectsElsewhere(
            [&](const Float3& position) { return getAbsoluteRegionIndex(position) == here; }, movedObjects);
    }
    placeMovedObjects(movedObjects);
    endPass();
}

void WorldIndexator::placeMovedObjects(std::vector<CustomObject>& movedObjects) {
    for (CustomObject& object : movedObjects) {
        Int3 posIndex;
        const bool isOk = getTableRegionIndexFromElementPosition(object.getPosition(), Float3(0.f, 0.f, 0.f),
                                                                  posIndex);
        FATAL_CHECK(isOk);
        getWorldRegionFromTableRegionIndex(posIndex)->addCustomObject(std::move(object));
    }
    movedObjects.clear();
}

void WorldIndexator::drawRegionBox(const WorldRegion& region) const {
    Scene3D* scene = GLManager::getScene3D();
    const GLManager::Color saved = GLManager::getColor();
    GLManager::setColor(colorWhite);
    scene->setWireframeMode(true);
    scene->pushPosition();
    scene->setPosition(region.getCenter());
    scene->drawCube(Float3(sizeOneRegion, sizeOneRegion, sizeOneRegion), NULL, Float3(1.f, 1.f, 1.f), false);
    scene->popPosition();
    scene->setWireframeMode(false);
    GLManager::setColor(saved);
}

// Gathers the regions around the camera, drops data of the wrong detail or
// built against neighbours' cubes that are no longer drawn as they were,
// loads what is missing, draws what is in view and releases the regions of
// the last frame that were left behind.
void WorldIndexator::draw(float distance, bool drawRegionBoxes) {
    beginPass();
    Scene3D* scene = GLManager::getScene3D();
    scene->setWireframeMode(false);
    scene->setLighting(false);
    const std::vector<GatheredRegion> gathered = gatherRegions(distance, drawRegionBoxes);
    scene->setWireframeMode(false);
    scene->setLighting(false);
    dropDataOfOtherDetail(gathered);
    loadMissingData(gathered, dropDataBesideChangedNeighbours(gathered));
    drawGatheredRegions(gathered);

    std::vector<WorldRegion*> regions;
    regions.reserve(gathered.size());
    for (const GatheredRegion& entry : gathered) {
        regions.push_back(entry.region);
    }
    releaseRegionsLeftBehind(regions);
    endPass();
}

std::vector<WorldIndexator::GatheredRegion> WorldIndexator::gatherRegions(float distance, bool drawRegionBoxes) {
    XMLSimple& config = deviceManager->getConfig();
    gatherCamera = GLManager::getScene3D()->camera.getPosition();
    nearDetailDistance =
        sizeOneRegion * static_cast<float>(config.doubles["max_view_distance_detailed_in_region_units"]);
    nearDetailOn = config.bools["fast_shadows"];
    const Int3 c = getAbsoluteRegionIndex(gatherCamera);
    const int v = static_cast<int>(distance / sizeOneRegion) + 1;
    const bool renderUnderWater = config.bools["render_under_water"];
    gatherCentre = c;
    gatherReach = v;
    gatherBelowZero = renderUnderWater;
    std::vector<GatheredRegion> gathered;
    for (int x = c.x() - v; x <= c.x() + v; x++) {
        for (int y = c.y() - v; y <= c.y() + v; y++) {
            for (int z = c.z() - v; z <= c.z() + v; z++) {
                const Int3 posIndex = Int3(x, y, z) - tableRegionOrigin;
                if (!isIndexInTableRegion(posIndex)) {
                    continue;
                }
                WorldRegion* region = getWorldRegionFromTableRegionIndex(posIndex);
                if (renderUnderWater || y >= 0) {
                    const bool border =
                        std::abs(x - c.x()) == v || std::abs(y - c.y()) == v || std::abs(z - c.z()) == v;
                    gathered.push_back(GatheredRegion{region, border, posIndex});
                }
                if (drawRegionBoxes) {
                    drawRegionBox(*region);
                }
            }
        }
    }
    return gathered;
}

// Border regions only ever get far data, so they keep it. Asked thousands of
// times a frame: the settings were read as the frame gathered its regions.
bool WorldIndexator::wantsNearData(const WorldRegion& region, bool border) const {
    return !border && nearDetailOn && nearDetailDistance > Core::distanceBetween(region.getCenter(), gatherCamera);
}

void WorldIndexator::dropDataOfOtherDetail(const std::vector<GatheredRegion>& gathered) {
    for (const GatheredRegion& entry : gathered) {
        WorldRegion* region = entry.region;
        if (region->hasStaticData() && region->getIsVboNear() != wantsNearData(*region, entry.border)) {
            region->clearStatic();
        }
    }
}

bool WorldIndexator::isGathered(const Int3& posIndex, bool& border) const {
    const Int3 d = posIndex + tableRegionOrigin - gatherCentre;
    const int reach = std::max(std::abs(d.x()), std::max(std::abs(d.y()), std::abs(d.z())));
    border = reach == gatherReach;
    return reach <= gatherReach && (gatherBelowZero || posIndex.y() + tableRegionOrigin.y() >= 0);
}

// A region built against a neighbour's cubes left out the faces those cubes
// cover; they are wanted back when that neighbour, gathered in this frame,
// has other cubes along the shared side, gets near detail (which bevels its
// cubes), or goes undrawn while both lie on the border. (An interior region's
// faces toward a border neighbour, or any region's toward one that is not
// gathered, face away from the camera.)
bool WorldIndexator::isBesideChangedNeighbour(const GatheredRegion& entry) const {
    for (int side = 0; side < 6; side++) {
        const unsigned long long stamp = entry.region->getNeighbourStampAtLoad(side);
        const Int3 index = indexBeside(entry.posIndex, side);
        bool border = false;
        if (stamp == 0 || !isIndexInTableRegion(index) || !isGathered(index, border)) {
            continue;
        }
        const WorldRegion* neighbour = getWorldRegionFromTableRegionIndex(index);
        if (neighbour->getSideStamp(side ^ 1) != stamp || wantsNearData(*neighbour, border) ||
            (border && entry.border && !neighbour->hasStaticData())) {
            return true;
        }
    }
    return false;
}

std::vector<const WorldRegion*> WorldIndexator::dropDataBesideChangedNeighbours(
    const std::vector<GatheredRegion>& gathered) {
    std::vector<const WorldRegion*> dropped;
    for (const GatheredRegion& entry : gathered) {
        if (entry.region->hasStaticData() && isBesideChangedNeighbour(entry)) {
            entry.region->clearStatic();
            dropped.push_back(entry.region);
        }
    }
    return dropped;
}

// A region rests on a neighbour's cubes when the neighbour has flat faces
// (no near detail) that are drawn whenever the region's faces toward it can
// be seen: it has data, gets it in this frame, is not gathered, or lies on
// the border beside an interior region.
RegionNeighbours WorldIndexator::getNeighboursToRestOn(const Int3& posIndex, bool near,
                                                       const std::vector<const WorldRegion*>& loading) const {
    RegionNeighbours neighbours;
    bool border = false;
    if (near || !isGathered(posIndex, border)) {
        return neighbours;
    }
    for (int side = 0; side < 6; side++) {
        const Int3 index = indexBeside(posIndex, side);
        if (!isIndexInTableRegion(index)) {
            continue;
        }
        const WorldRegion* neighbour = getWorldRegionFromTableRegionIndex(index);
        bool neighbourOnBorder = false;
        const bool gathered = isGathered(index, neighbourOnBorder);
        const bool drawn =
            neighbour->hasStaticData() || std::binary_search(loading.begin(), loading.end(), neighbour);
        if (!wantsNearData(*neighbour, neighbourOnBorder) &&
            (drawn || !gathered || (neighbourOnBorder && !border))) {
            neighbours.sides[side] = neighbour;
        }
    }
    return neighbours;
}

// Interior regions load at once; with progressive loading, a border region
// loads (far) in a frame that loaded nothing before it, unless its data was
// just dropped for a changed neighbour: it is rebuilt at once.
std::vector<WorldIndexator::RegionLoad> WorldIndexator::chooseRegionsToLoad(
    const std::vector<GatheredRegion>& gathered, const std::vector<const WorldRegion*>& rebuildAtOnce) const {
    const bool progressive = deviceManager->getConfig().bools["optimization_world_load_progressive"];
    std::vector<RegionLoad> loads;
    for (const GatheredRegion& entry : gathered) {
        if (entry.region->hasStaticData()) {
            continue;
        }
        const bool rebuild =
            std::find(rebuildAtOnce.begin(), rebuildAtOnce.end(), entry.region) != rebuildAtOnce.end();
        if (entry.border && !rebuild) {
            if (progressive && loads.empty()) {
                loads.push_back(RegionLoad{&entry, false, false});
            }
            continue;
        }
        loads.push_back(RegionLoad{&entry, !entry.border && wantsNearData(*entry.region, false), true});
    }
    return loads;
}

void WorldIndexator::loadMissingData(const std::vector<GatheredRegion>& gathered,
                                     const std::vector<const WorldRegion*>& rebuildAtOnce) {
    const std::vector<RegionLoad> loads = chooseRegionsToLoad(gathered, rebuildAtOnce);
    std::vector<const WorldRegion*> loading;
    for (const RegionLoad& load : loads) {
        loading.push_back(load.entry->region);
    }
    std::sort(loading.begin(), loading.end());
    int loadedRegions = 0;
    long loadedBuffers = 0;
    long loadedVertices = 0;
    for (const RegionLoad& load : loads) {
        const Int3& posIndex = load.entry->posIndex;
        const std::pair<int, int> counts =
            load.entry->region->loadStatic(load.near, getAllOcclusiveObjectsForOneRegion(posIndex, true),
                                           getNeighboursToRestOn(posIndex, load.near, loading));
        std::cout << (load.near ? "%" : "+") << std::flush;
        if (load.counted && counts.first > 0) {
            loadedRegions++;
            loadedBuffers += counts.first;
            loadedVertices += counts.second;
        }
    }
    if (!loads.empty()) {
        std::cout << std::endl;
    }
    if (loadedRegions > 0) {
        std::cout << "Loaded " << loadedRegions << " regions (" << loadedBuffers << " VBO, " << loadedVertices
                  << " vertices)" << std::endl;
    }
}

// The faces of the regions in view, then the objects of every gathered
// region (also one out of view, which keeps its cube types that way).
void WorldIndexator::drawGatheredRegions(const std::vector<GatheredRegion>& gathered) {
    const ViewVolume view = ViewVolume::ofCurrentMatrices();
    drawFaces(regionsInView(gathered, view), areBackFacesCulled() ? &view.getViewpoint() : NULL);
    for (const GatheredRegion& entry : gathered) {
        WorldRegion* region = entry.region;
        // An object's hook may have rebuilt the table, which drops every region's data.
        if (region->hasStaticData()) {
            region->drawObjects();
        }
    }
}

std::vector<const WorldRegion*> WorldIndexator::regionsInView(const std::vector<GatheredRegion>& gathered,
                                                              const ViewVolume& view) const {
    std::vector<const WorldRegion*> inView;
    for (const GatheredRegion& entry : gathered) {
        const EnhancedVBO* const vbo = entry.region->getVBO();
        if (vbo != NULL && vbo->getLow() <= vbo->getHigh() && view.touchesBox(vbo->getLow(), vbo->getHigh())) {
            inView.push_back(entry.region);
        }
    }
    return inView;
}

// All opaque faces first, without blending and alpha test (so that hidden
// fragments are rejected early), then the translucent ones (shadows) over
// them: a shadow, which writes depth, never hides a face drawn after it.
// With a viewpoint, only the runs of faces that can face it.
void WorldIndexator::drawFaces(const std::vector<const WorldRegion*>& regions, const Float3* viewpoint) const {
    // Faces are drawn in the current colour: only a solid one leaves opaque textures opaque.
    if (GLManager::getColor()[3] != 255) {
        for (const WorldRegion* region : regions) {
            region->getVBO()->draw();
        }
        return;
    }
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
    VBO::beginDrawing();
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    drawOpaqueFacesByTexture(regions, viewpoint);
    setCapability(GL_BLEND, blend);
    setCapability(GL_ALPHA_TEST, alphaTest);
    for (const WorldRegion* region : regions) {
        region->drawTranslucentFaces(viewpoint);
    }
    VBO::endDrawing();
}

// The opaque buffers of all the regions a texture at a time, each texture's
// in region order: the GL binds each texture once a frame, not once in every
// region (a change of texture costs the software rasteriser more than a draw).
void WorldIndexator::drawOpaqueFacesByTexture(const std::vector<const WorldRegion*>& regions,
                                              const Float3* viewpoint) const {
    std::vector<const VBO*> buffers;
    for (const WorldRegion* region : regions) {
        region->getVBO()->appendOpaqueBuffers(buffers);
    }
    std::stable_sort(buffers.begin(), buffers.end(),
                     [](const VBO* a, const VBO* b) { return a->getTextureId() < b->getTextureId(); });
    for (const VBO* buffer : buffers) {
        buffer->drawWithArraysEnabled(viewpoint);
    }
}

// A region of the last frame that this frame neither gathered, managed nor
// drew gives its data back. One kept only because it was used stays on the
// list, so that a later frame looks at it again: the camera may have left it
// between the frame's manage and draw.
void WorldIndexator::releaseRegionsLeftBehind(const std::vector<WorldRegion*>& gathered) {
    int removed = 0;
    std::vector<WorldRegion*> kept = gathered;
    for (WorldRegion* region : regionsLastFrame) {
        if (!region->hasStaticData() || isGatheredRegion(*region)) {
            continue;
        }
        if (region->getUsedThisFrame()) {
            kept.push_back(region);
        } else if (region->clearStatic()) {
            removed++;
        }
    }
    for (WorldRegion* region : regionsLastFrame) {
        region->setUsedThisFrame(false);
    }
    for (WorldRegion* region : gathered) {
        region->setUsedThisFrame(false);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    regionsLastFrame = kept;
    if (removed > 0) {
        std::cout << "Removed " << removed << " regions" << std::endl;
    }
}

bool WorldIndexator::isGatheredRegion(const WorldRegion& region) const {
    bool border = false;
    return isGathered(getTableRegionIndexFromRealPosition(region.getCenter()), border);
}

void WorldIndexator::forgetRegionLastFrame(const WorldRegion* region) {
    std::vector<WorldRegion*>& list = regionsLastFrame;
    list.erase(std::remove(list.begin(), list.end(), region), list.end());
}

std::vector<CubeZone*> WorldIndexator::getAllOcclusiveObjectsForOneRegion(const Int3& posIndex, bool forLoading) {
    std::vector<CubeZone*> zones;
    const auto appendZonesOf = [&](const Int3& cell) {
        const std::vector<CubeZone*> cellZones = getWorldRegionFromTableRegionIndex(cell)->getAllOcclusiveObjects();
        zones.insert(zones.end(), cellZones.begin(), cellZones.end());
    };
    const auto appendZonesIfInside = [&](const Int3& cell) {
        if (isIndexInTableRegion(cell)) {
            appendZonesOf(cell);
        }
    };
    const int e = forLoading ? 1 : -1;
    for (int y = 0; y < tableRegionSize.y(); y++) {
        appendZonesOf(Int3(posIndex.x(), y, posIndex.z()));
        appendZonesIfInside(Int3(posIndex.x() + e, y, posIndex.z()));
        appendZonesIfInside(Int3(posIndex.x(), y, posIndex.z() + e));
        if (forLoading) {
            appendZonesIfInside(Int3(posIndex.x() + 1, y, posIndex.z() + 1));
        }
    }
    return zones;
}

void WorldIndexator::saveWorldToFile(FILE* file) {
    writeInt3(file, tableRegionOrigin);
    writeInt3(file, tableRegionSize);
    for (int x = 0; x < tableRegionSize.x(); x++) {
        for (int y = 0; y < tableRegionSize.y(); y++) {
            for (int z = 0; z < tableRegionSize.z(); z++) {
                const WorldRegion* region = getWorldRegionFromTableRegionIndex(Int3(x, y, z));
                region->saveToFile(file, false);
                region->saveToFile(file, true);
            }
        }
    }
}

void WorldIndexator::loadWorldFromFile(FILE* file) {
    readThroughBuffer(file, [this](ByteReader& bytes) { loadWorldFromFile(bytes); });
}

// Each file cell goes to the region of its own absolute index; a bar that
// grows from the left shows the progress of long loads.
void WorldIndexator::loadWorldFromFile(ByteReader& file) {
    Int3 origin;
    Int3 size;
    const bool isHeaderRead = readInt3(file, origin) && readInt3(file, size);
    FATAL_CHECK(isHeaderRead && isFileTableSound(origin, size, bytesLeftInFile(file)), "corrupt world file");
    if (!(origin >= tableRegionOrigin)) {
        rescaleTableRegionsToInclude(origin);
    }
    if (!(tableRegionSize >= size)) {
        rescaleTableRegionsToInclude(origin + size - Int3(1, 1, 1));
    }
    const int total = size.x() * size.y() * size.z();
    int64_t lastReport = Utils::getMicrosecondTime();
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                WorldRegion* region = getWorldRegionFromTableRegionIndex(Int3(x, y, z) + origin - tableRegionOrigin);
                region->loadFromFile(file, false);
                region->loadFromFile(file, true);
                if (isTimeToReport(lastReport)) {
                    GLManager::getScene2D()->set2DMode();
                    GLManager::clearBackground(colorBlack);
                    drawProgressBar(10 + barLength(x * size.y() * size.z() + y * size.z() + z, total));
                    deviceManager->loopEvent();
                }
            }
        }
    }
}
