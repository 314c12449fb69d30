#ifndef KORVEL_TESTS_TESTFILES_H
#define KORVEL_TESTS_TESTFILES_H

#include <cstdio>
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

// A fresh folder made the current one while the object lives; the previous
// current folder comes back and the fresh one is removed afterwards.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const TempDir& folder() const { return fresh; }

private:
    TempDir fresh;
    std::string previous;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// An anonymous temporary file holding the bytes, positioned at its start; the
// caller closes it.
FILE* tempFileWith(const std::string& bytes);
// Every byte of an open file, read from its start.
std::string contentOf(FILE* file);

// A regular expression matching a fatal report of the given source path,
// condition and message at any line; pass nullptr for an absent one.
std::string fatalReportPattern(const char* file, const char* condition, const char* message);

} // namespace testfiles

#endif
