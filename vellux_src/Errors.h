#ifndef VELLUX_ERRORS_H
#define VELLUX_ERRORS_H

#include <cstddef>
#include <string>

// The fatal report and the non-fatal error line. Every failed check of the
// engine and the game ends in Errors::printErrorAndQuit.
class Errors {
public:
    [[noreturn]] static void printErrorAndQuit(const char* date, const char* file, unsigned long line,
                                               const char* time, const char* condition, const char* message);
    static void printError(const std::string& text);

    static void setProgramVersion(const std::string& text);
    static const std::string& getProgramVersion();

    // The complete text of a report, without the "ERROR : " prefix.
    static std::string buildReport(const char* date, const char* file, unsigned long line,
                                   const char* time, const char* condition, const char* message);

    static const char* const ABORT_TEXT;

private:
    static std::string programVersion;
};

namespace fatal_detail {

// Holds a source path with its extension cut off, computed at compile time
// from __FILE__ (which the build makes relative to the repository).
template <std::size_t N>
struct SourcePath {
    char text[N] = {};

    constexpr explicit SourcePath(const char (&file)[N]) {
        std::size_t end = N - 1;
        for (std::size_t i = 0; i + 1 < N; i++) {
            if (file[i] == '/' || file[i] == '\\') {
                end = N - 1;
            } else if (file[i] == '.') {
                end = i;
            }
        }
        for (std::size_t i = 0; i < end; i++) {
            text[i] = file[i];
        }
    }
};

} // namespace fatal_detail

#define VELLUX_SOURCE_PATH \
    ([]() -> const char* { \
        static constexpr fatal_detail::SourcePath<sizeof(__FILE__)> path(__FILE__); \
        return path.text; \
    }())

#define VELLUX_FATAL(condition, message) \
    Errors::printErrorAndQuit(__DATE__, VELLUX_SOURCE_PATH, __LINE__, __TIME__, condition, message)

#define VELLUX_FATAL_CHECK_1(condition) \
    do { if (!(condition)) { VELLUX_FATAL(#condition, nullptr); } } while (0)
#define VELLUX_FATAL_CHECK_2(condition, message) \
    do { if (!(condition)) { VELLUX_FATAL(#condition, (message)); } } while (0)
#define VELLUX_FATAL_CHECK_PICK(_1, _2, name, ...) name

// FATAL_CHECK(condition) or FATAL_CHECK(condition, message): ends the program
// with the fatal report when the condition is false.
#define FATAL_CHECK(...) \
    VELLUX_FATAL_CHECK_PICK(__VA_ARGS__, VELLUX_FATAL_CHECK_2, VELLUX_FATAL_CHECK_1, unused)(__VA_ARGS__)

// FATAL_ERROR(message): for paths that must not be reached; the report has no condition.
#define FATAL_ERROR(message) VELLUX_FATAL(nullptr, (message))

#endif
