#ifndef KORVEL_BENCH_BENCHWINDOW_H
#define KORVEL_BENCH_BENCHWINDOW_H

// Opens the engine's window once for the whole benchmark binary, in a scratch
// folder that holds a copy of the engine's images, and makes that folder the
// current one; false without a display. Every benchmark that needs GL, the
// settings or cube types calls it first.
bool openBenchWindow();

#endif
