/*
 * Checks the Thread wrapper. A Thread object runs its function with its argument on a new thread,
 * and deleting the object waits for that function to return. createThread starts threads that no
 * object keeps, and uSleep counts microseconds. Release stores in the thread functions pair with
 * acquire loads in the tests, so the test thread sees what they wrote.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Thread.h"
#include "Utils.h"

namespace {

void* returnAtOnce(void* argument) {
    static_cast<std::atomic<int>*>(argument)->fetch_add(1, std::memory_order_release);
    return nullptr;
}

// Sleeps 100 µs between checks until the flag is set.
void* waitForRelease(void* argument) {
    auto* const release = static_cast<std::atomic<bool>*>(argument);
    while (!release->load(std::memory_order_acquire)) {
        Thread::uSleep(100);
    }
    return nullptr;
}

// Takes a plain function pointer, which captureless lambdas convert to.
int64_t microsecondsOf(void (*work)()) {
    const int64_t start = Utils::getMicrosecondTime();
    work();
    return Utils::getMicrosecondTime() - start;
}

} // namespace

TEST(ThreadTest, ObjectJoinsItsThreadWhenDeleted) {
    std::atomic<int> runs(0);
    Thread* const thread = new Thread(returnAtOnce, &runs);
    delete thread;
    // The count is already 1 right after delete, so delete waited for the function.
    EXPECT_EQ(runs.load(std::memory_order_acquire), 1);
}

TEST(ThreadTest, DeleteBlocksUntilTheFunctionReturns) {
    std::atomic<bool> release(false);
    Thread* const thread = new Thread(waitForRelease, &release);
    // Sets the flag after 100 ms; as a local, this object is itself deleted, and so joined, at the
    // end of the test.
    Thread releaser(
        [](void* flag) -> void* {
            Utils::sleepMs(100);
            static_cast<std::atomic<bool>*>(flag)->store(true, std::memory_order_release);
            return nullptr;
        },
        &release);
    const int64_t start = Utils::getMicrosecondTime();
    delete thread;
    // 50 ms rather than 100 leaves room for the part of the releaser's sleep that ran before start
    // was read.
    EXPECT_GE(Utils::getMicrosecondTime() - start, 50000);
    EXPECT_TRUE(release.load(std::memory_order_acquire));
}

TEST(ThreadTest, DetachedThreadsRunToTheirEnd) {
    std::atomic<int> runs(0);
    for (int i = 0; i < 200; i++) {
        // No object is kept, so all 200 threads run on their own until they return.
        Thread::createThread(returnAtOnce, &runs);
    }
    const int64_t deadline = Utils::getMicrosecondTime() + 30000000;
    while (runs.load(std::memory_order_acquire) < 200 && Utils::getMicrosecondTime() < deadline) {
        Thread::uSleep(1000);
    }
    EXPECT_EQ(runs.load(std::memory_order_acquire), 200);
}

// A thousand sleeps of 100 microseconds would take 100 seconds if they were
// milliseconds; the bound is a hang guard far from either figure.
TEST(ThreadTest, USleepCountsMicroseconds) {
    const int64_t shortSleeps = microsecondsOf([] {
        for (int i = 0; i < 1000; i++) {
            Thread::uSleep(100);
        }
    });
    // At least 1000 × 100 = 100000 µs must pass.
    EXPECT_GE(shortSleeps, 1000 * 100);
    EXPECT_LT(shortSleeps, 30000000);
    // A single sleep of 20 ms must also last at least its full length.
    const int64_t longerSleep = microsecondsOf([] { Thread::uSleep(20000); });
    EXPECT_GE(longerSleep, 20000);
}
