/*
 * Keeps a process-wide microsecond clock that tests can stop, advance by hand and restart without
 * it ever running back. getTime and getMicrosecondTime count from the whole second of their own
 * first call. The rest are small helpers: sleeping, rand-based random numbers, integers as text,
 * shortest exact texts of floating-point numbers, trimming, and byte-to-wide string conversion.
 */
#include "Utils.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Errors.h"
#include "Platform.h"

// Shared by every itoaConst call, so each call overwrites the previous text.
char Utils::itoaConstBuffer[10];

namespace {

// The marker stored in stoppedClock while the clock runs.
const int64_t CLOCK_RUNNING = -1;

// A stopped clock answers stoppedClock; a running one answers the monotonic
// clock moved by clockOffset, so that it never runs back after a restart.
std::atomic<int64_t> stoppedClock(CLOCK_RUNNING);
std::atomic<int64_t> clockOffset(0);

int64_t clockMicroseconds() {
    const int64_t stopped = stoppedClock.load(std::memory_order_acquire);
    if (stopped != CLOCK_RUNNING) {
        return stopped;
    }
    return Platform::monotonicMicroseconds() + clockOffset.load(std::memory_order_acquire);
}

// Whole seconds of the clock at the first call of each time function.
int64_t firstWholeSecond() {
    return clockMicroseconds() / 1000000;
}

} // namespace

int Utils::getTime() {
    static const int64_t baseSeconds = firstWholeSecond();
    const int64_t now = clockMicroseconds();
    // Example: with a base of B seconds and a reading of B s plus 2,345,678 µs, the result is 2 *
    // 1000 + 345 = 2345 ms.
    return static_cast<int>((now / 1000000 - baseSeconds) * 1000 + (now % 1000000) / 1000);
}

int64_t Utils::getMicrosecondTime() {
    static const int64_t baseSeconds = firstWholeSecond();
    const int64_t now = clockMicroseconds();
    return (now / 1000000 - baseSeconds) * 1000000 + now % 1000000;
}

void Utils::stopClock() {
    stoppedClock.store(clockMicroseconds(), std::memory_order_release);
}

void Utils::advanceStoppedClock(int64_t microseconds) {
    // Advancing a running clock is fatal.
    FATAL_CHECK(stoppedClock.load(std::memory_order_acquire) != CLOCK_RUNNING, "the clock is running");
    stoppedClock.fetch_add(microseconds, std::memory_order_acq_rel);
}

void Utils::restartClock() {
    const int64_t stopped = stoppedClock.load(std::memory_order_acquire);
    if (stopped == CLOCK_RUNNING) {
        return;
    }
    // Example: stopped at 10 s and advanced to 15 s while the real reading is now 12 s, so 3 s are
    // added to the offset and the next reading is at least 15 s. When real time has already passed
    // the stopped value, the offset stays as it is.
    const int64_t behind = stopped - (Platform::monotonicMicroseconds() + clockOffset.load(std::memory_order_acquire));
    if (behind > 0) {
        clockOffset.fetch_add(behind, std::memory_order_acq_rel);
    }
    stoppedClock.store(CLOCK_RUNNING, std::memory_order_release);
}

long Utils::getSecondTime() {
    return static_cast<long>(std::time(nullptr));
}

void Utils::sleepMs(unsigned ms) {
    Platform::sleepMicroseconds(static_cast<int64_t>(ms) * 1000);
}

float Utils::random(float max) {
    return static_cast<float>(std::rand() * static_cast<double>(max) * (1.0 / 2147483648.0));
}

int Utils::random(int n) {
    // n must be non-zero.
    return std::rand() % n;
}

char* Utils::itoa(int n) {
    int digits = 1;
    // Counts digits of the magnitude: for -123 the loop sees 12 and then 1, so 3 digits, and the
    // size is 3 + 1 + 1 = 5 for "-123" and its terminator.
    for (long long rest = std::llabs(static_cast<long long>(n)) / 10; rest != 0; rest /= 10) {
        digits++;
    }
    const int size = digits + 1 + (n < 0 ? 1 : 0);
    // The caller frees the text with delete[].
    char* const text = new char[size];
    std::snprintf(text, size, "%d", n);
    return text;
}

char* Utils::itoaConst(int n) {
    // Only -99999 to 999999 is accepted, at most seven characters, which fit the ten-byte buffer
    // with the terminator.
    FATAL_CHECK(n > -100000 && n < 1000000, "itoaConst problem");
    std::snprintf(itoaConstBuffer, sizeof(itoaConstBuffer), "%d", n);
    return itoaConstBuffer;
}

char* Utils::copyFragmentOfStringIntoNewString(const char* text, int beginning, int end) {
    // The range is [beginning, end); an empty or reversed range is fatal.
    FATAL_CHECK(beginning < end, "copyFragmentOfStringIntoNewString: end <= beginning");
    char* const fragment = new char[end - beginning + 1];
    int length = 0;
    // Stops early at the text's terminator, so a range past the end gives a shorter fragment.
    while (length < end - beginning && text[beginning + length] != '\0') {
        fragment[length] = text[beginning + length];
        length++;
    }
    fragment[length] = '\0';
    return fragment;
}

namespace {

// Tries more and more significant digits until the text reads back as the value.
template <typename Number, typename Read>
std::string shortestExactText(Number value, int maxDigits, const Read& read) {
    char text[40];
    // When no digit count up to maxDigits reads back exactly, the text at maxDigits is returned.
    for (int digits = 6; digits <= maxDigits; digits++) {
        std::snprintf(text, sizeof(text), "%.*g", digits, double(value));
        if (read(text) == value) {
            break;
        }
    }
    return text;
}

} // namespace

std::string Utils::exactText(double value) {
    return shortestExactText(value, 17, [](const char* text) { return std::strtod(text, nullptr); });
}

std::string Utils::exactText(float value) {
    return shortestExactText(value, 9, [](const char* text) { return std::strtof(text, nullptr); });
}

std::string Utils::trimmed(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // An empty or all-blank text gives "".
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

wchar_t* Utils::stringToWCharPtr(const std::string& s) {
    wchar_t* const wide = new wchar_t[s.size() + 1];
    const size_t converted = std::mbstowcs(wide, s.c_str(), s.size() + 1);
    // A failed conversion gives an empty wide string. Otherwise mbstowcs ends the text after the
    // converted characters, and the terminator at the last slot bounds the buffer as well.
    if (converted == static_cast<size_t>(-1)) {
        wide[0] = L'\0';
    } else {
        wide[s.size()] = L'\0';
    }
    return wide;
}

std::wstring Utils::stringToWstring(const std::string& s) {
    std::wstring wide(s.size(), L'\0');
    for (size_t i = 0; i < s.size(); i++) {
        wide[i] = static_cast<wchar_t>(static_cast<signed char>(s[i]));
    }
    return wide;
}

std::string Utils::wstringToString(const std::wstring& s) {
    std::string narrow(s.size(), '\0');
    for (size_t i = 0; i < s.size(); i++) {
        // Only the low eight bits of each wide character are kept.
        narrow[i] = static_cast<char>(s[i] & 0xff);
    }
    return narrow;
}

void Utils::messageBox(const std::string& text, const std::string& title) {
    Platform::showWarningBox(text, title);
}

void Utils::rebootApplication(std::string path) {
    Platform::replaceProcess(path);
    // Reached only if replaceProcess returns, which is fatal.
    FATAL_ERROR("should not be here");
}
