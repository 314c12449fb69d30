#ifndef KORVEL_TEST_CLOCK_H
#define KORVEL_TEST_CLOCK_H

#include <cstdint>

#include "Utils.h"

namespace testclock {

// Stops the engine's clock for the object's life, so that a test moves time
// by hand and no result depends on how fast the machine runs.
class StoppedClock {
public:
    StoppedClock() { Utils::stopClock(); }
    ~StoppedClock() { Utils::restartClock(); }
    StoppedClock(const StoppedClock&) = delete;
    StoppedClock& operator=(const StoppedClock&) = delete;

    void advanceMs(int64_t milliseconds) const { Utils::advanceStoppedClock(milliseconds * 1000); }
    void advanceMicroseconds(int64_t microseconds) const { Utils::advanceStoppedClock(microseconds); }
};

} // namespace testclock

#endif
