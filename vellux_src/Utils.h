#ifndef VELLUX_UTILS_H
#define VELLUX_UTILS_H

#include <cstdint>
#include <string>

// Small helpers used all over the engine: the clock, sleeping, random
// numbers, numbers as text, string fragments and wide strings.
class Utils {
public:
    static int getTime();
    static int64_t getMicrosecondTime();
    static long getSecondTime();
    // Tests stop the clock of getTime and getMicrosecondTime and move it by
    // hand; once restarted, it goes on from where it stood or later.
    static void stopClock();
    static void advanceStoppedClock(int64_t microseconds);
    static void restartClock();
    static void sleepMs(unsigned ms);

    static float random(float max);
    static int random(int n);

    static char* itoa(int n);
    static char* itoaConst(int n);
    static char* copyFragmentOfStringIntoNewString(const char* text, int beginning, int end);
    // The text without the blanks (spaces, tabs, line ends) at its ends.
    static std::string trimmed(const std::string& text);
    // The shortest text that reads back as exactly this number ("2147483648",
    // "0.1", "1e+300"), for messages that must give a value as it is.
    static std::string exactText(double value);
    static std::string exactText(float value);

    static wchar_t* stringToWCharPtr(const std::string& s);
    static std::wstring stringToWstring(const std::string& s);
    static std::string wstringToString(const std::wstring& s);

    static void messageBox(const std::string& text, const std::string& title);
    [[noreturn]] static void rebootApplication(std::string path);

    static char itoaConstBuffer[10];
};

#endif
