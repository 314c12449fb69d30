#ifndef VELLUX_WORLDLIMITS_H
#define VELLUX_WORLDLIMITS_H

#include <cstdint>

// The bounds a world keeps to. Whatever a script, the editor, a saved game
// or the settings ask for beyond them is refused with an error line, so that
// the region table, its cell count, every cube and region index and the work
// of one edit stay far inside int and inside a few hundred megabytes.
namespace worldlimits {

// Positions lie within this many region edges of the origin on every axis:
// the region table has at most 2 x 40 + 1 = 81 cells per axis (531441
// regions, under 200 MB even when all of them exist), and a 64 x 64-region
// world centred on the origin fits.
const int REGIONS_FROM_ORIGIN = 40;

// The setting size_one_region (cubes along a region edge): the cell grid of
// one region stays within 128^3 cells (8 MB), and cube indices within
// 40 x 128 = 5120 of the origin.
const int MAX_CUBES_PER_REGION = 128;

// The setting size_one_cube (world units).
const double MIN_SIZE_ONE_CUBE = 0.001;
const double MAX_SIZE_ONE_CUBE = 1000.0;

// The cubes one box or ball edit may visit (its sample points): a slab of
// 1024 x 4 x 1024 cubes, a ball of radius 80 cubes. The edit's cube list
// and grid then stay within about 300 MB.
const int64_t MAX_EDIT_CUBES = int64_t(1) << 22;

} // namespace worldlimits

#endif
