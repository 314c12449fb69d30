#ifndef KORVEL_BENCH_HILLSBENCHWORLD_H
#define KORVEL_BENCH_HILLSBENCHWORLD_H

#include <string>

class IndexedWorld;

// Hills of one-cube columns, 12 to 48 cubes high: a grass cube (sand where the
// ground is low) over a dirt column, cube edge 1, regions of 32 cubes, over
// 14 x 14 regions around the origin. About 25 MB as a world file.
const int HILLS_CUBES_PER_REGION = 32;
const int HILLS_REGIONS_ACROSS = 14;

// The shared bench world (BenchWorld.h) set up for the hills: cube edge 1,
// regions of 32 cubes, fast shadows on, fills on the calling thread (the
// demo's settings). NULL when the process already runs with another cube
// edge or region edge, or has no display.
IndexedWorld* hillsReadyWorld();

// Gives the shared world back its content from before the hills (the plain
// cube types that the other benchmarks use).
void leaveHillsWorld();

// The path of the hills world file, written once per process through the
// world's own save.
const std::string& hillsWorldFile();

// A world file with no cube type and nothing in it.
const std::string& emptyWorldFile();

// Resident memory of this process in MB (VmRSS of /proc/self/status).
double residentMegabytes();

#endif
