#ifndef KORVEL_BENCH_BENCHWORLD_H
#define KORVEL_BENCH_BENCHWORLD_H

#include <iostream>
#include <string>

class IndexedWorld;

// Standard output is muted while the object lives: world edits print their progress.
class MutedOutput {
public:
    MutedOutput() : previous(std::cout.rdbuf(nullptr)) {}
    ~MutedOutput() { std::cout.rdbuf(previous); }
    MutedOutput(const MutedOutput&) = delete;
    MutedOutput& operator=(const MutedOutput&) = delete;

private:
    std::streambuf* previous;
};

// Writes a world file with no cube type and a 2 x 2 x 2 table of empty cells
// around the origin.
void writeEmptyWorld(const std::string& path);

// Regions of the given number of cubes, a cube edge of 1 unless one is set,
// and no fast shadows.
void useBenchWorldSettings(int cubesPerRegion);

// The one indexed world of the run (a process runs one region worker, so one
// world at a time): an empty world with six plain cube types, made at the
// first call; it and its font last for the whole run.
IndexedWorld* benchIndexedWorld();

// The number of zones in every region of the table.
int zoneCount(const IndexedWorld& world);

#endif
