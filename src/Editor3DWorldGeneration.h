#ifndef VELLUX_EDITOR3DWORLDGENERATION_H
#define VELLUX_EDITOR3DWORLDGENERATION_H

#include <string>

#include "BasicVector.h"

class IndexedWorld;

// A ground cube type and the cube type of the top layer over it.
struct CubeTypePair {
    int typeGround;
    int typeTop;
};

// The world operations the generators change the world through. The
// IndexedWorld forms below serve them with the indexed world; tests may
// record them instead. Corners are cube indices, a box covers low <= index
// < high on each axis.
class GenerationWorld {
public:
    virtual ~GenerationWorld() = default;
    virtual void addCubeZone(const Int3& low, const Int3& high, int type) = 0;
    // A non-global scripted object of that type with an empty init text.
    virtual void addCustomObject(const Int3& cube, int type) = 0;
    // The same on the topmost solid point of the column; nothing over an
    // empty column.
    virtual void addCustomObjectOnUppermostPoint(int x, int z, int type) = 0;
    // Empties every cube of the box.
    virtual void emptyBox(const Int3& low, const Int3& high) = 0;
};

// The editor's generators: one region (a flat slab, a hillside slope or a
// landscape of height samples, with random extra cubes and objects over it),
// a heightmap world of n by n regions, floating islands or holes, and random
// objects. Positions are cube indices; R is the number of cubes along a
// region edge. A script object type below 0 means the script declares no
// object type: the random objects are then skipped with an error line.
class Editor3DWorldGeneration {
public:
    // Cubes per height sample along x and z in heightmap worlds.
    static int nbCubesOneSubdivision;
    // Cubes of height per unit of colour value.
    static float heightmapFactor;
    // Bounds of the random extra cubes (and floating blocks) and of the
    // random objects of one region; 0 adds none.
    static int nbMaxCubesRandomGeneration;
    static int nbMaxObjectsRandomGeneration;
    static const std::string FILE_HEIGHTMAP;
    static const std::string FILE_GROUNDMAP;

    // One region without samples, every box of the pair (typeGround, typeTop).
    // kind 0 is a slab, 1 to 4 a slope rising toward +x, falling toward +x,
    // rising toward +z, falling toward +z.
    static void generateRandom(Int3 pos, int kind, int rangeGeneration, IndexedWorld* world, int typeGround,
                               int typeTop, int scriptType);
    static void generateRandom(Int3 pos, int kind, int rangeGeneration, GenerationWorld& world, int typeGround,
                               int typeTop, int scriptType);

    // One region; with kind 0 and both sample grids (sizeHeightmap.x by
    // sizeHeightmap.y bytes, sample (i, j) at i + sizeHeightmap.x * j) a
    // landscape of the samples. typePairs is a square grid of pairs laid over
    // the region. Always true.
    static bool generateRandom(Int3 pos, int kind, const unsigned char* heights, const unsigned char* grounds,
                               Int2 sizeHeightmap, int rangeGeneration, IndexedWorld* world,
                               const CubeTypePair* typePairs, int scriptType);
    static bool generateRandom(Int3 pos, int kind, const unsigned char* heights, const unsigned char* grounds,
                               Int2 sizeHeightmap, int rangeGeneration, GenerationWorld& world,
                               const CubeTypePair* typePairs, int scriptType);

    // n by n regions around centre from FILE_HEIGHTMAP and FILE_GROUNDMAP;
    // false, with nothing generated and the reason in problem (when not
    // NULL), when the pictures cannot be used (landscapePicturesProblem).
    // The brightest channel of a heightmap pixel picks the pair: red
    // (typeGround, typeTop), green or blue the others (both the red pair
    // when typeGroundGreen is -1).
    static bool generateRandomFullWorld(Int3 centre, int rangeGeneration, IndexedWorld* world, int typeGround,
                                        int typeTop, int n, int scriptType, int typeGroundGreen, int typeTopGreen,
                                        int typeGroundBlue, int typeTopBlue, std::string* problem = NULL);

    // Why the two pictures of a heightmap world cannot be used, naming the
    // file, or "" when they can: a missing file, a picture that cannot be
    // read or is larger than a texture, pictures of different sizes, or a
    // subdivision larger than a region. Only the headers are read.
    static std::string landscapePicturesProblem(int rangeGeneration);

    // A box as ground with a one-cube top layer (or all top when one cube high).
    static void addCubeWithGround(const Int3& low, const Int3& high, IndexedWorld* world, int typeGround,
                                  int typeTop);
    static void addCubeWithGround(const Int3& low, const Int3& high, GenerationWorld& world, int typeGround,
                                  int typeTop);

    // A random walk of blocks over 8 by 8 by 8 regions around centre: added
    // with cubeType, or emptied out of the world when holes is set.
    static void generateFloatingIslands(IndexedWorld* world, Int3 centre, int cubeType, int R, bool holes);
    static void generateFloatingIslands(GenerationWorld& world, Int3 centre, int cubeType, int R, bool holes);

    // Random objects on n by n regions around centre (x and z).
    static void generateRandomObjects(Int2 centre, int R, IndexedWorld* world, int n, int scriptType);
    static void generateRandomObjects(Int2 centre, int R, GenerationWorld& world, int n, int scriptType);
    static void generateRandomObjectsOneRegion(Int2 regionCentre, int R, IndexedWorld* world, int scriptType);
    static void generateRandomObjectsOneRegion(Int2 regionCentre, int R, GenerationWorld& world, int scriptType);
};

#endif
