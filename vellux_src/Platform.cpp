/*
 * Holds the Windows and Linux bodies of the Platform calls, chosen at compile time by _WIN32: a
 * microsecond monotonic clock and sleep, process replacement, the argument list, GL entry lookup
 * and file replacement that reaches the disk, plus Winsock start and stop and display-mode
 * switching on Windows only. The three disk calls fit together in one order: flushFileToDisk on
 * the freshly written file, replaceFile onto the target, then flushFolderToDisk on the target's
 * path. The functions keep no state between calls.
 */
#include "Platform.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>
#else
#include <GL/glx.h>
#include <fcntl.h>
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
    // Whole seconds and the remainder are scaled apart, so counter times 1000000 is never formed
    // and cannot overflow for a large counter value.
    return static_cast<int64_t>(counter.QuadPart / frequency.QuadPart) * 1000000 +
           static_cast<int64_t>(counter.QuadPart % frequency.QuadPart) * 1000000 / frequency.QuadPart;
}

void sleepMicroseconds(int64_t microseconds) {
    // Sleep takes milliseconds, so anything below a millisecond is dropped: 1500 microseconds
    // sleeps 1 ms, and 999 sleeps 0.
    Sleep(static_cast<DWORD>(microseconds / 1000));
}

void showWarningBox(const std::string& text, const std::string& title) {
    // Each byte becomes one wide character, which keeps ASCII text as written.
    std::wstring wideText(text.begin(), text.end());
    std::wstring wideTitle(title.begin(), title.end());
    MessageBoxW(NULL, wideText.c_str(), wideTitle.c_str(), MB_OK | MB_ICONWARNING);
}

void replaceProcess(const std::string& path) {
    // The new program gets only its own path as its argument, in a null-terminated list.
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

std::vector<std::string> commandLineArguments(int, char**) {
    int count = 0;
    LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; i++) {
        // The first call only measures. With length -1 the count includes the terminating null, so
        // the string holds size - 1 characters, and a failed measure (0) gives an empty string.
        const int size = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, NULL, 0, NULL, NULL);
        std::string narrow(size > 0 ? size - 1 : 0, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, &narrow[0], size, NULL, NULL);
        arguments.push_back(narrow);
    }
    // The array from CommandLineToArgvW is a single block that LocalFree releases.
    LocalFree(wide);
    return arguments;
}

void* glProcAddress(const char* name) {
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

bool flushFileToDisk(FILE* file) {
    // fflush moves the C library's buffer to the system, and only then can _commit push the
    // system's copy to the disk. The && skips the commit when the flush fails.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool replaceFile(const std::string& source, const std::string& target) {
    // REPLACE_EXISTING lets an existing target be overwritten, and WRITE_THROUGH makes the call
    // return only once the move is on the disk.
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool flushFolderToDisk(const std::string&) {
    return true; // the write-through move has already put the folder entry on the disk
}

static void placeActiveWindow(int x, int y, int width, int height) {
    const HWND window = GetActiveWindow();
    if (window != NULL) {
        std::cout << "Found window handle" << std::endl;
        // HWND_TOPMOST keeps the window above the others. When the calling thread has no active
        // window, nothing is moved.
        SetWindowPos(window, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
    }
}

void setFullscreenDisplayMode(int width, int height) {
    DISPLAY_DEVICEW device;
    ZeroMemory(&device, sizeof(device));
    device.cb = sizeof(device);
    // Stops on the primary device, so its name is the one whose settings are read.
    for (DWORD index = 0; EnumDisplayDevicesW(NULL, index, &device, 0); index++) {
        if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
            break;
        }
    }
    DEVMODEW current;
    ZeroMemory(&current, sizeof(current));
    current.dmSize = sizeof(current);
    if (!EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &current)) {
        std::printf("EnumDisplaySettings failed:%d\n", static_cast<int>(GetLastError()));
    }
    DEVMODEW mode;
    ZeroMemory(&mode, sizeof(mode));
    mode.dmSize = sizeof(mode);
    mode.dmBitsPerPel = 32;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    // Only depth and size are requested. CDS_FULLSCREEN makes the change temporary, so it lasts
    // only for this process.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    std::cout << "Set to fullscreen mode " << width << "x" << height << std::endl;
    ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN);
    placeActiveWindow(0, 0, width, height);
}

void setWindowedDisplayMode(int width, int height) {
    std::cout << "Set to windowed mode " << width << "x" << height << std::endl;
    ChangeDisplaySettingsW(NULL, 0);
    // The window is placed 10 pixels in from the top-left corner instead of covering the screen.
    placeActiveWindow(10, 10, width, height);
}

#else

int64_t monotonicMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are truncated to microseconds: 2 s and 500999 ns give 2000500.
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) {
        return;
    }
    timespec duration;
    duration.tv_sec = static_cast<time_t>(microseconds / 1000000);
    duration.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    // When a signal interrupts the sleep, nanosleep writes the time left back into duration, so
    // the loop resumes with only the remainder.
    while (nanosleep(&duration, &duration) != 0) {
    }
}

void showWarningBox(const std::string&, const std::string&) {
}

void replaceProcess(const std::string& path) {
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    // execvp takes non-const strings; the cast only satisfies that signature.
    execvp(path.c_str(), argv);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void* glProcAddress(const char* name) {
    // glXGetProcAddress takes the name as a GLubyte string.
    return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

bool flushFileToDisk(FILE* file) {
    // Same order as on Windows: the C buffer first, then fsync of the descriptor.
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool replaceFile(const std::string& source, const std::string& target) {
    // On POSIX, rename replaces an existing target in one step within one file system.
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool flushFolderToDisk(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    // The folder keeps its trailing slash: "saves/a.dat" gives "saves/", "/a.dat" gives "/", and a
    // bare "a.dat" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // O_DIRECTORY makes the open fail when the path is not a folder. Syncing the folder's
    // descriptor stores its entries, including a name just renamed.
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) {
        return false;
    }
    const bool flushed = fsync(descriptor) == 0;
    // The descriptor is closed whether or not the sync succeeded.
    close(descriptor);
    return flushed;
}

#endif

} // namespace Platform
