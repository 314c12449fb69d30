#ifndef VELLUX_FOG_H
#define VELLUX_FOG_H

// Linear fixed-function fog: coloured like the background, ending at the
// distance of vision so the world fades out at its far edge.
class Fog {
public:
    static void init();
    static void setFogEnable(bool on);
    static void setFogRange(float start, float end);
};

#endif
