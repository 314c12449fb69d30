#include "DisplayWait.h"

#include <unistd.h>

// Kept apart from the other test support: Xlib's names (Font, None, Bool)
// clash with the engine's.
#include <X11/Xlib.h>

namespace glharness {

void waitUntilTheDisplayAccepts() {
    for (int attempt = 0; attempt < 50; attempt++) {
        Display* const display = XOpenDisplay(nullptr);
        if (display != nullptr) {
            XCloseDisplay(display);
            return;
        }
        usleep(100000);
    }
}

} // namespace glharness
