// Global objects whose hooks change their region, the bounds of positions,
// sizes and edits, and balls emptied exactly as they are filled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "CustomObject.h"
#include "CustomObjectsCallback.h"
#include "GLManager.h"
#include "IndexedWorldFixture.h"
#include "OutputCapture.h"
#include "Scene3D.h"
#include "TestFiles.h"
#include "WorldLimits.h"

namespace {

size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        count++;
    }
    return count;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Hooks given by the test; every init and uninit is counted by the object's
// "init" text.
class HookScript : public CustomObjectsCallback {
public:
    std::function<void(CustomObject*)> onInit;
    std::function<void(CustomObject*)> onManage;
    std::map<std::string, int> inits;
    std::map<std::string, int> manages;
    std::map<std::string, int> uninits;

    void onInitCustomObject(int, CustomObject* object) override {
        inits[name(object)]++;
        if (onInit) {
            onInit(object);
        }
    }
    void onManageCustomObject(int, CustomObject* object) override {
        manages[name(object)]++;
        if (onManage) {
            onManage(object);
        }
    }
    void onUninitCustomObject(int, CustomObject* object) override { uninits[name(object)]++; }

    static std::string name(const CustomObject* object) { return object->getLocalVariableString("init"); }
};

} // namespace

class WorldLimitsTest : public IndexedWorldFixture {
protected:
    void SetUp() override {
        IndexedWorldFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        world->setCustomObjectsCallback(&script);
    }

    void TearDown() override {
        if (world != nullptr) {
            world->setCustomObjectsCallback(nullptr);
        }
        IndexedWorldFixture::TearDown();
    }

    // The names of the objects listed in the region of a position.
    std::vector<std::string> objectsAt(const Float3& position) const {
        std::vector<std::string> names;
        const Int3 t = world->getTableRegionIndexFromRealPosition(position);
        if (!world->isIndexInTableRegion(t)) {
            return names;
        }
        for (const CustomObject& object : regionAtTableIndex(t)->getCustomObjects()) {
            names.push_back(HookScript::name(&object));
        }
        return names;
    }

    int objectCount() const {
        int count = 0;
        forEachRegion([&](const Int3&, const WorldRegion& region) { count += int(region.getCustomObjects().size()); });
        return count;
    }

    HookScript script;
};

// A global object's hooks add to, remove from and leave its own region while
// the global objects run; the list it lives in does not move under it (the
// sanitizer build catches a use after free), init runs once, and what the
// hooks did is in place after the walk.
TEST_F(WorldLimitsTest, GlobalObjectHooksChangeTheirRegionAfterTheWalk) {
    world->addCustomObject(Float3(1.f, 1.f, 1.f), 0, true, "spawner");
    world->addCustomObject(Float3(2.f, 1.f, 1.f), 0, false, "victim");
    world->addCustomObject(Float3(3.f, 1.f, 1.f), 0, false, "bystander");
    world->addCustomObject(Float3(1.5f, 1.f, 1.f), 0, true, "traveller");
    script.onInit = [&](CustomObject* object) {
        if (HookScript::name(object) == "spawner") {
            for (int i = 0; i < 40; i++) {  // enough to make any list grow
                world->addCustomObject(Float3(1.f, 2.f, 1.f), 0, i == 0, "spawned");
            }
        }
    };
    script.onManage = [&](CustomObject* object) {
        const std::string name = HookScript::name(object);
        if (name == "spawner") {
            world->removeCustomObject(Float3(2.f, 1.f, 1.f), false);
            object->setPosition(object->getPosition() + Float3(0.f, 0.f, 0.25f));
        } else if (name == "traveller") {
            object->setPosition(Float3(-10.f, 1.f, 1.f));
        }
    };

    world->manage();
    EXPECT_EQ(script.inits["spawner"], 1);
    EXPECT_EQ(script.inits["spawned"], 39) << "the region runs the new local objects after the global walk, "
                                              "the new global one waits for the next walk";
    EXPECT_EQ(script.uninits["spawner"], 0);
    EXPECT_EQ(objectCount(), 3 + 40);
    const std::vector<std::string> here = objectsAt(Float3(1.f, 1.f, 1.f));
    EXPECT_EQ(std::count(here.begin(), here.end(), "victim"), 0);
    EXPECT_EQ(std::count(here.begin(), here.end(), "bystander"), 1);

    for (int frame = 0; frame < 3; frame++) {
        world->manage();
    }
    EXPECT_EQ(script.inits["spawner"], 1) << "init runs once per object";
    EXPECT_EQ(script.inits["spawned"], 40);
    EXPECT_EQ(script.manages["spawner"], 4);
    EXPECT_EQ(objectCount(), 3 + 40) << "one spawn only";

    // The traveller is where it went, for queries, removal and the world file.
    const Float3 far(-10.f, 1.f, 1.f);
    EXPECT_EQ(objectsAt(far), std::vector<std::string>{"traveller"});
    EXPECT_EQ(world->getObjectTypeAt(far), 0);
    EXPECT_EQ(world->getObjectTypeAt(Float3(1.5f, 1.f, 1.f)), -1);
    ASSERT_TRUE(world->saveWorldToFile("moved.dat"));
    world->clearAndLoadWorldFromFile("moved.dat");
    world->setCustomObjectsCallback(nullptr);
    EXPECT_EQ(world->getObjectTypeAt(far), 0) << "the world file holds it in its new region";
    EXPECT_TRUE(world->removeCustomObject(far, false));
}

// Every way of putting something beyond the world, or at a position that is
// not a number, prints one error line and changes nothing.
TEST_F(WorldLimitsTest, PositionsAndSizesBeyondTheWorldAreRefusedWithAnErrorLine) {
    const int type = addType();
    const float limit = world->getWorldLimit();
    EXPECT_EQ(limit, float(worldlimits::REGIONS_FROM_ORIGIN) * regionEdge());
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"object at NaN", [&] { world->addCustomObject(Float3(NaN, 0.f, 0.f), 0, false, ""); }},
        {"object at 1e9", [&] { world->addCustomObject(Float3(1e9f, 0.f, 0.f), 0, true, ""); }},
        {"object just beyond", [&] { world->addCustomObject(Float3(0.f, 0.f, -limit - 1.f), 0, false, ""); }},
        {"object at a far cube", [&] { world->addCustomObject(Int3(2147483647, 0, 0), 0, false); }},
        {"zone at infinity", [&] { world->addCubeZone(Float3(INF, 0.f, 0.f), Float3(1.f, 1.f, 1.f), type); }},
        {"zone over the edge", [&] { world->addCubeZone(Float3(limit, 0.5f, 0.5f), Float3(4.f, 1.f, 1.f), type); }},
        {"zone between far cubes", [&] { world->addCubeZone(Int3(2147483647, 0, 0), Int3(-2147483647 - 1, 1, 1), type); }},
        {"box at 1e12", [&] { world->removeCubesParallelepipedHole_(Float3(1e12f, -1e12f, 1e12f), Float3(1.f, 1.f, 1.f), false, type); }},
        {"box of NaN size", [&] { world->removeCubesParallelepipedHole_(Float3(), Float3(NaN, 1.f, 1.f), false, type); }},
        {"ball at NaN", [&] { world->removeCubesSphericalHole_(Float3(0.f, NaN, 0.f), 2.f, false, type); }},
        {"ball of infinite radius", [&] { world->removeCubesSphericalHole_(Float3(), INF, false, type); }},
        {"ball over the edge", [&] { world->removeCubesSphericalHole_(Float3(limit - 1.f, 0.f, 0.f), 3.f, false, type); }},
    };
    for (const Case& c : cases) {
        StderrCapture stderrCapture;
        c.call();
        const std::string err = stderrCapture.take();
        EXPECT_EQ(countOf(err, "ERROR : "), 1u) << c.what << ": " << err;
        EXPECT_EQ(world->getTableRegionOrigin(), Int3(-1, -1, -1)) << c.what;
        EXPECT_EQ(world->getTableRegionSize(), Int3(2, 2, 2)) << c.what;
        EXPECT_EQ(zoneCount(), 0) << c.what;
        EXPECT_EQ(objectCount(), 0) << c.what;
    }
    // The last region inside the world takes objects and cubes.
    world->addCustomObject(Float3(limit, -limit, limit), 0, false, "edge");
    EXPECT_TRUE(world->addCubeZone(Float3(-limit + 0.5f, 0.5f, 0.5f), Float3(1.f, 1.f, 1.f), type));
    const int n = worldlimits::REGIONS_FROM_ORIGIN;
    EXPECT_EQ(world->getTableRegionOrigin(), Int3(-n, -n, -1));
    EXPECT_EQ(world->getTableRegionSize(), Int3(2 * n + 1, n + 1, n + 2));
}

// Queries at positions that are no numbers or lie far away answer "nothing
// there", and a frame with the camera there runs.
TEST_F(WorldLimitsTest, QueriesAndFramesFarAwayOrAtNaNFindNothing) {
    addType();
    world->addCustomObject(Float3(1.f, 1.f, 1.f), 0, true, "still");
    for (const Float3& p : {Float3(NaN, NaN, NaN), Float3(INF, -INF, 0.f), Float3(3e38f, 0.f, -3e38f)}) {
        EXPECT_EQ(world->getCubeTypeAt(p), -1);
        EXPECT_EQ(world->getObjectTypeAt(p), -1);
        EXPECT_FALSE(world->isThere3DIntersectionPoint(p));
        EXPECT_FALSE(world->removeCustomObject(p, false));
        EXPECT_FALSE(world->removeCubeZone(p, true));
        GLManager::getScene3D()->camera.setPosition(p);
        world->manage();
        world->draw(100.f, false, false);
    }
    EXPECT_EQ(objectCount(), 1);
}

// One edit visits at most the edit bound of cubes: a ball of radius 100000
// and a box 200000 wide are refused at once; the largest box within the
// bound runs.
TEST_F(WorldLimitsTest, EditsBeyondTheCubeBoundAreRefusedWhole) {
    const int type = addType();
    struct Case {
        const char* what;
        std::function<void()> call;
        int errors;
    };
    const float R = regionEdge();
    const Case cases[] = {
        {"ball of radius 100000", [&] { world->removeCubesSphericalHole_(Float3(3.f, 12.f, 3.f), 100000.f, false, type); }, 1},
        {"box 200000 wide", [&] { world->removeCubesParallelepipedHole_(Float3(0.f, 2.5f, 0.f), Float3(200000.f, 5.f, 200000.f), false, type); }, 1},
        {"box over the bound", [&] { world->removeCubesParallelepipedHole_(Float3(0.f, 2.f, 0.f), Float3(80.f * R, 80.f * R, 80.f * R), false, -1); }, 1},
    };
    for (const Case& c : cases) {
        StderrCapture stderrCapture;
        c.call();
        const std::string err = stderrCapture.take();
        EXPECT_EQ(countOf(err, "ERROR : "), size_t(c.errors)) << c.what << ": " << err;
        EXPECT_EQ(zoneCount(), 0) << c.what;
    }
    // 256 x 4 x 256 cubes: 262144, within the bound.
    world->removeCubesParallelepipedHole_(Float3(0.f, 2.f, 0.f), Float3(256.f, 4.f, 256.f), false, type);
    EXPECT_EQ(int(voxels().size()), 256 * 4 * 256);
}

// Cubes of edge 8 in regions of 16, as the demo has them: the world reaches
// 640 cubes from the origin, room for the largest edits.
class DemoSizedWorldLimitsTest : public WorldLimitsTest {
protected:
    float cubeEdge() const override { return 8.f; }
    int cubesPerRegion() const override { return 16; }
};

// The largest slab and ball that docs/scripting.md gives for one edit pass,
// through the calls of the script and the editor, and one cube more is
// refused: the bound counts the cubes that the edit visits.
TEST_F(DemoSizedWorldLimitsTest, TheLargestEditsOfTheDocumentPassAndOneCubeMoreIsRefused) {
    const std::string document = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/docs/scripting.md");
    std::smatch slabText;
    std::smatch ballText;
    ASSERT_TRUE(std::regex_search(document, slabText, std::regex(R"(a slab of (\d+) x (\d+) x (\d+) cubes passes)")));
    ASSERT_TRUE(std::regex_search(document, ballText, std::regex(R"(a ball of radius (\d+) cubes passes)")));
    const Int3 slab(std::stoi(slabText[1]), std::stoi(slabText[2]), std::stoi(slabText[3]));
    const int radius = std::stoi(ballText[1]);
    const Int3 corner(-slab.x() / 2, 0, -slab.z() / 2);
    const Int3 centre(3, -2, 5);
    const std::string bound = ": one edit may visit at most 4194304 cubes\n";
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string err;
    };
    const Case cases[] = {
        {"the slab", [&] { world->editCubesBox(corner, corner + slab, -1); }, ""},
        {"the slab one cube longer", [&] { world->editCubesBox(corner, corner + slab + Int3(1, 0, 0), -1); },
         "ERROR : No box edit between cubes (-512, 0, -512) and (513, 4, 512)" + bound},
        {"the ball", [&] { world->editCubesBall(centre, float(radius) * cubeEdge(), -1); }, ""},
        {"the ball one cube wider", [&] { world->editCubesBall(centre, float(radius + 1) * cubeEdge(), -1); },
         "ERROR : No ball edit at cube (3, -2, 5)" + bound},
    };
    for (const Case& c : cases) {
        StderrCapture stderrCapture;
        c.edit();
        EXPECT_EQ(stderrCapture.take(), c.err) << c.what;
    }
}

// Emptying a ball takes away exactly the cubes that filling the same ball
// puts in, for whole and non-whole radii, centres on and off the grid.
TEST_F(WorldLimitsTest, EmptyingABallRemovesExactlyWhatFillingItMakes) {
    const int type = addType();
    const int solid = addType();
    const float radii[] = {0.5f, 1.f, 1.3f, 2.5f, 2.9f, 3.7f, 4.f};
    const Float3 centres[] = {Float3(0.f, 0.f, 0.f), Float3(0.5f, 0.5f, 0.5f), Float3(0.3f, -0.2f, 0.7f)};
    for (const Float3& centre : centres) {
        for (const float radius : radii) {
            world->removeCubesSphericalHole_(centre, radius, false, type);
            const Voxels filled = voxels();
            world->removeCubesSphericalHole_(centre, radius, false, -1);
            EXPECT_TRUE(voxels().empty()) << "a shell is left: radius " << radius << " at " << centre;

            // A hole in a solid block removes those very cells.
            world->removeCubesParallelepipedHole_(Float3(0.f, 0.f, 0.f), Float3(12.f, 12.f, 12.f), false, solid);
            const Voxels block = voxels();
            world->removeCubesSphericalHole_(centre, radius, false, -1);
            Voxels expected = block;
            for (const auto& cube : filled) {
                expected.erase(cube.first);
            }
            EXPECT_EQ(voxels(), expected) << "radius " << radius << " at " << centre;
            world->removeCubesParallelepipedHole_(Float3(0.f, 0.f, 0.f), Float3(12.f, 12.f, 12.f), false, -1);
            ASSERT_TRUE(voxels().empty());
        }
    }
}

// Size settings beyond their bounds are replaced by the defaults, with an
// error line; the world goes on.
TEST_F(WorldLimitsTest, SizeSettingsBeyondTheirBoundsFallBackWithAnErrorLine) {
    struct Case {
        int cubesPerRegion;
        int expected;
    };
    const Case cases[] = {{2000000000, 16}, {0, 16}, {-4, 16}, {worldlimits::MAX_CUBES_PER_REGION, 128}, {1, 1}};
    for (const Case& c : cases) {
        world.reset();
        deviceManager->getConfig().ints["size_one_region"] = c.cubesPerRegion;
        StderrCapture stderrCapture;
        world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
        const std::string err = stderrCapture.take();
        EXPECT_EQ(world->getCubesSizeOneRegion(), c.expected) << c.cubesPerRegion;
        EXPECT_EQ(countOf(err, "ERROR : The setting size_one_region"), c.expected == c.cubesPerRegion ? 0u : 1u)
            << err;
    }
}

// A world whose settings lack the cube edge and the region edge is built with
// the edges that docs/worlds.md gives as their absent values, and prints the
// error lines that the document quotes.
TEST_F(WorldLimitsTest, AbsentSizeSettingsGiveTheEdgesTheDocumentSays) {
    const std::string document = testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/docs/worlds.md");
    const auto absentValue = [&](const std::string& setting) {
        std::smatch row;
        const std::regex pattern("\n\\| `" + setting + R"(` \| \w+ \| ([0-9.]+))");
        return std::regex_search(document, row, pattern) ? std::stod(row[1]) : -1.0;
    };
    world.reset();
    XMLSimple& config = deviceManager->getConfig();
    config.doubles.erase("size_one_cube");
    config.ints.erase("size_one_region");
    StderrCapture stderrCapture;
    world = std::make_unique<IndexedWorld>(*font, "world.dat", nullptr);
    const std::string err = stderrCapture.take();

    EXPECT_EQ(world->getSizeOneCube(), absentValue("size_one_cube"));
    EXPECT_EQ(world->getCubesSizeOneRegion(), absentValue("size_one_region"));
    const std::regex quote(R"(`ERROR : (The setting size_one_\w+ \(0\)[^`]*)`)");
    size_t quotes = 0;
    for (std::sregex_iterator it(document.begin(), document.end(), quote), end; it != end; ++it, quotes++) {
        EXPECT_NE(err.find("ERROR : " + (*it)[1].str() + "\n"), std::string::npos) << (*it)[1] << " in " << err;
    }
    EXPECT_EQ(quotes, 2u) << "docs/worlds.md quotes the error line of each absent setting";
}
