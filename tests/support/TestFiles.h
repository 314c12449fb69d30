#ifndef KORVEL_TESTS_TESTFILES_H
#define KORVEL_TESTS_TESTFILES_H

#include <string>
#include <vector>

#include "Errors.h"

namespace testfiles {

// A fresh, empty folder for one test; removed with everything in it when the
// object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A regular expression matching a fatal report of the given source path,
// condition and message at any line; pass nullptr for an absent one.
std::string fatalReportPattern(const char* file, const char* condition, const char* message);

} // namespace testfiles

#endif
