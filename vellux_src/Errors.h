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

// Holds the source text of a check's condition: the text of the check's
// arguments up to their first top-level comma (the message follows it).
template <std::size_t N>
struct ConditionText {
    char text[N] = {};

    constexpr explicit ConditionText(const char (&arguments)[N]) {
        std::size_t length = 0;
        int depth = 0;
        char quote = 0;
        for (std::size_t i = 0; i + 1 < N; i++) {
            const char c = arguments[i];
            if (quote != 0) {
                if (c == '\\' && i + 2 < N) {
                    text[length++] = c;
                    i++;
                    text[length++] = arguments[i];
                    continue;
                }
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(' || c == '[' || c == '{') {
                depth++;
            } else if (c == ')' || c == ']' || c == '}') {
                depth--;
            } else if (c == ',' && depth == 0) {
                break;
            }
            text[length++] = c;
        }
        while (length > 0 && text[length - 1] == ' ') {
            text[--length] = '\0';
        }
    }
};

} // namespace fatal_detail

#define VELLUX_SOURCE_PATH \
    ([]() -> const char* { \
        static constexpr fatal_detail::SourcePath<sizeof(__FILE__)> path(__FILE__); \
        return path.text; \
    }())

#define VELLUX_CONDITION_TEXT(arguments) \
    ([]() -> const char* { \
        static constexpr fatal_detail::ConditionText<sizeof(arguments)> condition(arguments); \
        return condition.text; \
    }())

#define VELLUX_FATAL(condition, message) \
    Errors::printErrorAndQuit(__DATE__, VELLUX_SOURCE_PATH, __LINE__, __TIME__, condition, message)

#define VELLUX_FATAL_CHECK_1(text, condition) \
    do { if (!(condition)) { VELLUX_FATAL(text, nullptr); } } while (0)
#define VELLUX_FATAL_CHECK_2(text, condition, message) \
    do { if (!(condition)) { VELLUX_FATAL(text, (message)); } } while (0)
#define VELLUX_FATAL_CHECK_PICK(_1, _2, name, ...) name

// FATAL_CHECK(condition) or FATAL_CHECK(condition, message): ends the program
// with the fatal report when the condition is false. The condition is put
// into text before any macro in it (NULL) is expanded.
#define FATAL_CHECK(...) \
    VELLUX_FATAL_CHECK_PICK(__VA_ARGS__, VELLUX_FATAL_CHECK_2, VELLUX_FATAL_CHECK_1, unused) \
    (VELLUX_CONDITION_TEXT(#__VA_ARGS__), __VA_ARGS__)

// FATAL_ERROR(message): for paths that must not be reached; the report has no condition.
#define FATAL_ERROR(message) VELLUX_FATAL(nullptr, (message))

#endif
