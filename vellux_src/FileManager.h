#ifndef VELLUX_FILEMANAGER_H
#define VELLUX_FILEMANAGER_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Path and file helpers. Both "/" and "\\" separate path components, so the
// same paths serve Linux and Windows.
class FileManager {
public:
    // The text after the last "/", else after the last "\\", else the whole path.
    static std::string getBasenameFromFilePath(const std::string& path);
    // The text up to and including the last "/" or "\\"; empty when there is none.
    static std::string getDirectoryFromFilePath(const std::string& path);

    // The names of a folder's entries in the system's order, without "." and
    // "..": a new vector the caller deletes, or NULL when the folder cannot be opened.
    static std::vector<std::string>* getDirectoryFiles(const std::string& folder);
    // The same for the folder named by the first length characters of path.
    static std::vector<std::string>* getDirectoryFiles(const std::string& path, int length);

    // The size in bytes of a file, -1 when it cannot be opened or is a folder.
    static int getFileSize(const std::string& path);
    // True when path is a file that can be opened for reading (a folder is not).
    static bool fileExists(const std::string& path);

    // The folder of the running program, ending with "/"; empty when the
    // system does not tell.
    static std::string getProgramFolder();
    // Where to read a picture named by its path in a world folder: a path
    // under "images_engine/" (an engine picture) that the world does not hold
    // (the data pack when one is set, else the working folder) becomes the
    // same path below the program's folder when that has it; any other path,
    // and one found nowhere, stays as it is.
    static std::string findEngineFile(const std::string& path);
    static std::string findEngineFile(const std::string& path, const std::string& programFolder);

    // Writes the file at path through a temporary file next to it: write
    // fills the open temporary, which is pushed to the disk, closed and put
    // in the place of path, whose folder is then pushed to the disk. False,
    // with path untouched and no temporary left, when write or any step up to
    // the rename fails; a folder that cannot be pushed only gives an error line.
    static bool writeFileDurably(const std::string& path, const std::function<bool(FILE*)>& write);
};

#endif
