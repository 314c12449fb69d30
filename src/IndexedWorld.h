#ifndef VELLUX_INDEXEDWORLD_H
#define VELLUX_INDEXEDWORLD_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BasicVector.h"
#include "BinaryFile.h"
#include "WorldIndexator.h"

class CubeType;
class CubeTypeManager;
class CustomObjectTypeManager;
class CustomObjectsCallback;
class Font;
class SoundManager;

// A cube with its cube-type id: (x, y, z) cube indices, then the type.
typedef BasicVector<4u, int> CubeEntry;

// The cube world's content and the one entry point through which the game,
// the script and the editor change it: the cube types, the scripted-object
// types, the region table (inherited), the world file, the edits by boxes and
// balls, and the position queries.
//
// Cube corners are cube indices; a corner's world position is the integer
// part of index x cube edge on each axis.
class IndexedWorld : public WorldIndexator {
public:
    IndexedWorld(const Font& font, const std::string& worldFile, SoundManager* soundManager);
    ~IndexedWorld() override;

    // Per frame.
    void manage();
    void draw(float distance, bool drawAlsoPositionCube, bool drawRegionBoxes);

    // Cube types.
    CubeType* getCubeType(int id);
    int getNbCubeType() const;
    int addCubeType(const std::string& top, const std::string& bottom, const std::string& front,
                    const std::string& back, const std::string& left, const std::string& right, const bool* flags,
                    bool collidable);
    void removeLastCubeType();

    // Scripted objects.
    void setCustomObjectsCallback(CustomObjectsCallback* callback);
    void freeCustomObjects();
    void addCustomObject(const Float3& position, int type, bool global, const std::string& init);
    void addCustomObject(const Int3& cube, int type, bool global);
    // A non-global object at the corner of cube column (x, z), on the top of
    // the highest zone over the column's centre; false over an empty column.
    bool addCustomObjectOnUppermostPoint(int x, int z, int type);
    bool removeCustomObject(const Float3& position, bool nearest);

    // Cube zones. A box crossing region borders is added as one piece per region.
    bool addCubeZone(const Int3& position1, const Int3& position2, int type);
    bool addCubeZone(const Float3& center, const Float3& size, int type);
    bool addCubeZone_(const Float3& center, const Float3& size, int type);
    void getCenterAndSizeFromPos1AndPos2_(const Int3& position1, const Int3& position2, Float3& center,
                                          Float3& size) const;
    bool removeCubeZone(const Float3& position, bool nearest);

    bool getEnableShadows() const;
    void setEnableShadows(bool enable);

    float getSizeOneCube() const;
    int getCubesSizeOneRegion() const;
    // The world position of a cube's lower corner: each index times the cube
    // edge, truncated toward zero to a whole world unit.
    Float3 getCubeCorner(const Int3& cube) const;

    // The world's bounds (see WorldLimits.h): positions are finite and lie
    // within getWorldLimit() of the origin on every axis, cube indices within
    // getCubeIndexLimit(). Whatever asks for more is refused with an error line.
    float getWorldLimit() const;
    int getCubeIndexLimit() const;
    bool isInsideWorld(const Float3& position) const;
    bool isCubeInsideWorld(const Int3& cube) const;
    // The error text's reason for a position outside the world.
    std::string outsideWorldText() const;
    using WorldIndexator::swapTwoRegions;
    void swapTwoRegions(const Float3& position, const Int3& offset);

    // World file. Saving writes a temporary file beside the target and puts it
    // in the target's place only once every byte is written; it answers false,
    // with an error line and the old file untouched, when that fails.
    using WorldIndexator::saveWorldToFile;
    bool saveWorldToFile(const std::string& fileName);
    void clearAndLoadWorldFromFile(const std::string& fileName);
    void addWorldFromFile(const std::string& fileName);
    // Opens a world file and checks its header; the file is left at offset 9.
    static FileHandle openWorldFile_(const std::string& fileName);
    // The cube edge and the region edge a world is played with, in world units.
    struct Edges {
        float sizeOneCube;
        float sizeOneRegion;
    };
    // Walks what follows the header (from the file's position) and ends the
    // program with a fatal report when a count or a length does not fit in
    // what is left of the file, or the table misses the region indices -1
    // and 0; with edges, then also when the cubes of a zone do not fit in
    // the region that holds it (the world was made with other edges). The
    // file is left where it was. Needs no window.
    static void checkWorldFileLayout(FILE* file, const Edges* edges = NULL);
    // The same walk over bytes in memory, from the reader's position (the
    // reader is a copy: the caller's stays where it was).
    static void checkWorldFileLayout(ByteReader file, const Edges* edges = NULL);

    // Edits by boxes and balls: cubeType -1 empties (inverse: keeps only what
    // lies inside), a cube type fills the empty cells.
    void removeCubesParallelepipedHole_(const Float3& center, const Float3& size, bool inverse, int cubeType);
    void removeCubesSphericalHole_(const Float3& center, float radius, bool inverse, int cubeType);
    // The same edits on cubes given by their indices: the box between two
    // corners, the ball centred on a cube's lower corner. A refused edit
    // names those cubes.
    void editCubesBox(const Int3& corner1, const Int3& corner2, int cubeType);
    void editCubesBall(const Int3& centre, float radius, int cubeType);
    void addCubes_(const std::vector<CubeEntry>& cubes);
    // The greedy merge of a grid (x fastest, -1 empty) whose cell (0,0,0) has
    // its minimum corner at origin; consumed cells are set to -1.
    void optimizedAddCubeZones_(int* cubes, const Int3& size, const Float3& origin);
    void optimizeCubesRegion(const Float3& position);
    void optimizeCubesAll();

    // Queries; none fails for a position outside the table.
    int getCubeTypeAt(const Float3& pos) const;
    int getCollidingCubeInfos(const Float3& pos, Float3& zoneCenter, Float3& zoneSize) const;
    bool isThere3DIntersectionPoint(const Float3& pos) const;
    bool isThere3DIntersection(const Float3& first, const Float3& second, Float3& hit) const;
    float getUppermostYPoint(float x, float z) const;
    int getObjectTypeAt(const Float3& pos) const;

    // Static shadows, light at each region centre + (-3000, 10000, -3000).
    void calculateShadowsOneRegion(const Float3& pos);
    void calculateShadowsAll();

private:
    // The cubes an edit puts back, with the set of their cells.
    struct EditCubes;
    // Tells, by its centre, whether a cube of a zone met by an edit stays.
    typedef std::function<bool(const Float3& cubeCenter)> KeepCube;

    const WorldRegion* regionAt(const Float3& pos) const;
    Edges edgesInForce() const;
    // The edits by boxes and balls; place names where the caller asked for
    // the edit, in the error line of a refused one.
    void editBox_(const Float3& center, const Float3& size, bool inverse, int cubeType, const std::string& place);
    void editBall_(const Float3& center, float radius, bool inverse, int cubeType, const std::string& place);
    bool isEditAllowed_(const std::string& edit, const Float3& center, const Float3& halfSize,
                        const Int3& samples) const;
    void editAtSample(const Float3& sample, int fillType, const KeepCube& keep, EditCubes& cubes);
    Int3 cubeIndexOf(const Float3& position) const;
    bool writeWorld(FILE* file);

    CustomObjectTypeManager* cotm;
    CubeTypeManager* cubeTypeManager;
    float lastDrawDistance;
};

#endif
