/*
 * Checks how fillZonesIntoBatchTables splits zone filling between the calling thread and a region
 * worker thread. recordingFill marks each zone's vertex with whether it ran off the test's main
 * thread and with the near flag it got, so each test can read back where and how every zone was
 * filled. With the worker running, parallel filling on and at least two zones, the lower half of
 * the zones land in first on the caller and the rest in second on the worker. SetUp starts the
 * worker and TearDown stops it only if a test left it running. Starting a second worker while one
 * runs is fatal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "CubeZone.h"
#include "CubesTable.h"
#include "TestFiles.h"
#include "WorldRegion.h"

namespace {

// Size of every zone, and also the first argument of the grid built in fill.
const float EDGE = 10.f;

// Zones centred at x = 5, 15, 25, … each EDGE wide, so neighbours touch without overlapping; zone
// i has type id i, so each zone gets its own batch entry.
std::vector<CubeZone> zonesInARow(int count) {
    std::vector<CubeZone> zones;
    for (int i = 0; i < count; i++) {
        zones.emplace_back(Float3(5.f + 10.f * i, 5.f, 5.f), Float3(EDGE, EDGE, EDGE), i);
    }
    return zones;
}

// A fill that writes which zone it filled, and on which thread, into the
// batch table it was given: the zone's type id becomes the texture id.
std::thread::id mainThread;

// Pushes one vertex per zone: x is 1 off the main thread and 0 on it, y is 1 when near, so
// allFilledOnWorker and the detail check can read both back.
void recordingFill(const CubeZone& zone, BatchTable& batches, const CubesTable&, bool near) {
    EnhancedVBO::EnhancedVBOTable& table = batches[zone.getType()];
    const float onWorker = std::this_thread::get_id() == mainThread ? 0.f : 1.f;
    table.verticesQuadVect.push_back(Float3(onWorker, near ? 1.f : 0.f, 0.f));
    table.texCoordQuadVect.push_back(Float2(0.f, 0.f));
}

std::vector<int> zonesIn(const BatchTable& batches) {
    std::vector<int> ids;
    for (const auto& entry : batches) {
        ids.push_back(entry.first);
    }
    return ids;
}

// Looks only at each entry's first vertex; an empty table passes for either value of worker.
bool allFilledOnWorker(const BatchTable& batches, bool worker) {
    for (const auto& entry : batches) {
        if ((entry.second.verticesQuadVect[0].x() == 1.f) != worker) {
            return false;
        }
    }
    return true;
}

class RegionWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        // Taken per test so recordingFill compares against the thread that runs the test.
        mainThread = std::this_thread::get_id();
        startRegionWorkerThread();
    }
    void TearDown() override {
        if (isRegionWorkerThreadRunning()) {
            stopRegionWorkerThread();
        }
    }

    // Fills the zones as a region of 100 units would.
    void fill(const std::vector<CubeZone>& zones, bool parallel, bool near = false) {
        // A grid over the same zones, 100 units across and centred at 50.
        const CubesTable grid(EDGE, 100.f, Float3(50.f, 50.f, 50.f), zones, nullptr);
        fillZonesIntoBatchTables(zones, grid, near, parallel, first, second, recordingFill);
    }

    BatchTable first;
    BatchTable second;
};

TEST_F(RegionWorkerTest, UpperHalfOfTheZonesGoesToTheWorker) {
    struct Case {
        int zones;
        std::vector<int> onCaller;
        std::vector<int> onWorker;
    };
    const Case cases[] = {
        {2, {0}, {1}},
        {5, {0, 1}, {2, 3, 4}},
        {6, {0, 1, 2}, {3, 4, 5}},
    };
    // The fixture's tables persist across cases, so each case clears them first.
    for (const Case& c : cases) {
        first.clear();
        second.clear();
        // With 5 zones the split point is 5 / 2 = 2, so ids 0 and 1 stay on the caller and 2, 3
        // and 4 go to the worker.
        fill(zonesInARow(c.zones), true, true);
        EXPECT_EQ(zonesIn(first), c.onCaller) << c.zones << " zones";
        EXPECT_EQ(zonesIn(second), c.onWorker) << c.zones << " zones";
        EXPECT_TRUE(allFilledOnWorker(first, false));
        EXPECT_TRUE(allFilledOnWorker(second, true));
        // second is never empty here because every case has at least two zones.
        EXPECT_EQ(second.begin()->second.verticesQuadVect[0].y(), 1.f) << "the worker fills with the job's detail";
    }
}

TEST_F(RegionWorkerTest, CallerFillsEverythingWhenTheWorkerIsNotUsed) {
    struct Case {
        int zones;
        bool parallel;
        bool workerRunning;
    };
    const Case cases[] = {
        {1, true, true},    // one zone never wakes the worker
        {0, true, true},
        {5, false, true},   // the setting is off
        {5, true, false},   // no region table, so no worker to wait for
    };
    for (const Case& c : cases) {
        // Only the last case stops the worker, so the earlier ones run with it; TearDown then
        // skips the stop.
        if (!c.workerRunning) {
            stopRegionWorkerThread();
        }
        first.clear();
        second.clear();
        fill(zonesInARow(c.zones), c.parallel);
        EXPECT_EQ(zonesIn(first).size(), static_cast<size_t>(c.zones));
        EXPECT_TRUE(second.empty());
        EXPECT_TRUE(allFilledOnWorker(first, false));
    }
}

TEST_F(RegionWorkerTest, ManyJobsInARowEachSeeTheirOwnZones) {
    // Jobs of 2 to 8 zones back to back; a job that saw leftover zones of the one before would
    // miscount. Job 5, for instance, has 7 zones and the worker's first id is 7 / 2 = 3.
    for (int job = 0; job < 20; job++) {
        first.clear();
        second.clear();
        fill(zonesInARow(2 + job % 7), true);
        const size_t count = 2 + job % 7;
        EXPECT_EQ(zonesIn(first).size() + zonesIn(second).size(), count);
        EXPECT_EQ(zonesIn(second).front(), static_cast<int>(count / 2));
    }
}

TEST_F(RegionWorkerTest, IdleWorkerStopsAndStartsAgain) {
    // Gives the freshly started worker time to sit idle before it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopRegionWorkerThread();
    EXPECT_FALSE(isRegionWorkerThreadRunning());

    startRegionWorkerThread();
    EXPECT_TRUE(isRegionWorkerThreadRunning());
    fill(zonesInARow(2), true);
    EXPECT_EQ(zonesIn(second), std::vector<int>{1});
}

TEST(RegionWorkerDeathTest, SecondWorkerIsFatal) {
    // A second start while the first worker runs exits with code 1, reporting the failed condition
    // "thread == NULL" in src/WorldRegion.
    EXPECT_EXIT(
        {
            startRegionWorkerThread();
            startRegionWorkerThread();
        },
        testing::ExitedWithCode(1), testing::ContainsRegex(testfiles::fatalReportPattern("src/WorldRegion", "thread == NULL", nullptr)));
}

} // namespace
