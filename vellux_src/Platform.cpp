#include "Platform.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <process.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace Platform {

#ifdef _WIN32

int64_t monotonicMicroseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<int64_t>(counter.QuadPart / frequency.QuadPart) * 1000000 +
           static_cast<int64_t>(counter.QuadPart % frequency.QuadPart) * 1000000 / frequency.QuadPart;
}

void sleepMicroseconds(int64_t microseconds) {
    Sleep(static_cast<DWORD>(microseconds / 1000));
}

void showWarningBox(const std::string& text, const std::string& title) {
    std::wstring wideText(text.begin(), text.end());
    std::wstring wideTitle(title.begin(), title.end());
    MessageBoxW(NULL, wideText.c_str(), wideTitle.c_str(), MB_OK | MB_ICONWARNING);
}

void replaceProcess(const std::string& path) {
    const char* const argv[] = {path.c_str(), nullptr};
    _execvp(path.c_str(), argv);
}

int startSocketLibrary() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 0), &data);
}

void stopSocketLibrary() {
    WSACleanup();
}

#else

int64_t monotonicMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) {
        return;
    }
    timespec duration;
    duration.tv_sec = static_cast<time_t>(microseconds / 1000000);
    duration.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    while (nanosleep(&duration, &duration) != 0) {
    }
}

void showWarningBox(const std::string&, const std::string&) {
}

void replaceProcess(const std::string& path) {
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execvp(path.c_str(), argv);
}

#endif

} // namespace Platform
