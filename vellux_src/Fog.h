#ifndef VELLUX_FOG_H
#define VELLUX_FOG_H

#include "BasicVector.h"

// Linear fixed-function fog: coloured like the background, ending at the
// distance of vision so the world fades out at its far edge. The state is the
// GL context's; nothing is kept here.
class Fog {
public:
    static void init();
    static void setFogEnable(bool on);
    // Each channel divided by 256: 255 gives 0.99609375.
    static void setFogColor(const BasicVector<4u, unsigned char>& colour);
    static void setFogRange(float start, float end);
};

#endif
