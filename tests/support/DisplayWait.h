#ifndef KORVEL_TESTS_DISPLAYWAIT_H
#define KORVEL_TESTS_DISPLAYWAIT_H

namespace glharness {

// A display server busy with many test windows may turn a connection away
// for a moment, and the window library ends the process on the first
// refusal: this waits (up to five seconds) until the display accepts one.
void waitUntilTheDisplayAccepts();

} // namespace glharness

#endif
