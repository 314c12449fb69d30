#ifndef VELLUX_PLATFORM_H
#define VELLUX_PLATFORM_H

#include <cstdint>
#include <string>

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

} // namespace Platform

#endif
