/*
 * Builds terrain into a world of cubes for the editor: single regions as flat slabs, staircase
 * slopes or picture-driven landscapes, whole worlds cut from a heightmap and a groundmap picture,
 * random floating blocks, and scattered script objects. Each generator has an IndexedWorld
 * overload that wraps the world in an IndexedWorldTarget for the length of the call and forwards
 * to a GenerationWorld overload, which does the work through the four GenerationWorld operations.
 * RegionGeneration builds one region in a fixed order: base shape, then random extra cubes, then
 * objects. Each later stage reads the list of boxes the earlier ones recorded. The class's static
 * settings are shared by all calls and set how many extras, objects and samples are made.
 */
#include "Editor3DWorldGeneration.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "DeviceManager.h"
#include "Errors.h"
#include "FileManager.h"
#include "Image.h"
#include "ImageLoader.h"
#include "IndexedWorld.h"
#include "Utils.h"

// Cubes per heightmap sample along a region side: a region of rangeGeneration cubes gets
// rangeGeneration / nbCubesOneSubdivision samples per side, e.g. 64 / 4 = 16.
int Editor3DWorldGeneration::nbCubesOneSubdivision = 1;
// Scales picture bytes to cube heights: a channel of 255 gives int(0.2 x 255) = 51 cubes.
float Editor3DWorldGeneration::heightmapFactor = 0.2f;
// Bound handed to Utils::random for extra cubes per region; 0 turns them off. Floating islands
// make nbMaxCubesRandomGeneration x 512 / 10 blocks, so none at 0.
int Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 0;
// Same role for random objects per region; 0 adds none.
int Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 0;
const std::string Editor3DWorldGeneration::FILE_HEIGHTMAP = "world_heightmap.png";
const std::string Editor3DWorldGeneration::FILE_GROUNDMAP = "world_groundmap.png";

namespace {

const char* const NO_OBJECT_TYPE = "Random objects skipped: the script declares no object type";

// The generators' operations served by the indexed world.
class IndexedWorldTarget : public GenerationWorld {
public:
    // checked runs FATAL_CHECK on the pointer before the reference member is bound, so the target
    // never holds a null world.
    explicit IndexedWorldTarget(IndexedWorld* world) : world(checked(world)) {}

    void addCubeZone(const Int3& position1, const Int3& position2, int type) override {
        world.addCubeZone(position1, position2, type);
    }
    void addCustomObject(const Int3& cube, int type) override { world.addCustomObject(cube, type, false); }
    void addCustomObjectOnUppermostPoint(int x, int z, int type) override {
        world.addCustomObjectOnUppermostPoint(x, z, type);
    }
    // The world's removal takes a centre and a size, so the corners are converted first; this
    // operation always empties the box and never fills it with a type.
    void emptyBox(const Int3& low, const Int3& high) override {
        Float3 boxCentre;
        Float3 boxSize;
        world.getCenterAndSizeFromPos1AndPos2_(low, high, boxCentre, boxSize);
        world.removeCubesParallelepipedHole_(boxCentre, boxSize, false, -1);
    }

private:
    static IndexedWorld& checked(IndexedWorld* world) {
        FATAL_CHECK(world != NULL);
        return *world;
    }

    IndexedWorld& world;
};

typedef std::vector<Int3> Corners;

// Boxes as parallel lists of low and high corners.
struct BoxList {
    Corners low;
    Corners high;

    void append(const Int3& boxLow, const Int3& boxHigh) {
        low.push_back(boxLow);
        high.push_back(boxHigh);
    }
    size_t size() const { return low.size(); }
    bool empty() const { return low.empty(); }
};

// Size classes of the random extra cubes.
enum ExtraCubeClass { EXTRA_BIG, EXTRA_MEDIUM, EXTRA_SMALL, EXTRA_SINGLE, EXTRA_CLASS_COUNT };

// Of the draws 0 to 99, five give a big cube, twenty a medium one, thirty-seven a small one and
// thirty-eight a single cube.
ExtraCubeClass extraCubeClassOf(int draw) {
    if (draw < 5) {
        return EXTRA_BIG;
    }
    if (draw < 25) {
        return EXTRA_MEDIUM;
    }
    if (draw < 62) {
        return EXTRA_SMALL;
    }
    return EXTRA_SINGLE;
}

// The corners of an extra cube around base, drawn axis by axis in the order
// z, y, x for the low corner and then for the high corner.
void drawExtraCubeCorners(ExtraCubeClass kind, const Int3& base, Int3& low, Int3& high) {
    // Starts as the single cube at base; the single class keeps it, the other classes widen each
    // axis around base.
    low = base;
    high = base + Int3(1, 1, 1);
    // Draws run z, y, x for the low corner, then again for the high corner, so for a given random
    // sequence reordering these loops changes every box. A big class moves a face by a product of
    // two draws, e.g. a = 2, b = 3 puts low six cubes below base; a small class may leave low at
    // base.
    for (int axis = 2; axis >= 0; axis--) {
        if (kind == EXTRA_BIG) {
            const int a = Utils::random(3) + 1;
            const int b = Utils::random(3) + 1;
            low[axis] = base[axis] - a * b;
        } else if (kind == EXTRA_MEDIUM) {
            low[axis] = base[axis] - 1 - Utils::random(3);
        } else if (kind == EXTRA_SMALL) {
            low[axis] = base[axis] - Utils::random(2);
        }
    }
    for (int axis = 2; axis >= 0; axis--) {
        if (kind == EXTRA_BIG) {
            const int a = Utils::random(3) + 1;
            const int b = Utils::random(3) + 1;
            high[axis] = base[axis] + a * b;
        } else if (kind == EXTRA_MEDIUM) {
            high[axis] = base[axis] + 1 + Utils::random(3);
        } else if (kind == EXTRA_SMALL) {
            high[axis] = base[axis] + 1 + Utils::random(2);
        }
    }
}

// True when the box low..high lies beside the listed box B..E on that axis.
// A high corner equal to B does not count as beside.
bool isBesideOnAxis(const Int3& low, const Int3& high, const Int3& B, const Int3& E, unsigned axis) {
    // Example with low 3 and high 5: a listed box from 5 to 8 meets it (5 < 5 is false), one from
    // 6 to 8 is beside; on the other side, E = 3 already counts as beside.
    return high[axis] < B[axis] || E[axis] <= low[axis];
}

// One region's generation: its place, its shape and the boxes it built.
class RegionGeneration {
public:
    // half truncates, so an odd R of 5 gives half 2. typePairs is read as pairsSide rows of
    // pairsSide pairs and must outlive the object; boxes collects every box recorded so far, for
    // lifting extra cubes and placing objects.
    RegionGeneration(const Int3& pos, int kind, int R, GenerationWorld& world, const CubeTypePair* typePairs,
                     int pairsSide, int scriptType)
        : pos(pos),
          kind(kind),
          R(R),
          half(R / 2),
          world(world),
          typePairs(typePairs),
          pairsSide(pairsSide),
          scriptType(scriptType) {}

    void buildSlab();
    void buildSlope();
    void buildSampleLandscape(const unsigned char* heights, const unsigned char* grounds, const Int2& samples);
    void addExtraCubes();
    void addObjects();

private:
    const CubeTypePair& pairOf(const Int3& low, const Int3& high) const;
    void addListedTop(const Int3& low, const Int3& high);
    void addListedWithGround(const Int3& low, const Int3& high);
    int slopeBaseY(int ox, int oz) const;
    void liftOntoListedBoxes(Int3& low, Int3& high) const;
    void addExtraCube(ExtraCubeClass kind);
    int topOfColumn(int x, int z) const;

    const Int3 pos;
    const int kind;
    const int R;
    const int half;
    GenerationWorld& world;
    const CubeTypePair* const typePairs;
    const int pairsSide;
    const int scriptType;
    BoxList boxes;
};

// The box's middle column becomes an offset 0..R-1 from the region's low corner, clamped, then
// scaled onto the pair grid. With R 64 and pairsSide 16, offsets (40, 5) pick pair 40*16/64 +
// 16*(5*16/64) = 10 + 16 = 26.
const CubeTypePair& RegionGeneration::pairOf(const Int3& low, const Int3& high) const {
    const int columnX = (low.x() + high.x()) / 2;
    const int columnZ = (low.z() + high.z()) / 2;
    const int ox = std::clamp(columnX + half - pos.x(), 0, R - 1);
    const int oz = std::clamp(columnZ + half - pos.z(), 0, R - 1);
    return typePairs[ox * pairsSide / R + pairsSide * (oz * pairsSide / R)];
}

// Recording the box lets later extra cubes rest on it and objects stand on its top.
void RegionGeneration::addListedTop(const Int3& low, const Int3& high) {
    world.addCubeZone(low, high, pairOf(low, high).typeTop);
    boxes.append(low, high);
}

void RegionGeneration::addListedWithGround(const Int3& low, const Int3& high) {
    const CubeTypePair& pair = pairOf(low, high);
    Editor3DWorldGeneration::addCubeWithGround(low, high, world, pair.typeGround, pair.typeTop);
    boxes.append(low, high);
}

// One cube thick at pos.y, spanning pos - half to pos + half on x and z, e.g. -4 to +4 around pos
// for R 8.
void RegionGeneration::buildSlab() {
    if (half == 0) {
        return;  // a region narrower than two cubes has no slab
    }
    addListedTop(Int3(pos.x() - half, pos.y(), pos.z() - half), Int3(pos.x() + half, pos.y() + 1, pos.z() + half));
}

void RegionGeneration::buildSlope() {
    for (int k = -half; k < half; k++) {
        const int x = pos.x();
        const int y = pos.y();
        const int z = pos.z();
        switch (kind) {
        case 1:
            addListedTop(Int3(x + k, y + k, z - half), Int3(x + k + 1, y + k + 1, z + half + 1));
            break;
        case 2:
            addListedTop(Int3(x + k, y - k - 1, z - half), Int3(x + k + 1, y - k, z + half + 1));
            break;
        case 3:
            addListedTop(Int3(x - half, y + k, z + k), Int3(x + half + 1, y + k + 1, z + k + 1));
            break;
        case 4:
            addListedTop(Int3(x - half, y - k - 1, z + k), Int3(x + half + 1, y - k, z + k + 1));
            break;
        default:
            return;
        }
    }
}

// Merges neighbouring samples of equal height and ground into strips along
// one axis (z when alongZ, else x). Strips closed inside a line also join the
// region's box list; the last strip of each line goes to the strips only.
class StripBuilder {
public:
    StripBuilder(const Int3& pos, int R, const unsigned char* heights, const unsigned char* grounds,
                 const Int2& samples)
        : pos(pos), R(R), half(R / 2), heights(heights), grounds(grounds), samples(samples) {}

    // along is the axis strips grow on and across the fixed one; lines and length come from the
    // sample grid's two sides. A strip is a run of samples sharing height and ground; a change
    // closes it into both lists and starts the next strip from the current sample.
    void build(bool alongZ, BoxList& strips, BoxList& regionBoxes) const {
        const unsigned along = alongZ ? 2 : 0;
        const unsigned across = alongZ ? 0 : 2;
        const int lines = alongZ ? samples.x() : samples.y();
        const int length = alongZ ? samples.y() : samples.x();
        for (int line = 0; line < lines; line++) {
            Int3 low;
            Int3 high;
            for (int step = 0; step < length; step++) {
                const int i = alongZ ? line : step;
                const int j = alongZ ? step : line;
                Int3 sampleLow;
                Int3 sampleHigh;
                sampleBox(i, j, sampleLow, sampleHigh);
                if (step > 0 && sameAsPrevious(i, j, alongZ)) {
                    // Samples of one line share the across range, so only the along end moves.
                    FATAL_CHECK(sampleHigh[across] == high[across]);
                    high[along] = sampleHigh[along];
                    continue;
                }
                if (step > 0) {
                    strips.append(low, high);
                    regionBoxes.append(low, high);
                }
                low = sampleLow;
                high = sampleHigh;
            }
            // With no samples per line nothing was opened, so nothing is closed.
            if (length > 0) {
                strips.append(low, high);
            }
        }
    }

private:
    // Samples are stored row by row with i along x: index (i, j) = i + width x j.
    int index(int i, int j) const { return i + samples.x() * j; }

    bool sameAsPrevious(int i, int j, bool alongZ) const {
        const int previous = alongZ ? index(i, j - 1) : index(i - 1, j);
        return heights[index(i, j)] == heights[previous] && grounds[index(i, j)] == grounds[previous];
    }

    // i and j map to R/W and R/H shares of the region, integer divided so the shares tile without
    // gaps; y runs from ground to height above pos.y. With R 64, W 16 and i 3, x runs from pos.x -
    // 32 + 12 to pos.x - 32 + 16; height 51 and ground 10 give y from pos.y + 10 to pos.y + 51.
    void sampleBox(int i, int j, Int3& low, Int3& high) const {
        const int W = samples.x();
        const int H = samples.y();
        low = Int3(pos.x() - half + (i * R) / W, pos.y() + grounds[index(i, j)], pos.z() - half + (j * R) / H);
        high = Int3(pos.x() - half + ((i + 1) * R) / W, pos.y() + heights[index(i, j)],
                    pos.z() - half + ((j + 1) * R) / H);
    }

    const Int3 pos;
    const int R;
    const int half;
    const unsigned char* const heights;
    const unsigned char* const grounds;
    const Int2 samples;
};

// Both directions feed the region's box list, but only the direction with fewer strips is built
// into the world; a tie goes to the strips along x. A strip whose ground is not below its height
// adds no cubes.
void RegionGeneration::buildSampleLandscape(const unsigned char* heights, const unsigned char* grounds,
                                            const Int2& samples) {
    const StripBuilder builder(pos, R, heights, grounds, samples);
    BoxList stripsAlongZ;
    BoxList stripsAlongX;
    builder.build(true, stripsAlongZ, boxes);
    builder.build(false, stripsAlongX, boxes);
    const BoxList& strips = stripsAlongZ.size() < stripsAlongX.size() ? stripsAlongZ : stripsAlongX;
    for (size_t s = 0; s < strips.size(); s++) {
        if (strips.low[s].y() < strips.high[s].y()) {
            addListedWithGround(strips.low[s], strips.high[s]);
        }
    }
}

// Gives the step height that buildSlope put at offset ox or oz, so extra cubes start on the
// slope's surface; kind 0 is flat. Any other kind fails FATAL_CHECK, and the trailing return only
// closes the function.
int RegionGeneration::slopeBaseY(int ox, int oz) const {
    switch (kind) {
    case 0:
        return pos.y();
    case 1:
        return pos.y() + ox;
    case 2:
        return pos.y() - ox;
    case 3:
        return pos.y() + oz;
    case 4:
        return pos.y() - oz;
    default:
        FATAL_CHECK(false);
    }
    return pos.y();
}

// Raises the cube onto every listed box it meets until it meets none. The
// lift moves only along y, so boxes beside it on x or z never meet it.
void RegionGeneration::liftOntoListedBoxes(Int3& low, Int3& high) const {
    std::vector<size_t> column;
    for (size_t b = 0; b < boxes.size(); b++) {
        const Int3& B = boxes.low[b];
        const Int3& E = boxes.high[b];
        if (!isBesideOnAxis(low, high, B, E, 0) && !isBesideOnAxis(low, high, B, E, 2)) {
            column.push_back(b);
        }
    }
    bool raised = true;
    while (raised) {
        raised = false;
        for (const size_t b : column) {
            const Int3& B = boxes.low[b];
            const Int3& E = boxes.high[b];
            if (!isBesideOnAxis(low, high, B, E, 1)) {
                high[1] += E.y() - low.y();
                low[1] = E.y();
                raised = true;
                break;
            }
        }
    }
}

// ox and oz are Utils::random(R) minus half. The cube is lifted before its x and z are clipped to
// pos ± half, and it is skipped when the draw or the clipping leaves any axis empty.
void RegionGeneration::addExtraCube(ExtraCubeClass extraClass) {
    const int ox = Utils::random(R) - half;
    const int oz = Utils::random(R) - half;
    const Int3 base(pos.x() + ox, slopeBaseY(ox, oz), pos.z() + oz);
    Int3 low;
    Int3 high;
    drawExtraCubeCorners(extraClass, base, low, high);
    liftOntoListedBoxes(low, high);
    low[0] = std::max(low.x(), pos.x() - half);
    low[2] = std::max(low.z(), pos.z() - half);
    high[0] = std::min(high.x(), pos.x() + half);
    high[2] = std::min(high.z(), pos.z() + half);
    if (low.x() < high.x() && low.y() < high.y() && low.z() < high.z()) {
        addListedWithGround(low, high);
    }
}

// All class draws come first, and the cubes are then built from big to single, so larger cubes are
// listed before smaller ones are lifted onto them. An R below 1 returns before Utils::random(R) is
// reached.
void RegionGeneration::addExtraCubes() {
    if (Editor3DWorldGeneration::nbMaxCubesRandomGeneration == 0 || R < 1) {
        return;
    }
    const int count = Utils::random(Editor3DWorldGeneration::nbMaxCubesRandomGeneration);
    int perClass[EXTRA_CLASS_COUNT] = {0, 0, 0, 0};
    for (int c = 0; c < count; c++) {
        perClass[extraCubeClassOf(Utils::random(100))]++;
    }
    for (int extraClass = 0; extraClass < EXTRA_CLASS_COUNT; extraClass++) {
        for (int c = 0; c < perClass[extraClass]; c++) {
            addExtraCube(ExtraCubeClass(extraClass));
        }
    }
}

// The highest top of the listed boxes over the column, else the first box's top.
int RegionGeneration::topOfColumn(int x, int z) const {
    // Needs a non-empty box list, which addObjects checks. Columns are half-open: x in [B.x, E.x)
    // and z in [B.z, E.z). With boxes topping at 10 and 14 over a column, the result is 14.
    bool found = false;
    int top = boxes.high[0].y();
    for (size_t b = 0; b < boxes.size(); b++) {
        const Int3& B = boxes.low[b];
        const Int3& E = boxes.high[b];
        if (B.x() <= x && x < E.x() && B.z() <= z && z < E.z() && (!found || E.y() > top)) {
            top = E.y();
            found = true;
        }
    }
    return top;
}

// Each object gets a random column of the region, and its y comes from topOfColumn, that is, from
// the recorded boxes only.
void RegionGeneration::addObjects() {
    if (Editor3DWorldGeneration::nbMaxObjectsRandomGeneration == 0 || R < 1) {
        return;
    }
    if (scriptType < 0) {
        Errors::printError(NO_OBJECT_TYPE);
        return;
    }
    if (boxes.empty()) {
        return;  // no top to stand on
    }
    const int count = Utils::random(Editor3DWorldGeneration::nbMaxObjectsRandomGeneration);
    for (int o = 0; o < count; o++) {
        const int x = pos.x() - half + Utils::random(R);
        const int z = pos.z() - half + Utils::random(R);
        world.addCustomObject(Int3(x, topOfColumn(x, z), z), scriptType);
    }
}

// The pair of a heightmap pixel by its brightest channel; ties go to red, then green.
CubeTypePair pairOfPixel(const BasicVector<4u, unsigned char>& pixel, const CubeTypePair& red,
                         const CubeTypePair& green, const CubeTypePair& blue) {
    // Example: (200, 200, 50) ties red and green and yields red; (10, 90, 90) yields green.
    const unsigned char r = pixel[0];
    const unsigned char g = pixel[1];
    const unsigned char b = pixel[2];
    if (r >= g && r >= b) {
        return red;
    }
    return g >= b ? green : blue;
}

// Truncates factor x value, e.g. 0.2 x 255 = 51.
unsigned char scaledByte(float factor, unsigned char value) {
    return static_cast<unsigned char>(int(factor * float(value)));
}

// For example, 640x480.
std::string sizeText(const Int2& size) {
    return std::to_string(size.x()) + "x" + std::to_string(size.y());
}

// Why the picture at path cannot be used, or "" with its size in size.
std::string picturePasses(const std::string& path, Int2& size) {
    // Only the picture's size is read here, and readImageSize's message is kept as the reason. An
    // empty sizeProblem means the size is accepted.
    std::string problem;
    if (!ImageLoader::readImageSize(path.c_str(), size.x(), size.y(), problem)) {
        return "Unreadable picture " + path + ": " + problem;
    }
    const std::string sizeProblem = ImageLoader::sizeProblem(size.x(), size.y());
    return sizeProblem.empty() ? "" : "Picture too large: " + path + " is " + sizeProblem;
}

// The picture at path, or NULL with the reason in problem: a picture damaged
// past its header must not end the editor's session.
std::unique_ptr<const Image> loadLandscapePicture(const std::string& path, std::string& problem) {
    std::string reason;
    std::unique_ptr<const Image> picture(Image::loadIfReadable(deviceManager, path.c_str(), true, reason));
    if (picture == NULL) {
        problem = "Unreadable picture " + path + ": " + reason;
    }
    return picture;
}

} // namespace

void Editor3DWorldGeneration::generateRandom(Int3 pos, int kind, int rangeGeneration, IndexedWorld* world,
                                             int typeGround, int typeTop, int scriptType) {
    IndexedWorldTarget target(world);
    generateRandom(pos, kind, rangeGeneration, target, typeGround, typeTop, scriptType);
}

void Editor3DWorldGeneration::generateRandom(Int3 pos, int kind, int rangeGeneration, GenerationWorld& world,
                                             int typeGround, int typeTop, int scriptType) {
    std::cout << "Generate random at " << pos << " (type " << kind << ")" << std::flush;
    // A flat typed region still needs a pair grid: rangeGeneration² copies of one pair, so pairOf
    // finds the same pair at any index. A range of 64 gives 4096 pairs, and a negative range gives
    // none. NULL maps of size 0 make kind 0 a slab, and pairsSide falls back to rangeGeneration.
    const size_t pairs = size_t(std::max(rangeGeneration, 0)) * size_t(std::max(rangeGeneration, 0));
    const std::vector<CubeTypePair> typePairs(pairs, CubeTypePair{typeGround, typeTop});
    generateRandom(pos, kind, NULL, NULL, Int2(0, 0), rangeGeneration, world, typePairs.data(), scriptType);
    std::cout << std::endl;
}

bool Editor3DWorldGeneration::generateRandom(Int3 pos, int kind, const unsigned char* heights,
                                             const unsigned char* grounds, Int2 sizeHeightmap, int rangeGeneration,
                                             IndexedWorld* world, const CubeTypePair* typePairs, int scriptType) {
    IndexedWorldTarget target(world);
    return generateRandom(pos, kind, heights, grounds, sizeHeightmap, rangeGeneration, target, typePairs,
                          scriptType);
}

// Map sides must lie between 0 and rangeGeneration, or FATAL_CHECK fires. Kind 0 uses the maps
// only when both are given, and kinds 1..4 ignore them; extras and objects follow every shape. The
// result is true whenever the function returns.
bool Editor3DWorldGeneration::generateRandom(Int3 pos, int kind, const unsigned char* heights,
                                             const unsigned char* grounds, Int2 sizeHeightmap, int rangeGeneration,
                                             GenerationWorld& world, const CubeTypePair* typePairs, int scriptType) {
    FATAL_CHECK(sizeHeightmap.width() <= rangeGeneration && sizeHeightmap.height() <= rangeGeneration);
    FATAL_CHECK(sizeHeightmap.width() >= 0 && sizeHeightmap.height() >= 0);
    // One "=" per region, so a full world prints one per region on the progress line.
    std::cout << "=" << std::flush;
    // pairsSide follows the sample grid when maps are given, matching the sample layout i + side x
    // j.
    const int pairsSide = sizeHeightmap.width() > 0 ? sizeHeightmap.width() : rangeGeneration;
    RegionGeneration region(pos, kind, rangeGeneration, world, typePairs, pairsSide, scriptType);
    if (kind == 0 && heights != NULL && grounds != NULL) {
        region.buildSampleLandscape(heights, grounds, sizeHeightmap);
    } else if (kind == 0) {
        region.buildSlab();
    } else {
        region.buildSlope();
    }
    region.addExtraCubes();
    region.addObjects();
    return true;
}

// The first problem found stops the later checks, and the pictures are loaded only when none was
// found; the problem, or "" on success, goes to problem when given. The error is printed only when
// the heightmap file exists, so a missing heightmap shows only through problem and the false
// result.
bool Editor3DWorldGeneration::generateRandomFullWorld(Int3 centre, int rangeGeneration, IndexedWorld* world,
                                                      int typeGround, int typeTop, int n, int scriptType,
                                                      int typeGroundGreen, int typeTopGreen, int typeGroundBlue,
                                                      int typeTopBlue, std::string* problem) {
    std::cout << "Generate random full world ..." << std::endl;
    std::string found = landscapePicturesProblem(rangeGeneration);
    std::unique_ptr<const Image> heightmapImage;
    std::unique_ptr<const Image> groundmapImage;
    if (found.empty()) {
        heightmapImage = loadLandscapePicture(FILE_HEIGHTMAP, found);
    }
    if (found.empty()) {
        groundmapImage = loadLandscapePicture(FILE_GROUNDMAP, found);
    }
    if (problem != NULL) {
        *problem = found;
    }
    if (!found.empty()) {
        if (FileManager::fileExists(FILE_HEIGHTMAP)) {
            Errors::printError(found + ": nothing generated");
        }
        return false;
    }
    const Image& heightmap = *heightmapImage;
    const Image& groundmap = *groundmapImage;
    // landscapePicturesProblem has ensured that count is at least 1.
    const int count = rangeGeneration / nbCubesOneSubdivision;
    const CubeTypePair red{typeGround, typeTop};
    // A typeGroundGreen of -1 makes both green and blue fall back to the red pair, whatever the
    // blue types are.
    const CubeTypePair green = typeGroundGreen == -1 ? red : CubeTypePair{typeGroundGreen, typeTopGreen};
    const CubeTypePair blue = typeGroundGreen == -1 ? red : CubeTypePair{typeGroundBlue, typeTopBlue};
    // The three buffers are allocated once, and every sample is rewritten for each region before
    // that region is generated.
    std::vector<unsigned char> heights(size_t(count) * size_t(count));
    std::vector<unsigned char> grounds(heights.size());
    std::vector<CubeTypePair> typePairs(heights.size());

    const int W = heightmap.getWidth();
    const int H = heightmap.getHeight();
    // Regions run from -c to c - 1 in steps of one: n 4 gives -2, -1, 0, 1, while n 3 gives c 1.5
    // and -1.5, -0.5, 0.5.
    const float c = float(n) * 0.5f;
    for (float rx = -c; rx < c; rx += 1.f) {
        for (float rz = -c; rz < c; rz += 1.f) {
            // Each region reads its own 1/n slice of the picture; with W 256, n 4 and rx -1, that
            // is columns 64 to 128.
            const Int2 imagePosExtremity1(int(float(W) * (rx + c) / float(n)), int(float(H) * (rz + c) / float(n)));
            const Int2 imagePosExtremity2(int(float(W) * (rx + c + 1.f) / float(n)),
                                          int(float(H) * (rz + c + 1.f) / float(n)));
            for (int i = 0; i < count; i++) {
                for (int j = 0; j < count; j++) {
                    const Int2 span = imagePosExtremity2 - imagePosExtremity1;
                    // Sample i sits i/count of the way across the slice: slice start 64, span 64,
                    // count 16 and i 5 give column 84. As i stays below count, the offset stays
                    // below span.
                    const Int2 coordinatesInHeightmapImage(imagePosExtremity1.x() + (i * span.x()) / count,
                                                           imagePosExtremity1.y() + (j * span.y()) / count);
                    FATAL_CHECK(coordinatesInHeightmapImage.x() >= imagePosExtremity1.x() &&
                                coordinatesInHeightmapImage.y() >= imagePosExtremity1.y());
                    FATAL_CHECK(coordinatesInHeightmapImage.x() <= imagePosExtremity2.x() &&
                                coordinatesInHeightmapImage.y() <= imagePosExtremity2.y());
                    const BasicVector<4u, unsigned char> pixel = heightmap.getPixel(coordinatesInHeightmapImage);
                    const int sample = i + count * j;
                    // A sample's height is its darkest channel scaled; its ground level comes from
                    // the groundmap's first channel, and its type pair from the heightmap's
                    // brightest channel.
                    heights[sample] = scaledByte(heightmapFactor, std::min({pixel[0], pixel[1], pixel[2]}));
                    grounds[sample] = scaledByte(heightmapFactor, groundmap.getPixel(coordinatesInHeightmapImage)[0]);
                    typePairs[sample] = pairOfPixel(pixel, red, green, blue);
                }
            }
            // The region centre is the middle of its slice: range 64 and rx -2 give centre.x - 128
            // + 32 = centre.x - 96, so the regions tile c x range on each side of centre.
            const Int3 pos(centre.x() + int(rx * float(rangeGeneration)) + rangeGeneration / 2, centre.y(),
                           centre.z() + int(rz * float(rangeGeneration)) + rangeGeneration / 2);
            generateRandom(pos, 0, heights.data(), grounds.data(), Int2(count, count), rangeGeneration, world,
                           typePairs.data(), scriptType);
        }
    }
    std::cout << "... Generate random full world done." << std::endl;
    return true;
}

// Checks run in this order and the first failure is returned: heightmap present, groundmap
// present, each picture readable and of an accepted size, equal sizes, at least one sample per
// region side. "" means the pictures passed these checks; loading their pixels can still fail
// later.
std::string Editor3DWorldGeneration::landscapePicturesProblem(int rangeGeneration) {
    if (!FileManager::fileExists(FILE_HEIGHTMAP)) {
        return "Missing heightmap file!";
    }
    if (!FileManager::fileExists(FILE_GROUNDMAP)) {
        return "Missing groundmap file " + FILE_GROUNDMAP;
    }
    Int2 heightmapSize;
    Int2 groundmapSize;
    std::string problem = picturePasses(FILE_HEIGHTMAP, heightmapSize);
    if (problem.empty()) {
        problem = picturePasses(FILE_GROUNDMAP, groundmapSize);
    }
    if (problem.empty() && heightmapSize != groundmapSize) {
        problem = "Pictures of different sizes: " + FILE_HEIGHTMAP + " is " + sizeText(heightmapSize) + ", " +
                  FILE_GROUNDMAP + " is " + sizeText(groundmapSize);
    }
    if (problem.empty() && rangeGeneration / nbCubesOneSubdivision < 1) {
        problem = "Heightmap subdivision larger than a region";
    }
    return problem;
}

void Editor3DWorldGeneration::addCubeWithGround(const Int3& low, const Int3& high, IndexedWorld* world,
                                                int typeGround, int typeTop) {
    IndexedWorldTarget target(world);
    addCubeWithGround(low, high, target, typeGround, typeTop);
}

void Editor3DWorldGeneration::addCubeWithGround(const Int3& low, const Int3& high, GenerationWorld& world,
                                                int typeGround, int typeTop) {
    if (low.y() + 1 < high.y()) {
        world.addCubeZone(low, Int3(high.x(), high.y() - 1, high.z()), typeGround);
        world.addCubeZone(Int3(low.x(), high.y() - 1, low.z()), high, typeTop);
    } else {
        world.addCubeZone(low, high, typeTop);
    }
}

namespace {

// A floating block's size (x, y, z), its draws taken in the order z, y, x.
Int3 drawBlockSize() {
    // Classes 0..3 give a single cube; 4..5 draw each side with spread 3, 6..7 with 5, higher
    // classes with 15. y adds 2, so a drawn block is at least two tall.
    const int sizeClass = Utils::random(9);
    if (sizeClass <= 3) {
        return Int3(1, 1, 1);
    }
    const int spread = sizeClass <= 5 ? 3 : sizeClass <= 7 ? 5 : 15;
    const int z = 1 + Utils::random(spread);
    const int y = 2 + Utils::random(spread);
    const int x = 1 + Utils::random(spread);
    return Int3(x, y, z);
}

// A float draw above 50 gives -1.
int randomSign() { return Utils::random(100.0f) > 50.f ? -1 : 1; }

} // namespace

void Editor3DWorldGeneration::generateFloatingIslands(IndexedWorld* world, Int3 centre, int cubeType, int R,
                                                      bool holes) {
    IndexedWorldTarget target(world);
    generateFloatingIslands(target, centre, cubeType, R, holes);
}

void Editor3DWorldGeneration::generateFloatingIslands(GenerationWorld& world, Int3 centre, int cubeType, int R,
                                                      bool holes) {
    // nbMaxCubesRandomGeneration 10 gives 512 blocks; the multiplication comes before the
    // division.
    const int count = nbMaxCubesRandomGeneration * 512 / 10;
    std::cout << "Generate " << count << " cubes" << std::endl;
    // The walk starts at the world origin; centre and R only bound the rare jumps.
    Int3 walker(0, 0, 0);
    Int3 step(0, 0, 0);
    for (int block = 0; block < count; block++) {
        // Below 80, the block branches off walker by three steps without moving it. Up to 99.9,
        // walker moves there first. The rest jumps walker to a random point in a cube of side 8R
        // around centre, drawn z, y, x.
        const float v = Utils::random(100.0f);
        const Int3 stride(3 * step.x(), 3 * step.y(), 3 * step.z());
        Int3 blockCentre;
        if (v < 80.f) {
            blockCentre = walker + stride;
        } else if (v < 99.9f) {
            walker += stride;
            blockCentre = walker;
        } else {
            const int z = centre.z() - 4 * R + Utils::random(8 * R);
            const int y = centre.y() - 4 * R + Utils::random(8 * R);
            const int x = centre.x() - 4 * R + Utils::random(8 * R);
            walker = Int3(x, y, z);
            blockCentre = walker;
        }
        const Int3 size = drawBlockSize();
        // Halves truncate: a side of 1 gives 0, so low equals high on that axis and is pushed one
        // lower to keep one cube; a side of 3 gives centre - 1 to centre + 1.
        const Int3 halfSize(int(float(size.x()) * 0.5f), int(float(size.y()) * 0.5f), int(float(size.z()) * 0.5f));
        Int3 low = blockCentre - halfSize;
        const Int3 high = blockCentre + halfSize;
        for (unsigned axis = 0; axis < 3; axis++) {
            if (low[axis] == high[axis]) {
                low[axis]--;
            }
        }
        if (holes) {
            world.emptyBox(low, high);
        } else {
            world.addCubeZone(high, low, cubeType);
        }
        // The next step grows with this block's size: (1,1,1) gives int(0.1875 + 0.51) = 0, so the
        // next block stays on walker; (15,16,15) gives int(2.875 + 0.51) = 3, a stride of 9 on
        // each axis, each with a random sign.
        const int a = int(float(size.x() + size.y() + size.z()) * 0.5f * 0.125f + 0.51f);
        const int x = a * randomSign();
        const int y = a * randomSign();
        const int z = a * randomSign();
        step = Int3(x, y, z);
    }
    std::cout << "... generate done." << std::endl;
}

void Editor3DWorldGeneration::generateRandomObjects(Int2 centre, int R, IndexedWorld* world, int n,
                                                    int scriptType) {
    IndexedWorldTarget target(world);
    generateRandomObjects(centre, R, target, n, scriptType);
}

// Centre's second component is the z coordinate. Regions are R apart, with i and j from -(n/2) to
// n/2 - 1; n 4 gives four per side at offsets -2R to R.
void Editor3DWorldGeneration::generateRandomObjects(Int2 centre, int R, GenerationWorld& world, int n,
                                                    int scriptType) {
    if (scriptType < 0) {
        Errors::printError(NO_OBJECT_TYPE);
        return;
    }
    for (int i = -(n / 2); i < n / 2; i++) {
        for (int j = -(n / 2); j < n / 2; j++) {
            generateRandomObjectsOneRegion(Int2(centre.x() + i * R, centre.y() + j * R), R, world, scriptType);
        }
    }
}

void Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2 regionCentre, int R, IndexedWorld* world,
                                                             int scriptType) {
    IndexedWorldTarget target(world);
    generateRandomObjectsOneRegion(regionCentre, R, target, scriptType);
}

// Each object is offset R/2 minus Utils::random(R) on x and z from the region centre, and lands on
// the world's uppermost point of its column. A zero maximum or an R below 1 gives no object, and
// Utils::random is then not called.
void Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2 regionCentre, int R, GenerationWorld& world,
                                                             int scriptType) {
    if (scriptType < 0) {
        Errors::printError(NO_OBJECT_TYPE);
        return;
    }
    const int count = nbMaxObjectsRandomGeneration != 0 && R >= 1 ? Utils::random(nbMaxObjectsRandomGeneration) : 0;
    std::cout << "Generate " << count << " random objects on " << regionCentre.x() << " x " << regionCentre.y()
              << std::endl;
    for (int o = 0; o < count; o++) {
        const int x = regionCentre.x() + R / 2 - Utils::random(R);
        const int z = regionCentre.y() + R / 2 - Utils::random(R);
        world.addCustomObjectOnUppermostPoint(x, z, scriptType);
    }
}
