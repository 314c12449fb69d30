#ifndef VELLUX_WORLDREGION_H
#define VELLUX_WORLDREGION_H

#include <cstdio>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "BasicVector.h"
#include "CubeZone.h"
#include "CustomObject.h"

class CellTypeGrid;
class CubesTable;
class EnhancedVBO;
class WorldRegion;

// The six regions beside a region (-x, +x, -y, +y, -z, +z); NULL where the
// table has none.
struct RegionNeighbours {
    const WorldRegion* sides[6] = {NULL, NULL, NULL, NULL, NULL, NULL};
};

// One cubic cell of the world: its cube zones and scripted objects (by value,
// in insertion order) and, while it is in view, its static data: the cell
// grid of its cubes and one vertex buffer of its faces, detailed (near) or
// plain (far).
//
// Object hooks run inside manage and draw and may add or remove objects of
// this very region; such changes wait until the pass over the objects is
// over, so the objects being run never move in memory.
class WorldRegion {
public:
    WorldRegion(float sizeOneRegion, const Float3& center);
    ~WorldRegion();
    WorldRegion(const WorldRegion&) = delete;
    WorldRegion& operator=(const WorldRegion&) = delete;

    // Content.
    void addElement(const CubeZone& zone);
    void addCustomObject(const CustomObject& object);
    // Hands the object over whole (hooks, init state, registration).
    void addCustomObject(CustomObject&& object);
    bool removeCubeZone(const Float3& pos, bool nearest);
    bool removeCustomObject(const Float3& pos, bool nearest);
    void removeAllCubeZonesWithCubeType(int type);
    bool clearAllCubes();
    bool clearAll();
    void moveAllElements(const Float3& offset);
    void removeAllShadows();
    // No zone and no object.
    bool isEmpty() const;

    // Static data.
    // Builds the cell grid and the vertex buffer; returns (buffers, vertices).
    // Faces that the given neighbours' cubes cover are left out.
    std::pair<int, int> loadStatic(bool near, const std::vector<CubeZone*>& occluders,
                                   const RegionNeighbours& neighbours = RegionNeighbours());
    // Drops them; true when the buffer held at least one vertex.
    bool clearStatic();
    bool hasStaticData() const { return vbo != NULL; }
    bool getIsVboNear() const { return isVboNear; }
    void recalculateUsedCubeTypes();
    void calculateStaticShadows(const std::vector<CubeZone*>& occluders, const Float3& light);

    // Per frame.
    void manage(std::vector<CustomObject>& movedObjects);
    // While a pass is open, objects added to the region wait beside the list
    // and removed ones are only marked (and flagged destroyed), so the list
    // does not move; closing the last pass applies both. Passes nest.
    void beginObjectPass();
    void endObjectPass();
    bool holdsGlobalObject() const;
    // Hands over whole to moved every global object whose position no longer
    // lies in this region (isHere tells); no pass may be open.
    void takeOutGlobalObjectsElsewhere(const std::function<bool(const Float3&)>& isHere,
                                       std::vector<CustomObject>& moved);
    void draw();
    // The steps of draw, for a table that draws its regions in passes (the
    // opaque faces through the buffers of getVBO). Faces need the vertex
    // arrays enabled (VBO::beginDrawing) and static data. With a viewpoint
    // (back faces being culled), only the faces that can face it.
    void drawTranslucentFaces(const Float3* viewpoint = NULL) const;
    // Marks the region used in this frame, draws its objects and keeps the
    // textures of its cube types for the frame; also for a region out of view.
    void drawObjects();
    bool getUsedThisFrame() const { return usedThisFrame; }
    void setUsedThisFrame(bool used) { usedThisFrame = used; }

    // Queries, positions in world units.
    int getCollidingCubeType(const Float3& pos) const;
    int getCubeTypeAt(const Float3& pos) const;
    bool isThere3DIntersectionPoint(const Float3& pos) const;
    int getCollidingCubeInfos(const Float3& pos, Float3& zoneCenter, Float3& zoneSize) const;
    bool isThere3DIntersection(const Float3& first, const Float3& second, Float3& hit) const;
    int getObjectTypeAt(const Float3& pos) const;
    float getUppermostYPoint(float x, float z) const;
    // The region's zones, owned by it, valid until its zone list changes.
    std::vector<CubeZone*> getAllOcclusiveObjects();
    // A new array (array delete) of the cube-type id of every cell, -1 empty.
    int* getTableOfCubesCopy(Int3& size) const;

    // World file: the zone list (objects false) or the object list.
    void saveToFile(FILE* file, bool objects) const;
    void loadFromFile(FILE* file, bool objects);
    void loadFromFile(ByteReader& file, bool objects);

    const std::vector<CubeZone>& getCubeZones() const { return cubeZones; }
    const std::vector<CustomObject>& getCustomObjects() const { return customObjects; }
    const Float3& getCenter() const { return center; }
    void setCenter(const Float3& newCenter) { center = newCenter; }
    float getSizeOneRegion() const { return sizeOneRegion; }
    const CellTypeGrid* getCubesTable() const { return cubesTable; }
    const EnhancedVBO* getVBO() const { return vbo; }
    const std::set<int>& getUsedCubeTypes() const { return usedCubeTypes; }
    // Renewed (unique over all regions) whenever the cubes along that side change.
    unsigned long long getSideStamp(int side) const { return sideStamps[side]; }
    // The side stamp of the neighbour on that side whose cubes the static
    // data rests on; 0 where it rests on none.
    unsigned long long getNeighbourStampAtLoad(int side) const { return neighbourStampsAtLoad[side]; }

private:
    void drawCustomObjects();
    void fillBatchTables(bool near, const CubesTable& grid, BatchTable& first, BatchTable& second) const;
    void mergeIntoVBO(BatchTable& batches);
    int findZoneToRemove(const Float3& pos, bool nearest) const;
    // Marks the cells changed on the sides the zone touches (all sides without
    // a zone) and drops the static data; true when the buffer held a vertex.
    bool zonesChanged(const CubeZone* zone = NULL);
    bool touchesSide(const CubeZone& zone, int side) const;
    void appendZonesAlongSide(int side, std::vector<const CubeZone*>& zones) const;
    void restOnNeighbour(int side, const WorldRegion* neighbour, std::vector<const CubeZone*>& zones);
    // Objects are numbered over the list, then the objects added during a pass.
    int findObjectToRemove(const Float3& pos, bool nearest) const;
    const CustomObject& objectAt(size_t index) const;
    bool isObjectLive(size_t index) const;
    int getLiveObjectCount() const;
    void eraseCustomObject(size_t index);
    void extractObjects(const std::function<bool(size_t)>& leaves, std::vector<CustomObject>& out);

    EnhancedVBO* vbo;
    std::vector<CubeZone> cubeZones;
    std::vector<CustomObject> customObjects;
    bool usedThisFrame;
    float sizeOneRegion;
    Float3 center;
    std::set<int> usedCubeTypes;
    // The cube-type ids of the cells, while the region has static data.
    CellTypeGrid* cubesTable;
    bool isVboNear;
    int vboVertexCount;
    unsigned long long sideStamps[6];
    // False while no zone holds shadow data: removing it then visits no zone
    // (every added zone would otherwise visit all of them).
    bool zonesMayHoldShadows;
    unsigned long long neighbourStampsAtLoad[6];

    // While hooks run over customObjects: objects added meanwhile, and the
    // indices of objects removed meanwhile.
    int objectPassDepth;
    std::vector<CustomObject> objectsAddedDuringPass;
    std::vector<bool> objectsRemovedDuringPass;
};

// The region worker thread: one per process, started by the region table's
// constructor and stopped by its destructor. It fills the upper half of a
// region's zones while the calling thread fills the lower half.
void startRegionWorkerThread();
void stopRegionWorkerThread();
bool isRegionWorkerThreadRunning();

// How one zone is filled into a batch table (the region passes the zone fill).
typedef void (*ZoneFillFunction)(const CubeZone& zone, BatchTable& batches, const CubesTable& grid, bool near);

// Fills every zone into the two batch tables: with parallel set, more than
// one zone and the worker running, zones n/2 to n-1 go to the worker into
// second while the calling thread fills zones 0 to n/2-1 into first, then
// waits for the worker; otherwise the calling thread fills them all into first.
void fillZonesIntoBatchTables(const std::vector<CubeZone>& zones, const CubesTable& grid, bool near, bool parallel,
                              BatchTable& first, BatchTable& second, ZoneFillFunction fill);

#endif
