#ifndef VELLUX_WORLDINDEXATOR_H
#define VELLUX_WORLDINDEXATOR_H

#include <cstdio>
#include <vector>

#include "BasicVector.h"
#include "WorldRegion.h"

class ByteReader;
class ViewVolume;

// The growing table of cubic regions. Every cell holds one region; the table
// always contains the absolute region indices -1 and 0 on every axis. Each
// frame it manages the regions around the camera and streams their vertex
// data: built when they come into range, dropped when they leave it.
//
// Table index: a cell of the table, (0,0,0) being the cell of absolute region
// index tableRegionOrigin. Absolute index of a world position p: floor(p / edge).
class WorldIndexator {
public:
    explicit WorldIndexator(float parSizeOneRegion);
    virtual ~WorldIndexator();
    WorldIndexator(const WorldIndexator&) = delete;
    WorldIndexator& operator=(const WorldIndexator&) = delete;

    // Bulk operations.
    void clearAll();
    void resetStaticData();
    void forceCheckAllRegionsForUnused();
    void removeAllCubeZonesWithCubeType(int type);
    void clearRegion(const Float3& pos, bool alsoObjects);
    bool removeCubeZone(const Float3& pos, bool nearest);
    bool removeCustomObject(const Float3& pos, bool nearest);
    // A new array (array delete) of the cube-type ids of the region at pos.
    int* getTableOfCubesCopy(const Float3& pos, Int3& size);
    bool isRegionEmpty(const Float3& pos) const;

    // Table lookup.
    bool isIndexInTableRegion(const Int3& posIndex) const;
    WorldRegion* getWorldRegionFromTableRegionIndex(Int3 posIndex) const;
    Int3 getTableRegionIndexFromRealPosition(const Float3& position) const;
    Float3 getRealPositionRegionCenterFromTableRegionIndex(const Int3& posIndex) const;
    // The centre of the region of an absolute region index.
    static Float3 regionCenterOfAbsoluteIndex(const Int3& absoluteIndex, float sizeOneRegion);

    // Growth and shrink. Both rescales return the modMin they applied.
    Int3 rescaleTableRegions(const Int3& modMin, const Int3& modMax);
    Int3 rescaleTableRegionsToInclude(const Int3& absoluteIndex);
    void removeUnusedRegions();

    // Placement of a box (a point is a box of size (0,0,0)); may grow the table.
    bool getTableRegionIndexFromElementPosition(const Float3& center, const Float3& size, Int3& tableIndex);
    bool addElement(const CubeZone& zone);
    bool addElement(const CustomObject& object);
    void swapTwoRegions(Int3 indexRegion1, Int3 indexRegion2);

    // Per frame: the global objects wherever they are, then the regions
    // around the camera of the 3D scene.
    void manageGlobalObjects();
    void manage(float distance);
    void draw(float distance, bool drawRegionBoxes);
    std::vector<CubeZone*> getAllOcclusiveObjectsForOneRegion(const Int3& posIndex, bool forLoading);
    // The neighbours whose cubes may hide the faces of a region about to be
    // built (loading, sorted: the regions built with it in this frame).
    RegionNeighbours getNeighboursToRestOn(const Int3& posIndex, bool near,
                                           const std::vector<const WorldRegion*>& loading) const;

    // The region section of the world file.
    void saveWorldToFile(FILE* file);
    void loadWorldFromFile(FILE* file);
    void loadWorldFromFile(ByteReader& file);

    float getSizeOneRegion() const { return sizeOneRegion; }
    const Int3& getTableRegionOrigin() const { return tableRegionOrigin; }
    const Int3& getTableRegionSize() const { return tableRegionSize; }

protected:
    float sizeOneRegion;
    Int3 tableRegionOrigin;
    Int3 tableRegionSize;
    WorldRegion** tableRegions;
    // The regions the next release looks at: those gathered in the last
    // frame and those kept outside them; every region with data is among them.
    std::vector<WorldRegion*> regionsLastFrame;

private:
    // A region of this frame's cube around the camera, with its table index.
    struct GatheredRegion {
        WorldRegion* region;
        bool border;
        Int3 posIndex;
    };

    // The steps of draw.
    std::vector<GatheredRegion> gatherRegions(float distance, bool drawRegionBoxes);
    bool wantsNearData(const WorldRegion& region, bool border) const;
    void dropDataOfOtherDetail(const std::vector<GatheredRegion>& gathered);
    std::vector<const WorldRegion*> dropDataBesideChangedNeighbours(const std::vector<GatheredRegion>& gathered);
    bool isBesideChangedNeighbour(const GatheredRegion& entry) const;
    void loadMissingData(const std::vector<GatheredRegion>& gathered,
                         const std::vector<const WorldRegion*>& rebuildAtOnce);
    struct RegionLoad {
        const GatheredRegion* entry;
        bool near;
        bool counted;
    };
    std::vector<RegionLoad> chooseRegionsToLoad(const std::vector<GatheredRegion>& gathered,
                                                const std::vector<const WorldRegion*>& rebuildAtOnce) const;
    // Whether this frame gathers the region at a table index, and whether on its border.
    bool isGathered(const Int3& posIndex, bool& border) const;
    void drawGatheredRegions(const std::vector<GatheredRegion>& gathered);
    std::vector<const WorldRegion*> regionsInView(const std::vector<GatheredRegion>& gathered,
                                                  const ViewVolume& view) const;
    void drawFaces(const std::vector<const WorldRegion*>& regions, const Float3* viewpoint) const;
    void drawOpaqueFacesByTexture(const std::vector<const WorldRegion*>& regions, const Float3* viewpoint) const;

    int getCellCount() const;
    int getCellOffset(const Int3& posIndex) const;
    Int3 getAbsoluteRegionIndex(const Float3& position) const;
    WorldRegion* getRegionAtPosition(const Float3& position) const;
    void allocateTable();
    void freeAllRegions();
    void showFreeingProgress(int done, int total) const;
    void drawRegionBox(const WorldRegion& region) const;
    bool placeBox(const Float3& center, const Float3& size, Int3& tableIndex) const;
    void placeMovedObjects(std::vector<CustomObject>& movedObjects);
    // Releases what the frame left behind; the gathered regions and those
    // kept become the regions the next frame looks at.
    void releaseRegionsLeftBehind(const std::vector<WorldRegion*>& gathered);
    bool isGatheredRegion(const WorldRegion& region) const;
    void forgetRegionLastFrame(const WorldRegion* region);
    void beginPass();
    void endPass();

    // Frames of manage and draw in progress; shrinking the table waits until
    // they are over, since their loops hold regions of the table.
    int passDepth;
    bool shrinkPending;
    // The cube of regions this frame gathers: absolute index of its centre,
    // its reach in regions, and whether regions below y 0 are in it.
    Int3 gatherCentre;
    int gatherReach;
    bool gatherBelowZero;
    // What decides near detail in this frame, read as it gathers: the camera,
    // how far near detail reaches, and whether it is on (with fast shadows).
    Float3 gatherCamera;
    float nearDetailDistance;
    bool nearDetailOn;
};

#endif
