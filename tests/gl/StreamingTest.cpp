#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "CubeTypesFixture.h"
#include "GameFixture.h"
#include "GlHarness.h"
#include "IndexedWorld.h"
#include "OutputCapture.h"
#include "Scene3D.h"
#include "TestFiles.h"
#include "UniformCubeType.h"
#include "World.h"
#include "WorldFileBytes.h"
#include "WorldIndexator.h"
#include "WorldRegion.h"

namespace {

const float REGION_EDGE = 100.f;
const int RED = 0;
const int GREEN = 1;

// One cube of edge 10 at the lower corner of the region of absolute index a.
CubeZone cubeInRegion(const Int3& a, int type = RED) {
    return CubeZone(Float3(100.f * a.x() + 5.f, 100.f * a.y() + 5.f, 100.f * a.z() + 5.f), Float3(10.f, 10.f, 10.f),
                    type);
}

} // namespace

// A red and a green cube type, a cube edge of 10 and regions of 100, the
// camera in the middle of the region of absolute index (0,0,0).
class StreamingTest : public CubeTypesFixture {
protected:
    void SetUp() override {
        CubeTypesFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        writeTexture(CubeType::DIRECTORY_TEXTURES + "red.png", {255, 0, 0});
        writeTexture(CubeType::DIRECTORY_TEXTURES + "green.png", {0, 255, 0});
        deviceManager->getConfig().doubles["size_one_cube"] = 10.0;
        const bool flags[3] = {true, true, true};
        addUniformCubeType(*types, "red.png", flags, true);
        addUniformCubeType(*types, "green.png", flags, true);
        table = std::make_unique<WorldIndexator>(REGION_EDGE);
        moveCamera(Float3(50.f, 50.f, 50.f));
    }

    void TearDown() override {
        table.reset();
        CubeTypesFixture::TearDown();
    }

    void setting(const char* key, bool value) { deviceManager->getConfig().bools[key] = value; }
    void moveCamera(const Float3& position) { GLManager::getScene3D()->camera.setPosition(position); }

    // One frame of the table; what it printed, without the image loaders' lines.
    std::string frame(float distance) {
        return frameMovingCameraTo(GLManager::getScene3D()->camera.getPosition(), distance);
    }

    // One frame in the program's order: the table's manage step sees the
    // camera where the last frame left it, the player then moves, and the
    // draw step sees the camera at its new position.
    std::string frameMovingCameraTo(const Float3& position, float distance) {
        StdoutCapture stdoutCapture;
        table->manage(distance);
        moveCamera(position);
        table->draw(distance, false);
        static const std::regex imageLines("Loading image '[^']*' \\.\\.\\. done\\.\n|Freeing image '[^']*'\n");
        return std::regex_replace(stdoutCapture.take(), imageLines, "");
    }

    const WorldRegion& regionAt(const Int3& absolute) const {
        return *table->getWorldRegionFromTableRegionIndex(absolute - table->getTableRegionOrigin());
    }

    int regionsWithData() const {
        int count = 0;
        const Int3& size = table->getTableRegionSize();
        for (int i = 0; i < size.x() * size.y() * size.z(); i++) {
            const Int3 index(i % size.x(), i / size.x() % size.y(), i / size.x() / size.y());
            count += table->getWorldRegionFromTableRegionIndex(index)->hasStaticData() ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<WorldIndexator> table;
};

// Distance 100 gathers the cells within two regions of the camera's: the
// four regions of the table at y = 0 are all interior.
TEST_F(StreamingTest, RegionsLoadInViewAndGoWhenTheCameraLeaves) {
    table->addElement(cubeInRegion(Int3(0, 0, 0)));
    table->addElement(cubeInRegion(Int3(-1, 0, 0)));
    table->addElement(cubeInRegion(Int3(0, 0, -1), GREEN));
    table->addElement(cubeInRegion(Int3(0, -1, 0)));

    EXPECT_EQ(frame(100.f), "++++\nLoaded 3 regions (3 VBO, 72 vertices)\n");
    EXPECT_FALSE(regionAt(Int3(0, -1, 0)).hasStaticData()) << "under absolute y 0";
    EXPECT_EQ(frame(100.f), "") << "nothing new to load";

    EXPECT_EQ(frameMovingCameraTo(Float3(5000.f, 50.f, 50.f), 100.f), "") << "managed before the camera left";
    EXPECT_EQ(frame(100.f), "Removed 3 regions\n");
    EXPECT_EQ(regionsWithData(), 0);
    EXPECT_EQ(frame(100.f), "");

    setting("render_under_water", true);
    moveCamera(Float3(50.f, 50.f, 50.f));
    EXPECT_EQ(frame(100.f), "++++++++\nLoaded 4 regions (4 VBO, 96 vertices)\n");
}

// Two cubes face each other across the border of regions (0,0,0) and
// (1,0,0): each region leaves out the face the other's cube covers. Taking
// one cube away builds its neighbour again in the next frame, with the face.
TEST_F(StreamingTest, FacesAgainstANeighboursCubesComeBackWhenTheyGo) {
    table->addElement(CubeZone(Float3(95.f, 5.f, 5.f), Float3(10.f, 10.f, 10.f), RED));
    table->addElement(CubeZone(Float3(105.f, 5.f, 5.f), Float3(10.f, 10.f, 10.f), RED));
    EXPECT_EQ(frame(100.f), "++++++\nLoaded 2 regions (2 VBO, 40 vertices)\n") << "five faces each";
    EXPECT_EQ(frame(100.f), "");

    ASSERT_TRUE(table->removeCubeZone(Float3(105.f, 5.f, 5.f), false));
    EXPECT_EQ(frame(100.f), "++\nLoaded 1 regions (1 VBO, 24 vertices)\n") << "the cube left has six faces";
    EXPECT_EQ(frame(100.f), "");
}

// The frame that takes the camera away still managed the region; the next
// frame neither manages nor draws it.
TEST_F(StreamingTest, RegionInRangeForOneFrameLosesItsDataTheFirstFrameThatDoesNotUseIt) {
    table->addElement(cubeInRegion(Int3(-1, 0, -1)));
    moveCamera(Float3(-50.f, 50.f, -50.f));
    frame(100.f);
    EXPECT_TRUE(regionAt(Int3(-1, 0, -1)).hasStaticData());
    EXPECT_EQ(frameMovingCameraTo(Float3(650.f, 50.f, 650.f), 100.f), "");
    EXPECT_TRUE(regionAt(Int3(-1, 0, -1)).hasStaticData());
    EXPECT_EQ(frame(100.f), "Removed 1 regions\n");
    EXPECT_FALSE(regionAt(Int3(-1, 0, -1)).hasStaticData());
}

TEST_F(StreamingTest, DetailedDataOnlyNearAndOnlyWithFastShadows) {
    table->addElement(cubeInRegion(Int3(0, 0, 0)));
    table->addElement(cubeInRegion(Int3(-1, 0, -1)));
    deviceManager->getConfig().doubles["max_view_distance_detailed_in_region_units"] = 1.2;

    EXPECT_EQ(frame(100.f).substr(0, 5), "++++\n") << "no detail without fast shadows";
    setting("fast_shadows", true);
    const std::string printed = frame(100.f);
    EXPECT_EQ(printed.substr(0, 4), "%%%\n") << "the camera's region and its two side neighbours turn near";
    EXPECT_TRUE(regionAt(Int3(0, 0, 0)).getIsVboNear());
    EXPECT_FALSE(regionAt(Int3(-1, 0, -1)).getIsVboNear());
    EXPECT_EQ(frame(100.f), "");
}

// Distance 50 gathers the cells within one region: only the camera's own
// region is interior, the others of the table are border regions.
TEST_F(StreamingTest, BorderRegionsLoadOnePerFrameWhenProgressive) {
    for (const Int3& a : {Int3(-1, 0, -1), Int3(-1, 0, 0), Int3(0, 0, -1), Int3(0, 0, 0)}) {
        table->addElement(cubeInRegion(a));
    }
    EXPECT_EQ(frame(50.f), "+\nLoaded 1 regions (1 VBO, 24 vertices)\n");
    EXPECT_EQ(frame(50.f), "") << "border regions wait without progressive loading";

    setting("optimization_world_load_progressive", true);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frame(50.f), "+\n") << "frame " << i;
    }
    EXPECT_EQ(frame(50.f), "");
    EXPECT_EQ(regionsWithData(), 4);

    // With a detail distance beyond the view, border regions keep their far data.
    setting("fast_shadows", true);
    deviceManager->getConfig().doubles["max_view_distance_detailed_in_region_units"] = 10.0;
    EXPECT_EQ(frame(50.f).substr(0, 4), "++%\n")
        << "only the interior region turns near; the two border regions beside its cubes are built again at once "
           "(near detail bevels those cubes, so the faces behind them are needed)";
    EXPECT_EQ(frame(50.f), "");
    EXPECT_EQ(regionsWithData(), 4);
}

TEST_F(StreamingTest, RegionBoxesAreDrawnAlsoForRegionsNotGathered) {
    table->addElement(cubeInRegion(Int3(0, -1, 0)));
    EXPECT_EQ(frame(100.f), "++++\n");
    table->draw(100.f, true);
    EXPECT_FALSE(regionAt(Int3(0, -1, 0)).hasStaticData());
    EXPECT_FALSE(GLManager::getScene3D()->isLighting());
}

// Two walls of two regions side by side seen from the front: red on the
// right (region 0), green on the left (region -1).
TEST_F(StreamingTest, FrameOfRegionsShowsTheirFaceColours) {
    table->addElement(CubeZone(Float3(50.f, 50.f, 5.f), Float3(100.f, 100.f, 10.f), RED));
    table->addElement(CubeZone(Float3(-50.f, 50.f, 5.f), Float3(100.f, 100.f, 10.f), GREEN));
    Scene3D* scene = GLManager::getScene3D();
    scene->camera.setPosition(Float3(0.f, 50.f, 250.f));
    scene->camera.setRotation(Float3(0.f, 0.f, 0.f));
    GLManager::clearBackground(colorBlack);
    scene->setFogDisable();
    scene->updateCamera();
    glDisable(GL_CULL_FACE);
    glColor4ub(255, 255, 255, 255);
    StdoutCapture stdoutCapture;
    table->draw(400.f, false);
    stdoutCapture.take();
    expectPixelNear(WINDOW_WIDTH / 2 + 40, WINDOW_HEIGHT / 2, {255, 0, 0}, 12);
    expectPixelNear(WINDOW_WIDTH / 2 - 40, WINDOW_HEIGHT / 2, {0, 255, 0}, 12);
    expectPixelNear(WINDOW_WIDTH / 2, 20, {0, 0, 0}, 12);
    saveScreenshot("streaming_two_walls");
}

namespace {

// The demo's regions: cubes of 8, regions of 16 cubes.
const float DEMO_REGION_EDGE = 128.f;
// A strip of regions across the whole world (x from FLIGHT_FIRST_COLUMN, 80
// regions, z from -2 to 1), each with a slab of one cube on its floor.
const int FLIGHT_FIRST_COLUMN = -40;
const int FLIGHT_REGIONS_ACROSS = 80;

std::string flightWorld() {
    const Int3 origin(FLIGHT_FIRST_COLUMN, -1, -2);
    const Int3 size(FLIGHT_REGIONS_ACROSS, 2, 4);
    worldfile::Bytes file;
    file.header(1).vec(origin).vec(size);
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                const Int3 a = origin + Int3(x, y, z);
                if (a.y() != 0) {
                    file.emptyCell();
                    continue;
                }
                const Float3 centre(DEMO_REGION_EDGE * (a.x() + 0.5f), 4.f, DEMO_REGION_EDGE * (a.z() + 0.5f));
                file.i32(1).i32(0).zone(centre, Float3(DEMO_REGION_EDGE, 8.f, DEMO_REGION_EDGE), 0).i32(0).i32(0);
            }
        }
    }
    return file.str();
}

int chebyshevDistance(const Int3& a, const Int3& b) {
    const Int3 d = a - b;
    return std::max(std::abs(d.x()), std::max(std::abs(d.y()), std::abs(d.z())));
}

int removedRegions(const std::string& output) {
    static const std::regex removedLine("Removed ([0-9]+) regions\n");
    int removed = 0;
    for (std::sregex_iterator it(output.begin(), output.end(), removedLine), end; it != end; ++it) {
        removed += std::stoi((*it)[1]);
    }
    return removed;
}

} // namespace

// The whole game with the demo's settings (the table sees 1100 units: the
// view of 700 and the world's margin; regions of 128) over a strip of
// regions many views long; the script flies the player 40 units
// along x in each frame, so the camera moves between the table's manage and
// draw steps, as it does in play.
class StreamingFlightTest : public GameTest {
protected:
    void startFlight() {
        gamefixture::Script script;
        script.top = "flightX = -4900";
        script.init = "setPlayerMovementFly()\nsetPlayerPositionReal(flightX, 40, 64)";
        script.manage = "flightX = flightX + 60\nsetPlayerPositionReal(flightX, 40, 64)";
        startGame(script);
        testfiles::writeFile("world.dat", flightWorld());
        game->world->getIndexedWorld().clearAndLoadWorldFromFile("world.dat");
    }

    const WorldIndexator& table() const { return game->world->getIndexedWorld(); }

    Int3 cameraRegion() const {
        const Float3 camera = GLManager::getScene3D()->camera.getPosition();
        return Int3(int(std::floor(camera.x() / DEMO_REGION_EDGE)), int(std::floor(camera.y() / DEMO_REGION_EDGE)),
                    int(std::floor(camera.z() / DEMO_REGION_EDGE)));
    }

    // The absolute indices of the regions that hold built data.
    std::vector<Int3> builtRegions() const {
        std::vector<Int3> built;
        const Int3& size = table().getTableRegionSize();
        for (int x = 0; x < size.x(); x++) {
            for (int y = 0; y < size.y(); y++) {
                for (int z = 0; z < size.z(); z++) {
                    if (table().getWorldRegionFromTableRegionIndex(Int3(x, y, z))->hasStaticData()) {
                        built.push_back(Int3(x, y, z) + table().getTableRegionOrigin());
                    }
                }
            }
        }
        return built;
    }
};

// Every frame, each built region lies within the view distance and the ring
// of the camera as this frame's manage or draw step saw it; and every region
// the flight left behind has given its data back.
TEST_F(StreamingFlightTest, RegionsLeftBehindAreReleasedAndBuiltOnesStayWithinTheView) {
    startFlight();
    const float tableDistance = game->world->getDistanceVision() + World::DISTANCE_VISION_MARGIN;
    const int reach = int(tableDistance / DEMO_REGION_EDGE) + 1;
    ASSERT_EQ(table().getSizeOneRegion(), DEMO_REGION_EDGE);
    ASSERT_EQ(reach, 9);
    runFrames(1);
    Int3 previous = cameraRegion();
    int removed = 0;
    for (int frame = 0; frame < 160; frame++) {
        removed += removedRegions(runFrames(1));
        const Int3 current = cameraRegion();
        for (const Int3& region : builtRegions()) {
            ASSERT_TRUE(chebyshevDistance(region, current) <= reach || chebyshevDistance(region, previous) <= reach)
                << "frame " << frame << ": region " << region.x() << " " << region.y() << " " << region.z()
                << " camera region x " << current.x();
        }
        previous = current;
    }
    const int lastColumnLeft = cameraRegion().x() - reach - 2;
    ASSERT_GT(lastColumnLeft - FLIGHT_FIRST_COLUMN, 60) << "the flight went many views far";
    // Every slab of the columns left behind was built and released.
    EXPECT_GE(removed, 4 * (lastColumnLeft - FLIGHT_FIRST_COLUMN + 1));
}
