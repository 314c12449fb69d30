#include "Editor3DWorldGeneration.h"

int Editor3DWorldGeneration::nbCubesOneSubdivision = 1;
float Editor3DWorldGeneration::heightmapFactor = 0.2f;
int Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 0;
int Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 0;
const std::string Editor3DWorldGeneration::FILE_HEIGHTMAP = "world_heightmap.png";
const std::string Editor3DWorldGeneration::FILE_GROUNDMAP = "world_groundmap.png";

void Editor3DWorldGeneration::generateRandom(Int3, int, int, IndexedWorld*, int, int, int) {}
void Editor3DWorldGeneration::generateRandom(Int3, int, int, GenerationWorld&, int, int, int) {}
bool Editor3DWorldGeneration::generateRandom(Int3, int, const unsigned char*, const unsigned char*, Int2, int,
                                             IndexedWorld*, const CubeTypePair*, int) {
    return true;
}
bool Editor3DWorldGeneration::generateRandom(Int3, int, const unsigned char*, const unsigned char*, Int2, int,
                                             GenerationWorld&, const CubeTypePair*, int) {
    return true;
}
bool Editor3DWorldGeneration::generateRandomFullWorld(Int3, int, IndexedWorld*, int, int, int, int, int, int, int,
                                                      int) {
    return false;
}
void Editor3DWorldGeneration::addCubeWithGround(const Int3&, const Int3&, IndexedWorld*, int, int) {}
void Editor3DWorldGeneration::addCubeWithGround(const Int3&, const Int3&, GenerationWorld&, int, int) {}
void Editor3DWorldGeneration::generateFloatingIslands(IndexedWorld*, Int3, int, int, bool) {}
void Editor3DWorldGeneration::generateFloatingIslands(GenerationWorld&, Int3, int, int, bool) {}
void Editor3DWorldGeneration::generateRandomObjects(Int2, int, IndexedWorld*, int, int) {}
void Editor3DWorldGeneration::generateRandomObjects(Int2, int, GenerationWorld&, int, int) {}
void Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2, int, IndexedWorld*, int) {}
void Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2, int, GenerationWorld&, int) {}
