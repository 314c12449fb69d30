/*
 * Tests the world file: the exact bytes of an empty world, save–load–save round trips, a region
 * table around negative indices, fatal reports for malformed files, and saves that fail. Expected
 * files are built field by field with `Bytes`. `buildWorld` fills a world through the same edits
 * used elsewhere. Loads expected to end the program run under `EXPECT_EXIT`, which keeps the
 * failure out of the test process. Each failing save must answer false, keep the previous file and
 * leave no `.tmp` file next to the target.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "CubeType.h"
#include "CustomObject.h"
#include "IndexedWorldFixture.h"
#include "OutputCapture.h"
#include "TestFiles.h"

using testfiles::fatalReportPattern;
using testfiles::readFile;
using testfiles::writeFile;
using worldfile::Bytes;

class WorldFileTest : public IndexedWorldFixture {
protected:
    // Saves the world under the name and answers the file's bytes.
    std::string saved(const std::string& name) {
        // The save must succeed; callers then compare the raw bytes.
        EXPECT_TRUE(world->saveWorldToFile(name));
        return readFile(name);
    }

    // A world made by the edits: cube types, zones on both sides of the
    // origin, objects, static shadows.
    void buildWorld() {
        const bool flags[3] = {false, true, false};
        // Both cube types get the same flags. The second has empty texture names, and its last
        // argument false is read back later as not collidable.
        world->addCubeType("grass.png", "dirt.png", "side.png", "side.png", "", "longer_name.png", flags, true);
        world->addCubeType("", "", "", "", "", "", flags, false);
        addType();
        // Corners are lower and exclusive upper, so the zones cross the origin on x, y and z.
        world->addCubeZone(Int3(-6, -2, -3), Int3(3, 2, 5), 0);
        world->addCubeZone(Int3(-1, 2, -1), Int3(1, 3, 1), 1);
        // Removes a ball of radius 2 at the origin, cutting into both zones.
        world->removeCubesSphericalHole_(Float3(0.f, 0.f, 0.f), 2.f, false, -1);
        // Centre 5 and size 2 fill cells 4 and 5 on each axis with type 2.
        world->removeCubesParallelepipedHole_(Float3(5.f, 5.f, 5.f), Float3(2.f, 2.f, 2.f), false, 2);
        world->addCustomObject(Float3(-3.5f, 1.f, 2.f), 4, false, "seen");
        world->addCustomObject(Float3(6.f, -7.f, 0.5f), 1, true, "");
        world->calculateShadowsAll();
    }
};

TEST_F(WorldFileTest, TheSmallestEmptyWorldIs165Bytes) {
    Bytes expected;
    // 5 bytes of magic, 4 of version, 4 of type count, 12 each for table origin and size, then 8
    // cells of 16 bytes: 5 + 4 + 4 + 12 + 12 + 128 = 165.
    expected.text("WORLD").i32(1).i32(0).vec(Int3(-1, -1, -1)).vec(Int3(2, 2, 2));
    for (int cell = 0; cell < 8; cell++) {
        expected.i32(0).i32(0).i32(0).i32(0);
    }
    ASSERT_EQ(expected.str().size(), 165u);
    EXPECT_EQ(saved("out.dat"), expected.str());
}

TEST_F(WorldFileTest, SavingAfterLoadingAGeneratedWorldGivesTheSameBytes) {
    buildWorld();
    const std::string first = saved("first.dat");
    world->clearAndLoadWorldFromFile("first.dat");
    EXPECT_EQ(world->getNbCubeType(), 3);
    EXPECT_FALSE(world->getCubeType(1)->getIsCollidable());
    EXPECT_EQ(world->getCubeType(0)->nameTexture[5], "longer_name.png");
    const std::string second = saved("second.dat");
    EXPECT_EQ(first.size(), second.size());
    // `EXPECT_TRUE` avoids printing two long binary strings on failure.
    EXPECT_TRUE(first == second) << "the second save differs from the first";
}

TEST_F(WorldFileTest, ATableAroundNegativeIndicesLoadsWithEveryCellInItsPlace) {
    const Int3 origin(-3, -1, -1);
    const Int3 size(5, 2, 2);
    Bytes file;
    // 5 x 2 x 2 = 20 cells, written in the order the loops visit them: x outermost, z innermost.
    file.header(1).vec(origin).vec(size);
    // Each cell holds one cube at its own region's minimum corner.
    for (int x = 0; x < size.x(); x++) {
        for (int y = 0; y < size.y(); y++) {
            for (int z = 0; z < size.z(); z++) {
                const Int3 absolute = origin + Int3(x, y, z);
                // Region edge 4: the region's lower corner is its absolute index times 4, and the
                // zone is the unit cube there.
                const Float3 corner(absolute.x() * 4.f, absolute.y() * 4.f, absolute.z() * 4.f);
                file.i32(1).i32(0).zone(corner + Float3(0.5f, 0.5f, 0.5f), Float3(1.f, 1.f, 1.f), 0).i32(0).i32(0);
            }
        }
    }
    writeFile("wide.dat", file.str());
    world->clearAndLoadWorldFromFile("wide.dat");
    EXPECT_EQ(world->getTableRegionOrigin(), origin);
    EXPECT_EQ(world->getTableRegionSize(), size);
    forEachRegion([&](const Int3& index, const WorldRegion& region) {
        ASSERT_EQ(region.getCubeZones().size(), 1u);
        const Float3 lower = region.getCenter() - Float3(2.f, 2.f, 2.f);
        EXPECT_EQ(region.getCubeZones()[0].getCenter(), lower + Float3(0.5f, 0.5f, 0.5f)) << index;
        // The file gives no shadows, so no region gains static data.
        EXPECT_FALSE(region.hasStaticData());
    });
    // Writing the loaded world again must give back every byte, including the cell order.
    EXPECT_EQ(saved("again.dat"), file.str());
}

TEST_F(WorldFileTest, LoadingReplacesTheCubeTypesAndTheRegions) {
    addType();
    addType();
    world->addCubeZone(Int3(10, 10, 10), Int3(11, 11, 11), 1);
    world->addCustomObject(Float3(-9.f, 0.f, 0.f), 0, false, "");
    // After the load, no earlier type, zone or object remains, and the table is back to 2 x 2 x 2.
    world->clearAndLoadWorldFromFile("world.dat");
    EXPECT_EQ(world->getNbCubeType(), 0);
    EXPECT_EQ(world->getTableRegionSize(), Int3(2, 2, 2));
    EXPECT_EQ(zoneCount(), 0);
    EXPECT_TRUE(world->isRegionEmpty(Float3(-9.f, 0.f, 0.f)));
}

TEST_F(WorldFileTest, TheLoadAndSaveLogLines) {
    StdoutCapture stdoutCapture;
    world->saveWorldToFile("out.dat");
    world->clearAndLoadWorldFromFile("out.dat");
    const std::string output = stdoutCapture.take();
    // The two save lines must be adjacent and in this order.
    EXPECT_NE(output.find("==== Saving world to file 'out.dat'\n==== World saved to file\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("==== Loading world from file 'out.dat'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("==== Loading world done\n"), std::string::npos) << output;
}

// --- Bad files ---

struct BadFile {
    const char* name;
    std::string bytes;
    std::string report;  // a pattern of the fatal report
};

std::string withVersion(int version) {
    // Magic, the given version, then a zero type count.
    return Bytes().text("WORLD").i32(version).i32(0).str();
}

std::vector<BadFile> badFiles() {
    // Files that fail for lack or excess of data share this report.
    const std::string corrupt = "__FILE__ src/IndexedWorld\n.*Message: Corrupt world file";
    const std::string magic =
        fatalReportPattern("src/IndexedWorld", "std::string(buf) == std::string(\"WORLD\")", nullptr);
    const std::string version = fatalReportPattern("src/IndexedWorld", "versionFile == 1", nullptr);
    std::string oneLetterOff = worldfile::emptyWorld();
    // Changes one byte of the magic.
    oneLetterOff[3] = 'l';
    // The cell's second count is 4; the 200 zero bytes appended below keep the read from running
    // out before the additional data check fires.
    std::string extraBytes = Bytes().header(0).vec(Int3(-1, -1, -1)).vec(Int3(2, 2, 2)).i32(0).i32(4).str();
    // Cell (-1, -1, -1) spans -4 to 0 on each axis here, and holds a zone from 0 to 1.
    Bytes zoneOutside = Bytes().header(1).vec(Int3(-1, -1, -1)).vec(Int3(2, 2, 2)).i32(1).i32(0);
    zoneOutside.zone(Float3(0.5f, 0.5f, 0.5f), Float3(1.f, 1.f, 1.f), 0).i32(0).i32(0);
    // Copied before the other seven cells are added, so this variant stops after its first cell.
    const std::string zoneOutsideThenCut = zoneOutside.str();
    for (int cell = 1; cell < 8; cell++) {
        zoneOutside.emptyCell();
    }
    // A regular expression: brackets and dots are escaped.
    const std::string otherEdges = "Message: The world file was made with another cube edge or region edge: with "
                                   "size_one_cube 1 and size_one_region 4 in force, the cubes of its region "
                                   "\\(-1, -1, -1\\) do not fit in that region\\. Play it with the "
                                   "size_one_cube and size_one_region it was made with\\.\n";
    extraBytes += std::string(200, '\0');
    // Expected results: each variant must end with the report its pattern matches.
    return {
        {"magic", oneLetterOff, magic},
        {"short magic", "WOR", magic},
        {"version 2", withVersion(2), version},
        {"no version", "WORLD", version},
        {"extra bytes", extraBytes, fatalReportPattern("src/WorldRegion", "sizeAdditionnalData == 0", nullptr)},
        {"huge type count", Bytes().text("WORLD").i32(1).i32(0x7fffffff).str(), corrupt},
        {"negative type count", Bytes().text("WORLD").i32(1).i32(-1).str(), corrupt},
        {"name past the end",
         Bytes().text("WORLD").i32(1).i32(1).i32(1000).text(std::string(40, 'a')).str(), corrupt},
        {"huge table",
         Bytes().header(0).vec(Int3(-1, -1, -1)).vec(Int3(100000, 100000, 100000)).emptyCell().str(),
         corrupt},
        {"table without region 0", worldfile::emptyWorld(0, Int3(-3, -1, -1), Int3(2, 2, 2)), corrupt},
        {"huge zone count",
         Bytes().header(0).vec(Int3(-1, -1, -1)).vec(Int3(2, 2, 2)).i32(50000000).i32(0).str() +
             std::string(8 * 16, '\0'),
         corrupt},
        {"huge shadow count",
         Bytes().header(1).vec(Int3(-1, -1, -1)).vec(Int3(2, 2, 2)).i32(1).i32(0).vec(Float3(0.5f, 0.5f, 0.5f))
                 .vec(Float3(1.f, 1.f, 1.f)).i32(0).i32(0).i32(100000000).str() + std::string(300, '\0'),
         corrupt},
        {"cut inside a cell", worldfile::emptyWorld().substr(0, 160), corrupt},
        {"zone outside its region", zoneOutside.str(), otherEdges},
        // The layout is checked first: a file cut short says so, wherever its zones lie.
        {"zone outside its region, then cut", zoneOutsideThenCut, corrupt},
    };
}

TEST_F(WorldFileTest, BadFilesEndTheProgramWithTheirCheck) {
    // Each file runs in its own death test, so one failure does not end the loop.
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        writeFile("bad.dat", bad.bytes);
        EXPECT_EXIT(world->clearAndLoadWorldFromFile("bad.dat"), testing::ExitedWithCode(1),
                    testing::ContainsRegex(bad.report));
    }
}

TEST_F(WorldFileTest, AMissingFileEndsTheProgram) {
    // A missing file fails the open check, not the corrupt file check.
    EXPECT_EXIT(world->clearAndLoadWorldFromFile("missing.dat"), testing::ExitedWithCode(1),
                testing::ContainsRegex(fatalReportPattern("src/IndexedWorld", "fd != NULL", nullptr)));
}

TEST_F(WorldFileTest, TheLayoutCheckLeavesTheFileWhereItWas) {
    buildWorld();
    world->saveWorldToFile("built.dat");
    const FileHandle file = IndexedWorld::openWorldFile_("built.dat");
    // Offset 9 is just past the 5-byte magic and the 4-byte version.
    ASSERT_EQ(ftell(file.get()), 9);
    IndexedWorld::checkWorldFileLayout(file.get());
    EXPECT_EQ(ftell(file.get()), 9);
}

// --- Saves that fail ---

TEST_F(WorldFileTest, ASaveThatCannotBeWrittenKeepsTheOldFile) {
    std::filesystem::create_directory("folder");
    addType();
    // One target lies under a folder that does not exist, the other names an existing folder. Both
    // must fail without changing either path and without a success line.
    for (const std::string& target : {std::string("missing/world.dat"), std::string("folder")}) {
        SCOPED_TRACE(target);
        StderrCapture stderrCapture;
        StdoutCapture stdoutCapture;
        EXPECT_FALSE(world->saveWorldToFile(target));
        const std::string output = stdoutCapture.take();
        EXPECT_NE(stderrCapture.take().find("could not be saved"), std::string::npos);
        EXPECT_EQ(output.find("World saved"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_directory("folder"));
    EXPECT_FALSE(std::filesystem::exists("missing"));
    EXPECT_FALSE(std::filesystem::exists("folder.tmp"));
}

TEST_F(WorldFileTest, ASaveOnAFullDiskKeepsTheOldFile) {
    const std::string old = worldfile::emptyWorld();
    writeFile("world.dat", old);
    for (int i = 0; i < 20; i++) {
        addType();
    }
    // Twenty types and an 80-cube-wide zone make the file far larger than 300 bytes.
    world->addCubeZone(Int3(-40, -40, -40), Int3(40, 40, 40), 3);
    // Writes beyond 300 bytes fail as on a full disk.
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding `RLIMIT_FSIZE` raises `SIGXFSZ`, which ends the process by default; when ignored,
    // the write fails instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = world->saveWorldToFile("world.dat");
    // The limit and handler are restored before any check, so a failure here cannot leak them into
    // later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile("world.dat"), old);
    EXPECT_FALSE(std::filesystem::exists("world.dat.tmp"));
}

// A file that cannot be pushed to the disk is not put in place: a pipe in
// the temporary's place refuses fsync.
TEST_F(WorldFileTest, ASaveThatCannotReachTheDiskKeepsTheOldFile) {
    const std::string old = worldfile::emptyWorld();
    writeFile("world.dat", old);
    addType();
    // The pipe takes the temporary file's name before the save.
    ASSERT_EQ(mkfifo("world.dat.tmp", 0600), 0);
    StderrCapture stderrCapture;
    StdoutCapture stdoutCapture;
    EXPECT_FALSE(world->saveWorldToFile("world.dat"));
    stdoutCapture.take();
    EXPECT_NE(stderrCapture.take().find("could not be saved"), std::string::npos);
    EXPECT_EQ(readFile("world.dat"), old);
    // The save must also remove the pipe.
    EXPECT_FALSE(std::filesystem::exists("world.dat.tmp"));
}

// A folder whose files cannot be written again: by their mode for a user,
// and for root, whom modes do not stop, as a read-only file system mounted
// in this thread's own mount namespace.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path) : path(path), mounted(false) {
        std::filesystem::create_directory(path);
        if (geteuid() == 0) {
            // Root also makes `/` recursively private, so the tmpfs mount stays out of the host
            // namespace. Without root, only file modes lock the folder.
            EXPECT_EQ(unshare(CLONE_NEWNS), 0) << "a private mount namespace needs CAP_SYS_ADMIN";
            EXPECT_EQ(mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL), 0);
            mounted = mount("korvel-test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
            EXPECT_TRUE(mounted) << "a file system of its own for " << path;
        }
    }
    ~ReadOnlyFolder() {
        // A detached unmount works even if something still holds the folder.
        if (mounted) {
            umount2(path.c_str(), MNT_DETACH);
        }
    }

    void holdOnly(const std::string& name, const std::string& bytes) {
        // Written before the remount, since a read-only file system would refuse the write.
        writeFile(path + "/" + name, bytes);
        std::filesystem::permissions(path + "/" + name, std::filesystem::perms::owner_read);
        if (mounted) {
            ASSERT_EQ(mount("korvel-test", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
        }
    }

private:
    const std::string path;
    bool mounted;
};

TEST_F(WorldFileTest, AReadOnlyTargetIsNotReplaced) {
    const std::string old = worldfile::emptyWorld();
    ReadOnlyFolder folder("locked");
    folder.holdOnly("world.dat", old);
    addType();
    // The save fails whether modes or the read-only mount stop it.
    EXPECT_FALSE(world->saveWorldToFile("locked/world.dat"));
    EXPECT_EQ(readFile("locked/world.dat"), old);
    EXPECT_FALSE(std::filesystem::exists("locked/world.dat.tmp"));
}

TEST_F(WorldFileTest, AddingAWorldPutsItsCellsAtTheirOwnIndices) {
    addType();
    world->addCubeZone(Int3(-10, 0, 0), Int3(-9, 1, 1), 0);
    Bytes file;
    file.header(3).vec(Int3(-1, -1, -1)).vec(Int3(2, 2, 2));
    for (int cell = 0; cell < 8; cell++) {
        if (cell == 7) {
            // In this loop order, cell 7 is offset (1,1,1) from origin (-1,-1,-1), that is, region
            // (0,0,0). Its zone at centre 1.5 is cube (1,1,1).
            file.i32(1).i32(0).zone(Float3(1.5f, 1.5f, 1.5f), Float3(1.f, 1.f, 1.f), 0).i32(0).i32(0);
        } else {
            file.emptyCell();
        }
    }
    writeFile("more.dat", file.str());
    world->addWorldFromFile("more.dat");
    // The world keeps one cube type after adding the file.
    EXPECT_EQ(world->getNbCubeType(), 1);
    const Voxels cubes = voxels();
    // The cube already in the world stays, and the file's cube lands at its own cell.
    EXPECT_EQ(cubes, (Voxels{{Cell{-10, 0, 0}, 0}, {Cell{1, 1, 1}, 0}}));
}
