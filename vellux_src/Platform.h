#ifndef VELLUX_PLATFORM_H
#define VELLUX_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The few calls that differ between Linux and Windows. The Linux branch is
// the one built here; the Windows branch keeps the same contract.
namespace Platform {

// Microseconds of a clock that never runs backwards; only differences matter.
int64_t monotonicMicroseconds();

void sleepMicroseconds(int64_t microseconds);

// A modal warning box on Windows; nothing on Linux.
void showWarningBox(const std::string& text, const std::string& title);

// Replaces the running process by the program at path (searched on PATH);
// returns only when that fails.
void replaceProcess(const std::string& path);

#ifdef _WIN32
// Winsock start-up (version 2.0), returning WSAStartup's result, and shutdown.
int startSocketLibrary();
void stopSocketLibrary();
#endif

// The process arguments, the program name first. On Windows they come from
// the process's wide command line and argc and argv are not used.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// A GL entry point by name; drivers may answer non-NULL for unknown names.
void* glProcAddress(const char* name);

// Pushes what was written to an open file down to the disk; false on failure.
bool flushFileToDisk(FILE* file);

// Puts the file at source in the place of target, replacing target when it
// exists, in one step; false (and target untouched) on failure.
bool replaceFile(const std::string& source, const std::string& target);

// Pushes the folder entry of the file at path (its name, after a rename) down
// to the disk; false on failure.
bool flushFolderToDisk(const std::string& path);

#ifdef _WIN32
// Switches the primary display to width x height in 32 bits and places the
// active window over it; the windowed form restores the display's own mode.
void setFullscreenDisplayMode(int width, int height);
void setWindowedDisplayMode(int width, int height);
#endif

} // namespace Platform

#endif
