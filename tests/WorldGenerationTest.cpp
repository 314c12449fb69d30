#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Editor3DWorldGeneration.h"
#include "OutputCapture.h"

namespace {

// A box of cubes low <= index < high with its cube type.
struct Box {
    Int3 low;
    Int3 high;
    int type;
};

bool operator==(const Box& a, const Box& b) { return a.low == b.low && a.high == b.high && a.type == b.type; }

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.low.x() << "," << box.low.y() << "," << box.low.z() << ")-(" << box.high.x() << ","
               << box.high.y() << "," << box.high.z() << ") type " << box.type;
}

// Corners in either order on each axis, as the indexed world takes them.
Box ordered(const Int3& a, const Int3& b, int type) {
    Int3 low;
    Int3 high;
    for (unsigned axis = 0; axis < 3; axis++) {
        low[axis] = std::min(a[axis], b[axis]);
        high[axis] = std::max(a[axis], b[axis]);
    }
    return Box{low, high, type};
}

int volume(const Box& box) {
    const Int3 size = box.high - box.low;
    return size.x() * size.y() * size.z();
}

bool overlap(const Box& a, const Box& b) {
    for (unsigned axis = 0; axis < 3; axis++) {
        if (a.high[axis] <= b.low[axis] || b.high[axis] <= a.low[axis]) {
            return false;
        }
    }
    return true;
}

struct Object {
    Int3 cube;
    int type;
};

// Records what a generation asks of the world.
class RecordingWorld : public GenerationWorld {
public:
    void addCubeZone(const Int3& position1, const Int3& position2, int type) override {
        raw.push_back(Box{position1, position2, type});
        zones.push_back(ordered(position1, position2, type));
    }
    void addCustomObject(const Int3& cube, int type) override { objects.push_back(Object{cube, type}); }
    void addCustomObjectOnUppermostPoint(int x, int z, int type) override {
        columnObjects.push_back(Object{Int3(x, 0, z), type});
    }
    void emptyBox(const Int3& low, const Int3& high) override { emptied.push_back(Box{low, high, -1}); }

    std::vector<Box> raw;    // corners as passed
    std::vector<Box> zones;  // corners ordered
    std::vector<Object> objects;
    std::vector<Object> columnObjects;
    std::vector<Box> emptied;
};

const int GROUND = 1;
const int TOP = 2;
const int SCRIPT = 3;

// Every generation setting back at its start value around each test.
class WorldGenerationTest : public testing::Test {
protected:
    void SetUp() override { resetSettings(); }
    void TearDown() override { resetSettings(); }

    static void resetSettings() {
        Editor3DWorldGeneration::nbCubesOneSubdivision = 1;
        Editor3DWorldGeneration::heightmapFactor = 0.2f;
        Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 0;
        Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 0;
    }

    // A sample landscape of one region with every pair (GROUND, TOP).
    void generateSamples(const Int3& pos, int R, const std::vector<unsigned char>& heights,
                         const std::vector<unsigned char>& grounds, const Int2& samples) {
        const std::vector<CubeTypePair> pairs(size_t(samples.x() * samples.x()), CubeTypePair{GROUND, TOP});
        EXPECT_TRUE(Editor3DWorldGeneration::generateRandom(pos, 0, heights.data(), grounds.data(), samples, R, world,
                                                            pairs.data(), SCRIPT));
    }

    RecordingWorld world;
};

// Captures standard output around a call.
std::string stdoutOf(const std::function<void()>& call) {
    StdoutCapture stdoutCapture;
    call();
    return stdoutCapture.take();
}

// A seed under which the first rand() draws satisfy the predicate.
int seedWhere(const std::function<bool()>& firstDraws) {
    for (int seed = 1; seed < 100000; seed++) {
        std::srand(unsigned(seed));
        if (firstDraws()) {
            return seed;
        }
    }
    ADD_FAILURE() << "no seed found";
    return 1;
}

int draw(int n) { return std::rand() % n; }

} // namespace

TEST_F(WorldGenerationTest, SlabAndSlopesOfSmallRegion) {
    const Int3 pos(10, 20, 30);
    const struct {
        int kind;
        std::vector<Box> zones;
    } cases[] = {
        {0, {{Int3(8, 20, 28), Int3(12, 21, 32), TOP}}},
        {1,
         {{Int3(8, 18, 28), Int3(9, 19, 33), TOP},
          {Int3(9, 19, 28), Int3(10, 20, 33), TOP},
          {Int3(10, 20, 28), Int3(11, 21, 33), TOP},
          {Int3(11, 21, 28), Int3(12, 22, 33), TOP}}},
        // Tops step down from pos.y + 2 to pos.y - 1 as x grows.
        {2,
         {{Int3(8, 21, 28), Int3(9, 22, 33), TOP},
          {Int3(9, 20, 28), Int3(10, 21, 33), TOP},
          {Int3(10, 19, 28), Int3(11, 20, 33), TOP},
          {Int3(11, 18, 28), Int3(12, 19, 33), TOP}}},
        {3,
         {{Int3(8, 18, 28), Int3(13, 19, 29), TOP},
          {Int3(8, 19, 29), Int3(13, 20, 30), TOP},
          {Int3(8, 20, 30), Int3(13, 21, 31), TOP},
          {Int3(8, 21, 31), Int3(13, 22, 32), TOP}}},
        {4,
         {{Int3(8, 21, 28), Int3(13, 22, 29), TOP},
          {Int3(8, 20, 29), Int3(13, 21, 30), TOP},
          {Int3(8, 19, 30), Int3(13, 20, 31), TOP},
          {Int3(8, 18, 31), Int3(13, 19, 32), TOP}}},
        {7, {}},
    };
    for (const auto& c : cases) {
        RecordingWorld recorded;
        stdoutOf([&] { Editor3DWorldGeneration::generateRandom(pos, c.kind, 4, recorded, GROUND, TOP, SCRIPT); });
        EXPECT_EQ(recorded.zones, c.zones) << "kind " << c.kind;
    }
}

// Even R: a slab of R by R and bars of R + 1; odd R: R - 1 by R - 1 and bars of R.
TEST_F(WorldGenerationTest, SlabAndBarSizesFollowParityOfRegionEdge) {
    const Int3 pos(0, 0, 0);
    for (const int R : {32, 33}) {
        const int half = R / 2;
        RecordingWorld slab;
        stdoutOf([&] { Editor3DWorldGeneration::generateRandom(pos, 0, R, slab, GROUND, TOP, SCRIPT); });
        ASSERT_EQ(slab.zones.size(), 1u);
        EXPECT_EQ(slab.zones[0], (Box{Int3(-half, 0, -half), Int3(half, 1, half), TOP})) << "R " << R;
        for (int kind = 1; kind <= 4; kind++) {
            RecordingWorld slope;
            stdoutOf([&] { Editor3DWorldGeneration::generateRandom(pos, kind, R, slope, GROUND, TOP, SCRIPT); });
            ASSERT_EQ(slope.zones.size(), size_t(2 * half)) << "R " << R << " kind " << kind;
            const unsigned lengthAxis = kind <= 2 ? 2 : 0;
            for (const Box& bar : slope.zones) {
                EXPECT_EQ(volume(bar), 2 * half + 1);
                EXPECT_EQ(bar.high[lengthAxis] - bar.low[lengthAxis], 2 * half + 1);
                EXPECT_EQ(bar.type, TOP);
            }
        }
    }
}

TEST_F(WorldGenerationTest, OneRegionWritesItsLineWithTheMarkOnIt) {
    const std::string out = stdoutOf(
        [&] { Editor3DWorldGeneration::generateRandom(Int3(1, -2, 3), 2, 4, world, GROUND, TOP, SCRIPT); });
    EXPECT_EQ(out, "Generate random at BasicVector<3,?(sizeof=4)> (1;-2;3;) (type 2)=\n");
}

TEST_F(WorldGenerationTest, RegionNarrowerThanTwoCubesBuildsNoSlab) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 20;
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 20;
    for (const int R : {0, 1}) {
        RecordingWorld recorded;
        for (int kind = 0; kind <= 4; kind++) {
            stdoutOf([&] { Editor3DWorldGeneration::generateRandom(Int3(0, 0, 0), kind, R, recorded, GROUND, TOP, SCRIPT); });
        }
        EXPECT_TRUE(recorded.zones.empty()) << "R " << R;
        EXPECT_TRUE(recorded.objects.empty()) << "R " << R;
    }
}

TEST_F(WorldGenerationTest, RuleAddsGroundUnderOneCubeTopLayer) {
    Editor3DWorldGeneration::addCubeWithGround(Int3(0, 0, 0), Int3(2, 5, 3), world, GROUND, TOP);
    Editor3DWorldGeneration::addCubeWithGround(Int3(0, 7, 0), Int3(2, 8, 3), world, GROUND, TOP);
    const std::vector<Box> expected = {
        {Int3(0, 0, 0), Int3(2, 4, 3), GROUND}, {Int3(0, 4, 0), Int3(2, 5, 3), TOP}, {Int3(0, 7, 0), Int3(2, 8, 3), TOP}};
    EXPECT_EQ(world.zones, expected);
}

// Equal samples merge into four strips both ways; the tie builds the strips
// along x, each a four-cube ground part under a one-cube top layer.
TEST_F(WorldGenerationTest, FlatSamplesBuildStripsAlongXOnTie) {
    const std::vector<unsigned char> heights(16, 5);
    const std::vector<unsigned char> grounds(16, 0);
    generateSamples(Int3(0, 10, 0), 8, heights, grounds, Int2(4, 4));
    std::vector<Box> expected;
    for (int j = 0; j < 4; j++) {
        const int z0 = -4 + 2 * j;
        expected.push_back(Box{Int3(-4, 10, z0), Int3(4, 14, z0 + 2), GROUND});
        expected.push_back(Box{Int3(-4, 14, z0), Int3(4, 15, z0 + 2), TOP});
    }
    EXPECT_EQ(world.zones, expected);
}

// Columns of their own heights merge along z only, so the strips along z are
// built; a strip one cube high is one top zone, one whose ground meets its
// height adds nothing.
TEST_F(WorldGenerationTest, BandedSamplesBuildFewerStrips) {
    const unsigned char columnHeights[4] = {1, 3, 2, 4};
    const unsigned char columnGrounds[4] = {0, 0, 2, 5};
    std::vector<unsigned char> heights(16);
    std::vector<unsigned char> grounds(16);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            heights[size_t(i + 4 * j)] = columnHeights[i];
            grounds[size_t(i + 4 * j)] = columnGrounds[i];
        }
    }
    generateSamples(Int3(0, 0, 0), 4, heights, grounds, Int2(4, 4));
    const std::vector<Box> expected = {
        {Int3(-2, 0, -2), Int3(-1, 1, 2), TOP},
        {Int3(-1, 0, -2), Int3(0, 2, 2), GROUND},
        {Int3(-1, 2, -2), Int3(0, 3, 2), TOP},
    };
    EXPECT_EQ(world.zones, expected);
}

// Samples wider than a cube span their share of the region, products first.
TEST_F(WorldGenerationTest, SamplesSpanTheirShareOfTheRegion) {
    const std::vector<unsigned char> heights = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    const std::vector<unsigned char> grounds(9, 0);
    generateSamples(Int3(0, 0, 0), 7, heights, grounds, Int2(3, 3));
    // x edges: -3 + (i * 7) / 3 = -3, -1, 1, 4.
    const std::vector<Box> expected = {
        {Int3(-3, 0, -3), Int3(-1, 1, 4), TOP},
        {Int3(-1, 0, -3), Int3(1, 1, 4), GROUND},
        {Int3(-1, 1, -3), Int3(1, 2, 4), TOP},
        {Int3(1, 0, -3), Int3(4, 2, 4), GROUND},
        {Int3(1, 2, -3), Int3(4, 3, 4), TOP},
    };
    EXPECT_EQ(world.zones, expected);
}

// Each strip takes the pair of the grid entry under its centre column.
TEST_F(WorldGenerationTest, StripsTakeThePairUnderTheirCentre) {
    const std::vector<unsigned char> heights = {1, 2, 3, 4};
    const std::vector<unsigned char> grounds(4, 0);
    const std::vector<CubeTypePair> pairs = {{10, 11}, {20, 21}, {30, 31}, {40, 41}};
    Editor3DWorldGeneration::generateRandom(Int3(0, 0, 0), 0, heights.data(), grounds.data(), Int2(2, 2), 4, world,
                                            pairs.data(), SCRIPT);
    const std::vector<Box> expected = {
        {Int3(-2, 0, -2), Int3(0, 1, 0), 11},
        {Int3(0, 0, -2), Int3(2, 1, 0), 20},
        {Int3(0, 1, -2), Int3(2, 2, 0), 21},
        {Int3(-2, 0, 0), Int3(0, 2, 2), 30},
        {Int3(-2, 2, 0), Int3(0, 3, 2), 31},
        {Int3(0, 0, 0), Int3(2, 3, 2), 40},
        {Int3(0, 3, 0), Int3(2, 4, 2), 41},
    };
    EXPECT_EQ(world.zones, expected);
}

TEST_F(WorldGenerationTest, NoRandomDrawWhenBoundsAreZeroOrOneAddsNoExtraCube) {
    std::srand(7);
    const int first = std::rand();
    std::srand(7);
    stdoutOf([&] { Editor3DWorldGeneration::generateRandom(Int3(0, 0, 0), 1, 8, world, GROUND, TOP, SCRIPT); });
    EXPECT_EQ(std::rand(), first);

    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 1;
    for (unsigned seed = 1; seed <= 20; seed++) {
        RecordingWorld recorded;
        std::srand(seed);
        stdoutOf([&] { Editor3DWorldGeneration::generateRandom(Int3(0, 0, 0), 1, 8, recorded, GROUND, TOP, SCRIPT); });
        EXPECT_EQ(recorded.zones.size(), 8u);
    }
}

// One single cube where the landscape is 5 cubes high rests on top of it.
TEST_F(WorldGenerationTest, SingleExtraCubeRestsOnTheLandscape) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 2;
    int ox = 0;
    int oz = 0;
    const int seed = seedWhere([&] {
        if (draw(2) != 1 || draw(100) < 62) {
            return false;
        }
        ox = draw(4) - 2;
        oz = draw(4) - 2;
        return true;
    });
    std::srand(unsigned(seed));
    generateSamples(Int3(0, 10, 0), 4, std::vector<unsigned char>(16, 5), std::vector<unsigned char>(16, 0),
                    Int2(4, 4));
    ASSERT_EQ(world.zones.size(), 9u);
    EXPECT_EQ(world.zones.back(), (Box{Int3(ox, 15, oz), Int3(ox + 1, 16, oz + 1), TOP}));
}

// A cube whose high x meets a box's low x, overlapping it on y and z, is
// raised onto that box although the two do not overlap.
TEST_F(WorldGenerationTest, ExtraCubeTouchingABoxIsRaisedOntoIt) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 2;
    int oz = 0;
    const int seed = seedWhere([&] {
        if (draw(2) != 1 || draw(100) < 62 || draw(4) != 1) {
            return false;
        }
        oz = draw(4) - 2;
        return true;
    });
    // Only the column at x = 0 (sample 2) stands, 5 cubes high.
    std::vector<unsigned char> heights(16, 0);
    for (int j = 0; j < 4; j++) {
        heights[size_t(2 + 4 * j)] = 5;
    }
    std::srand(unsigned(seed));
    generateSamples(Int3(0, 0, 0), 4, heights, std::vector<unsigned char>(16, 0), Int2(4, 4));
    const std::vector<Box> expected = {
        {Int3(0, 0, -2), Int3(1, 4, 2), GROUND},
        {Int3(0, 4, -2), Int3(1, 5, 2), TOP},
        {Int3(-1, 5, oz), Int3(0, 6, oz + 1), TOP},
    };
    EXPECT_EQ(world.zones, expected);
}

// Over slabs and slopes with many extra cubes and objects: every extra cube
// lies inside the region on x and z and overlaps nothing built before it;
// every object stands on the highest box of its column (else on the first).
TEST_F(WorldGenerationTest, ExtraCubesAndObjectsOverSlopesKeepTheirRules) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 60;
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 30;
    const Int3 pos(5, 0, -7);
    for (const int R : {8, 9}) {
        for (int kind = 0; kind <= 4; kind++) {
            for (unsigned seed = 1; seed <= 5; seed++) {
                RecordingWorld recorded;
                std::srand(seed);
                stdoutOf([&] { Editor3DWorldGeneration::generateRandom(pos, kind, R, recorded, GROUND, TOP, SCRIPT); });
                // A ground zone is followed by the top layer of the same box.
                std::vector<Box> boxes;
                for (size_t z = 0; z < recorded.zones.size(); z++) {
                    Box box = recorded.zones[z];
                    if (box.type == GROUND) {
                        box.high = recorded.zones[++z].high;
                    }
                    boxes.push_back(box);
                }
                const size_t base = kind == 0 ? 1 : size_t(2 * (R / 2));
                ASSERT_GE(boxes.size(), base);
                for (size_t b = base; b < boxes.size(); b++) {
                    const Box& cube = boxes[b];
                    EXPECT_GE(cube.low.x(), pos.x() - R / 2);
                    EXPECT_LE(cube.high.x(), pos.x() + R / 2);
                    EXPECT_GE(cube.low.z(), pos.z() - R / 2);
                    EXPECT_LE(cube.high.z(), pos.z() + R / 2);
                    for (size_t earlier = 0; earlier < b; earlier++) {
                        EXPECT_FALSE(overlap(cube, boxes[earlier])) << cube << " over " << boxes[earlier];
                    }
                }
                for (const Object& object : recorded.objects) {
                    EXPECT_EQ(object.type, SCRIPT);
                    int top = boxes[0].high.y();
                    bool found = false;
                    for (const Box& box : boxes) {
                        const bool holds = box.low.x() <= object.cube.x() && object.cube.x() < box.high.x() &&
                                           box.low.z() <= object.cube.z() && object.cube.z() < box.high.z();
                        if (holds && (!found || box.high.y() > top)) {
                            top = box.high.y();
                            found = true;
                        }
                    }
                    EXPECT_EQ(object.cube.y(), top);
                    EXPECT_GE(object.cube.x(), pos.x() - R / 2);
                    EXPECT_LT(object.cube.x(), pos.x() - R / 2 + R);
                }
            }
        }
    }
}

// Without extra cubes, an object at x = pos.x + k on a rising slope stands on
// the bar of its column.
TEST_F(WorldGenerationTest, ObjectsStandOnTheSlopeBars) {
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 40;
    const Int3 pos(3, 7, 2);
    std::srand(11);
    stdoutOf([&] { Editor3DWorldGeneration::generateRandom(pos, 1, 8, world, GROUND, TOP, SCRIPT); });
    ASSERT_FALSE(world.objects.empty());
    for (const Object& object : world.objects) {
        const int k = object.cube.x() - pos.x();
        EXPECT_EQ(object.cube.y(), pos.y() + k + 1);
    }
}

TEST_F(WorldGenerationTest, NoObjectTypeSkipsObjectsWithAnErrorLine) {
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 40;
    std::srand(3);
    StderrCapture stderrCapture;
    stdoutOf([&] {
        Editor3DWorldGeneration::generateRandom(Int3(0, 0, 0), 0, 8, world, GROUND, TOP, -1);
        Editor3DWorldGeneration::generateRandomObjects(Int2(0, 0), 8, world, 2, -1);
        Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2(0, 0), 8, world, -1);
    });
    const std::string errors = stderrCapture.take();
    EXPECT_EQ(world.zones.size(), 1u);
    EXPECT_TRUE(world.objects.empty());
    EXPECT_TRUE(world.columnObjects.empty());
    size_t lines = 0;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.rfind("ERROR : ", 0), 0u) << line;
        lines++;
    }
    EXPECT_EQ(lines, 3u);
}

TEST_F(WorldGenerationTest, IslandsWithoutBoundAddNothing) {
    const std::string out =
        stdoutOf([&] { Editor3DWorldGeneration::generateFloatingIslands(world, Int3(100, 0, 0), 4, 8, false); });
    EXPECT_EQ(out, "Generate 0 cubes\n... generate done.\n");
    EXPECT_TRUE(world.raw.empty());
}

// 20 x 512 / 10 blocks, given high corner first, each 1 or an even number
// of cubes on every axis, at most 14 on x and z and 16 on y.
TEST_F(WorldGenerationTest, IslandsDropTheirCountOfBlocks) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 20;
    std::srand(5);
    const std::string out =
        stdoutOf([&] { Editor3DWorldGeneration::generateFloatingIslands(world, Int3(100, 0, 0), 4, 8, false); });
    EXPECT_EQ(out, "Generate 1024 cubes\n... generate done.\n");
    ASSERT_EQ(world.raw.size(), 1024u);
    for (const Box& block : world.raw) {
        EXPECT_EQ(block.type, 4);
        const Int3 span = block.low - block.high;
        for (unsigned axis = 0; axis < 3; axis++) {
            EXPECT_TRUE(span[axis] == 1 || (span[axis] >= 2 && span[axis] % 2 == 0)) << block;
            EXPECT_LE(span[axis], axis == 1 ? 16 : 14) << block;
        }
    }
}

// The walk starts at the origin cube: unless it jumps first, a first block of
// size 1 is the cube below (0, 0, 0) on every axis.
TEST_F(WorldGenerationTest, IslandsWalkStartsAtTheOriginCube) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 1;
    const int seed = seedWhere([] {
        const double percent = std::rand() * 100.0 / 2147483648.0;
        return percent < 80.0 && draw(9) < 4;
    });
    std::srand(unsigned(seed));
    stdoutOf([&] { Editor3DWorldGeneration::generateFloatingIslands(world, Int3(500, 500, 500), 4, 8, false); });
    ASSERT_EQ(world.raw.size(), 51u);
    EXPECT_EQ(world.raw[0], (Box{Int3(0, 0, 0), Int3(-1, -1, -1), 4}));
}

TEST_F(WorldGenerationTest, HoleIslandsEmptyBlocksAndAddNothing) {
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 20;
    std::srand(9);
    stdoutOf([&] { Editor3DWorldGeneration::generateFloatingIslands(world, Int3(0, 0, 0), 4, 8, true); });
    EXPECT_TRUE(world.raw.empty());
    ASSERT_EQ(world.emptied.size(), 1024u);
    for (const Box& block : world.emptied) {
        for (unsigned axis = 0; axis < 3; axis++) {
            EXPECT_LT(block.low[axis], block.high[axis]) << block;
        }
    }
}

// n = 2 treats the regions at offsets (-R, -R), (-R, 0), (0, -R), (0, 0) in
// that order, each writing its line even with no object; n = 1 treats none.
TEST_F(WorldGenerationTest, RandomObjectsVisitRegionsInOrder) {
    const std::string four =
        stdoutOf([&] { Editor3DWorldGeneration::generateRandomObjects(Int2(10, 20), 8, world, 2, SCRIPT); });
    EXPECT_EQ(four,
              "Generate 0 random objects on 2 x 12\n"
              "Generate 0 random objects on 2 x 20\n"
              "Generate 0 random objects on 10 x 12\n"
              "Generate 0 random objects on 10 x 20\n");
    const std::string none =
        stdoutOf([&] { Editor3DWorldGeneration::generateRandomObjects(Int2(10, 20), 8, world, 1, SCRIPT); });
    EXPECT_EQ(none, "");
    EXPECT_TRUE(world.columnObjects.empty());
}

TEST_F(WorldGenerationTest, RandomObjectsFallWithinTheirRegion) {
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 50;
    std::srand(4);
    const std::string out =
        stdoutOf([&] { Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2(10, 20), 8, world, SCRIPT); });
    const std::string count = std::to_string(world.columnObjects.size());
    EXPECT_EQ(out, "Generate " + count + " random objects on 10 x 20\n");
    ASSERT_FALSE(world.columnObjects.empty());
    for (const Object& object : world.columnObjects) {
        EXPECT_EQ(object.type, SCRIPT);
        EXPECT_GE(object.cube.x(), 10 + 4 - 7);
        EXPECT_LE(object.cube.x(), 10 + 4);
        EXPECT_GE(object.cube.z(), 20 + 4 - 7);
        EXPECT_LE(object.cube.z(), 20 + 4);
    }
}
