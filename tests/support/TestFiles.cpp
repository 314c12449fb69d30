/*
 * Gives tests scratch storage and report matchers. TempDir makes a unique folder under /tmp and
 * deletes it recursively when destroyed. WorkFolder owns one TempDir and makes it the process's
 * current folder while it lives. Free functions copy whole byte strings into and out of named
 * files or anonymous tmpfile streams, and fatalReportPattern builds a regular expression for death
 * tests.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testfiles {

TempDir::TempDir() {
    // mkdtemp rewrites the six X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/korvel-test-XXXXXX";
    const char* const created = mkdtemp(pattern);
    if (created == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    root = created;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// fresh is declared before previous, so the new folder exists before the old current folder is
// saved, and the switch comes last.
WorkFolder::WorkFolder() : previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(fresh.path());
}

// The body restores the old folder before the members are destroyed, so fresh removes a folder
// that is no longer current.
WorkFolder::~WorkFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

FILE* tempFileWith(const std::string& bytes) {
    FILE* const file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

std::string contentOf(FILE* file) {
    std::rewind(file);
    std::string bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        bytes += char(c);
    }
    return bytes;
}

namespace {

std::string escapeForRegex(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Each regex metacharacter gets a backslash, so "a.b(c)" becomes a\.b\(c\).
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

} // namespace

std::string fatalReportPattern(const char* file, const char* condition, const char* message) {
    // Line and time differ between runs, so only their digit shapes are matched.
    std::string pattern = "__FILE__ " + escapeForRegex(file) + "\n__LINE__ [0-9]+\n";
    pattern += "__TIME__ [0-9:]+\nProgram version: \\(unknown\\)";
    if (condition != nullptr) {
        pattern += "\nCondition: " + escapeForRegex(condition);
    }
    if (message != nullptr) {
        pattern += "\nMessage: " + escapeForRegex(message);
    }
    // The report must end with a blank line, and $ anchors it at the end of the captured output.
    return pattern + "\n\n$";
}

} // namespace testfiles
