#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Editor3DWorldGeneration.h"
#include "IndexedWorldFixture.h"
#include "OutputCapture.h"
#include "TestFiles.h"

namespace {

using glharness::Rgb;

// Writes a 16-bit grey PNG of one value.
bool writeGrey16Png(const std::string& path, int width, int height, unsigned value) {
    std::vector<unsigned char> rows;
    for (int pixel = 0; pixel < width * height; pixel++) {
        rows.push_back(static_cast<unsigned char>(value >> 8));
        rows.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    return glharness::writePngOfFormat(path, width, height, 16, PNG_COLOR_TYPE_GRAY, rows.data(),
                                       static_cast<size_t>(width) * 2);
}

// An RGB picture whose pixel (x, y) is colourAt(x, y).
bool writePicture(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& colourAt) {
    std::vector<unsigned char> rows;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const Rgb colour = colourAt(x, y);
            rows.push_back(static_cast<unsigned char>(colour.red));
            rows.push_back(static_cast<unsigned char>(colour.green));
            rows.push_back(static_cast<unsigned char>(colour.blue));
        }
    }
    return glharness::writePng(path, width, height, rows.data());
}

} // namespace

// An indexed world of regions 4 cubes wide with six cube types 0 to 5.
class WorldGenerationGlTest : public IndexedWorldFixture {
protected:
    void SetUp() override {
        IndexedWorldFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (int t = 0; t < 6; t++) {
            addType();
        }
        resetSettings();
    }

    void TearDown() override {
        resetSettings();
        IndexedWorldFixture::TearDown();
    }

    static void resetSettings() {
        Editor3DWorldGeneration::nbCubesOneSubdivision = 1;
        Editor3DWorldGeneration::heightmapFactor = 0.2f;
        Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 0;
        Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 0;
    }

    bool generate(int n, int typeGroundGreen = 2) {
        return Editor3DWorldGeneration::generateRandomFullWorld(Int3(0, 0, 0), world->getCubesSizeOneRegion(),
                                                                world.get(), 0, 1, n, -1, typeGroundGreen, 3, 4, 5);
    }
};

// One region of 4 by 4 samples: x < 0 red pixels of height 2, x >= 0 green
// ones of height 3 (green wins its tie with blue); z >= 0 stands on a ground
// of 1 from the groundmap's red.
TEST_F(WorldGenerationGlTest, PixelsGiveHeightsGroundsAndTypes) {
    ASSERT_TRUE(writePicture("world_heightmap.png", 4, 4,
                             [](int x, int) { return x < 2 ? Rgb{200, 10, 10} : Rgb{15, 200, 200}; }));
    ASSERT_TRUE(writePicture("world_groundmap.png", 4, 4,
                             [](int, int y) { return y < 2 ? Rgb{0, 90, 90} : Rgb{5, 0, 0}; }));
    StdoutCapture stdoutCapture;
    ASSERT_TRUE(generate(1));
    const std::string out = stdoutCapture.take();
    EXPECT_EQ(out.rfind("Generate random full world ...\n", 0), 0u) << out;
    EXPECT_NE(out.find("\n=... Generate random full world done.\n"), std::string::npos) << out;

    Voxels expected;
    for (int x = -2; x < 2; x++) {
        for (int z = -2; z < 2; z++) {
            const int height = x < 0 ? 2 : 3;
            const int ground = z < 0 ? 0 : 1;
            const int typeGround = x < 0 ? 0 : 2;
            const int typeTop = x < 0 ? 1 : 3;
            for (int y = ground; y < height; y++) {
                expected[Cell{x, y, z}] = y == height - 1 ? typeTop : typeGround;
            }
        }
    }
    EXPECT_EQ(voxels(), expected);
}

// Flat pictures: the brightest channel picks the pair, ties going to red then
// green; without green types every pixel takes the red pair.
TEST_F(WorldGenerationGlTest, BrightestChannelPicksThePair) {
    const struct {
        Rgb pixel;
        int typeGroundGreen;
        int height;
        int typeGround;
        int typeTop;
    } cases[] = {
        {{200, 10, 10}, 2, 2, 0, 1},  {{10, 200, 200}, 2, 2, 2, 3}, {{10, 100, 200}, 2, 2, 4, 5},
        {{60, 60, 60}, 2, 12, 0, 1},  {{10, 200, 10}, -1, 2, 0, 1}, {{10, 10, 200}, -1, 2, 0, 1},
    };
    ASSERT_TRUE(glharness::writeFlatPng("world_groundmap.png", 4, 4, Rgb{0, 0, 0}));
    for (const auto& c : cases) {
        world->clearAll();
        ASSERT_TRUE(glharness::writeFlatPng("world_heightmap.png", 4, 4, c.pixel));
        StdoutCapture stdoutCapture;
        ASSERT_TRUE(generate(1, c.typeGroundGreen));
        stdoutCapture.take();
        const Voxels cubes = voxels();
        EXPECT_EQ(cubes.size(), size_t(16 * c.height)) << c.pixel;
        EXPECT_EQ(cubes.at(Cell{1, 0, -2}), c.typeGround) << c.pixel;
        EXPECT_EQ(cubes.at(Cell{1, c.height - 1, -2}), c.typeTop) << c.pixel;
    }
}

// 16-bit grey pictures read as their upper byte in every channel.
TEST_F(WorldGenerationGlTest, GreyPicturesOfSixteenBitsAreRead) {
    ASSERT_TRUE(writeGrey16Png("world_heightmap.png", 4, 4, 0x32FF));
    ASSERT_TRUE(writeGrey16Png("world_groundmap.png", 4, 4, 0x0A00));
    StdoutCapture stdoutCapture;
    ASSERT_TRUE(generate(1));
    stdoutCapture.take();
    const Voxels cubes = voxels();
    EXPECT_EQ(cubes.size(), size_t(16 * (10 - 2)));
    EXPECT_EQ(cubes.count(Cell{0, 1, 0}), 0u);
    EXPECT_EQ(cubes.at(Cell{0, 2, 0}), 0);
    EXPECT_EQ(cubes.at(Cell{0, 9, 0}), 1);
}

// Missing or mismatched pictures generate nothing: a missing heightmap after
// the first line only, the others with an error line.
// Pictures that cannot be used generate nothing, end nothing, and give the
// reason naming the file (an error line too once the heightmap exists).
// Only headers are read: a header that says 10000x10000 is refused as is.
TEST_F(WorldGenerationGlTest, PicturesThatCannotBeUsedGenerateNothing) {
    ASSERT_TRUE(glharness::writeFlatPng("small.png", 4, 4, Rgb{200, 200, 200}));
    std::string huge = testfiles::readFile("small.png");
    huge.replace(16, 8, std::string("\x00\x00\x27\x10\x00\x00\x27\x10", 8));
    const std::string damaged = testfiles::readFile("small.png").substr(0, 20);
    const struct {
        const char* name;
        std::string heightmap;  // "": no file
        std::string groundmap;
        int subdivision;
        const char* problem;
    } cases[] = {
        {"no heightmap", "", "small", 1, "Missing heightmap file!"},
        {"no groundmap", "small", "", 1, "Missing groundmap file world_groundmap.png"},
        {"heightmap of 10000x10000", huge, "small", 1,
         "Picture too large: world_heightmap.png is 10000 x 10000 pixels; a picture may be at most 8192 pixels "
         "on a side"},
        {"groundmap of 10000x10000", "small", huge, 1,
         "Picture too large: world_groundmap.png is 10000 x 10000 pixels; a picture may be at most 8192 pixels "
         "on a side"},
        {"heightmap not a picture", "not a picture", "small", 1,
         "Unreadable picture world_heightmap.png: its header is damaged"},
        {"groundmap cut short", "small", damaged, 1, "Unreadable picture world_groundmap.png: its header is damaged"},
        {"sizes differ", "small", "eight", 1,
         "Pictures of different sizes: world_heightmap.png is 4x4, world_groundmap.png is 8x8"},
        {"subdivision wider than a region", "small", "small", 8, "Heightmap subdivision larger than a region"},
    };
    ASSERT_TRUE(glharness::writeFlatPng("eight.png", 8, 8, Rgb{0, 0, 0}));
    const auto place = [](const std::string& path, const std::string& content) {
        std::remove(path.c_str());
        if (content == "small" || content == "eight") {
            testfiles::writeFile(path, testfiles::readFile(content + ".png"));
        } else if (!content.empty()) {
            testfiles::writeFile(path, content);
        }
    };
    for (const auto& c : cases) {
        place("world_heightmap.png", c.heightmap);
        place("world_groundmap.png", c.groundmap);
        Editor3DWorldGeneration::nbCubesOneSubdivision = c.subdivision;
        StdoutCapture stdoutCapture;
        StderrCapture stderrCapture;
        std::string problem;
        EXPECT_FALSE(Editor3DWorldGeneration::generateRandomFullWorld(
            Int3(0, 0, 0), world->getCubesSizeOneRegion(), world.get(), 0, 1, 8, -1, 2, 3, 4, 5, &problem))
            << c.name;
        const std::string errors = stderrCapture.take();
        const std::string out = stdoutCapture.take();
        EXPECT_EQ(problem, c.problem) << c.name;
        EXPECT_EQ(out, "Generate random full world ...\n") << c.name;
        const std::string line = c.heightmap.empty() ? "" : "ERROR : " + problem + ": nothing generated\n";
        EXPECT_EQ(errors, line) << c.name;
        EXPECT_EQ(zoneCount(), 0) << c.name;
    }
}

// A picture whose header reads but whose pixels are cut short is refused
// with the reader's reason, like one whose header is damaged, and the
// editor's session goes on.
TEST_F(WorldGenerationGlTest, PictureCutShortInItsPixelsGeneratesNothingAndEndsNothing) {
    ASSERT_TRUE(writePicture("world_groundmap.png", 16, 16, [](int x, int y) { return Rgb{x * 9, y * 7, 3}; }));
    const std::string whole = testfiles::readFile("world_groundmap.png");
    testfiles::writeFile("world_heightmap.png", whole.substr(0, whole.size() - 20));
    StdoutCapture stdoutCapture;
    StderrCapture stderrCapture;
    std::string problem;
    EXPECT_FALSE(Editor3DWorldGeneration::generateRandomFullWorld(
        Int3(0, 0, 0), world->getCubesSizeOneRegion(), world.get(), 0, 1, 8, -1, 2, 3, 4, 5, &problem));
    EXPECT_EQ(stdoutCapture.take().find("Loading image 'world_groundmap.png'"), std::string::npos)
        << "the ground map is loaded for nothing";
    EXPECT_EQ(problem, "Unreadable picture world_heightmap.png: unexpected end of file");
    EXPECT_EQ(stderrCapture.take(), "ERROR : " + problem + ": nothing generated\n");
    EXPECT_EQ(zoneCount(), 0);
}

// A heightmap world of 8 by 8 regions from a varied picture survives a save
// and a reload cube for cube.
TEST_F(WorldGenerationGlTest, GeneratedWorldSurvivesSaveAndReload) {
    ASSERT_TRUE(writePicture("world_heightmap.png", 64, 64, [](int x, int y) {
        return Rgb{20 + (x * 7 + y * 3) % 40, 15 + (x / 8) * 9, 10 + (y / 16) * 30};
    }));
    ASSERT_TRUE(writePicture("world_groundmap.png", 64, 64, [](int x, int y) { return Rgb{(x + y) % 3 * 5, 0, 0}; }));
    StdoutCapture stdoutCapture;
    ASSERT_TRUE(generate(8));
    const std::string out = stdoutCapture.take();
    EXPECT_NE(out.find("\n" + std::string(64, '=')), std::string::npos);
    const Voxels generated = voxels();
    const int zones = zoneCount();
    ASSERT_GT(zones, 64);
    // 8 x 8 regions of 4 cubes around the centre, nothing outside.
    for (const auto& cube : generated) {
        EXPECT_GE(cube.first[0], -16);
        EXPECT_LT(cube.first[0], 16);
        EXPECT_GE(cube.first[2], -16);
        EXPECT_LT(cube.first[2], 16);
    }
    ASSERT_TRUE(world->saveWorldToFile("generated.dat"));
    world->clearAll();
    ASSERT_EQ(zoneCount(), 0);
    world->clearAndLoadWorldFromFile("generated.dat");
    EXPECT_EQ(zoneCount(), zones);
    EXPECT_EQ(voxels(), generated);
}

// Hole islands empty exactly the blocks of the walk out of the world's cubes.
TEST_F(WorldGenerationGlTest, HoleIslandsEmptyTheirBlocks) {
    world->addCubeZone(Int3(-12, -12, -12), Int3(12, 12, 12), 2);
    const Voxels before = voxels();
    Editor3DWorldGeneration::nbMaxCubesRandomGeneration = 1;
    std::srand(21);
    StdoutCapture carving;
    Editor3DWorldGeneration::generateFloatingIslands(world.get(), Int3(0, 0, 0), 0, 4, true);
    carving.take();

    // The same walk recorded.
    struct Recorder : GenerationWorld {
        void addCubeZone(const Int3&, const Int3&, int) override { ADD_FAILURE() << "hole walk added cubes"; }
        void addCustomObject(const Int3&, int) override {}
        void addCustomObjectOnUppermostPoint(int, int, int) override {}
        void emptyBox(const Int3& low, const Int3& high) override { blocks.push_back({low, high}); }
        std::vector<std::pair<Int3, Int3>> blocks;
    } recorder;
    std::srand(21);
    StdoutCapture recording;
    Editor3DWorldGeneration::generateFloatingIslands(recorder, Int3(0, 0, 0), 0, 4, true);
    recording.take();
    ASSERT_EQ(recorder.blocks.size(), 51u);

    Voxels expected;
    for (const auto& cube : before) {
        bool emptied = false;
        for (const auto& block : recorder.blocks) {
            bool inside = true;
            for (unsigned axis = 0; axis < 3; axis++) {
                inside = inside && block.first[axis] <= cube.first[axis] && cube.first[axis] < block.second[axis];
            }
            emptied = emptied || inside;
        }
        if (!emptied) {
            expected.insert(cube);
        }
    }
    ASSERT_LT(expected.size(), before.size());
    EXPECT_EQ(voxels(), expected);
}

// Random objects of a generated slab land on it as non-global objects of the
// script type, one per draw.
TEST_F(WorldGenerationGlTest, RandomObjectsStandOnTheGeneratedSlab) {
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 30;
    std::srand(8);
    StdoutCapture stdoutCapture;
    Editor3DWorldGeneration::generateRandom(Int3(0, 3, 0), 0, 8, world.get(), 0, 1, 0);
    Editor3DWorldGeneration::generateRandomObjects(Int2(0, 0), 4, world.get(), 2, 0);
    stdoutCapture.take();
    int objects = 0;
    forEachRegion([&](const Int3&, const WorldRegion& region) {
        for (const CustomObject& object : region.getCustomObjects()) {
            EXPECT_EQ(object.getType(), 0);
            EXPECT_FALSE(object.getIsGlobal());
            EXPECT_FLOAT_EQ(object.getPosition().y(), 4.f);
            objects++;
        }
    });
    EXPECT_GT(objects, 0);
}

// Over a field of columns one cube wide, of heights 1 to 3, every random
// object the generator draws stands on the top of its own column.
TEST_F(WorldGenerationGlTest, RandomObjectsStandOnColumnsOneCubeWide) {
    const auto heightAt = [](int x, int z) { return 1 + (((x + z) % 3) + 3) % 3; };
    for (int x = -8; x < 8; x++) {
        for (int z = -8; z < 8; z++) {
            ASSERT_TRUE(world->addCubeZone(Int3(x, 0, z), Int3(x + 1, heightAt(x, z), z + 1), 0));
        }
    }
    Editor3DWorldGeneration::nbMaxObjectsRandomGeneration = 30;
    std::srand(3);
    StdoutCapture stdoutCapture;
    Editor3DWorldGeneration::generateRandomObjectsOneRegion(Int2(0, 0), 8, world.get(), 0);
    const std::string log = stdoutCapture.take();
    int drawn = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "Generate %d random objects", &drawn), 1) << log;
    ASSERT_GT(drawn, 0);
    int placed = 0;
    forEachRegion([&](const Int3&, const WorldRegion& region) {
        for (const CustomObject& object : region.getCustomObjects()) {
            const Float3& p = object.getPosition();
            EXPECT_EQ(p.y(), float(heightAt(int(p.x()), int(p.z())))) << p.x() << ", " << p.z();
            placed++;
        }
    });
    EXPECT_EQ(placed, drawn);
}
