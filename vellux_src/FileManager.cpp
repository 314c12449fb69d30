/*
 * Splits paths, lists folders, checks file size and existence, finds engine pictures beside the
 * program and saves files durably. Existence and size go through openRegularFile, so a folder
 * counts as missing. findEngineFile asks the default data pack when one is set, else the working
 * folder, before trying the program's folder. writeFileDurably writes a ".tmp" sibling, flushes
 * and closes it, then renames it over the target.
 */
#include "FileManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "BinaryFile.h"
#include "DataPack.h"

#include "Errors.h"
#include "Platform.h"

namespace {

// Opens path for binary reading; empty when it cannot be opened or names a
// folder (which Linux lets fopen open).
FileHandle openRegularFile(const std::string& path) {
    FileHandle file = openFile(path, "rb");
    struct stat info;
    // A failing fstat also discards the handle.
    if (file != nullptr && (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))) {
        file.reset();
    }
    return file;
}

const std::string ENGINE_PICTURES_FOLDER = "images_engine/";

bool isEnginePicturePath(const std::string& path) {
    // A path shorter than the prefix compares unequal, so it is not an engine path.
    return path.compare(0, ENGINE_PICTURES_FOLDER.size(), ENGINE_PICTURES_FOLDER) == 0;
}

// Whether the world's own files hold path: the data pack when one is set,
// else the working folder.
bool worldHolds(const std::string& path) {
    DataPack* const pack = DataPack::defaultDataPack;
    if (pack == nullptr) {
        return FileManager::fileExists(path);
    }
    unsigned long size = 0;
    // getFileDescriptor moves the pack's shared stream to this entry's data, so a reader of
    // another pack file must look it up again.
    return pack->getFileDescriptor(path.c_str(), size, false) != nullptr;
}

} // namespace

std::string FileManager::getBasenameFromFilePath(const std::string& path) {
    // '\\' is searched only when there is no '/' at all: "a\\b/c" gives "c", but "a/b\\c" gives
    // "b\\c".
    std::string::size_type separator = path.rfind('/');
    if (separator == std::string::npos) {
        separator = path.rfind('\\');
    }
    if (separator == std::string::npos) {
        return path;
    }
    return path.substr(separator + 1);
}

std::string FileManager::getDirectoryFromFilePath(const std::string& path) {
    // Unlike the basename, the last separator of either kind counts: "a/b\\c" gives "a/b\\".
    const std::string::size_type separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        return "";
    }
    return path.substr(0, separator + 1);
}

std::vector<std::string>* FileManager::getDirectoryFiles(const std::string& folder) {
    DIR* const directory = opendir(folder.c_str());
    if (directory == nullptr) {
        return nullptr;
    }
    std::vector<std::string>* const names = new std::vector<std::string>();
    while (const struct dirent* const entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names->push_back(name);
        }
    }
    closedir(directory);
    return names;
}

std::vector<std::string>* FileManager::getDirectoryFiles(const std::string& path, int length) {
    // substr clamps, so a length past the end, or a negative one converted to a huge size, takes
    // the whole path.
    return getDirectoryFiles(path.substr(0, length));
}

int FileManager::getFileSize(const std::string& path) {
    const FileHandle file = openRegularFile(path);
    if (file == nullptr) {
        return -1;
    }
    // start is 0 right after opening.
    const long start = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_END);
    const long end = std::ftell(file.get());
    return static_cast<int>(end - start);
}

bool FileManager::fileExists(const std::string& path) {
    return openRegularFile(path) != nullptr;
}

std::string FileManager::getProgramFolder() {
    std::error_code error;
    // /proc/self/exe is Linux's link to the running program; where it is missing the read fails
    // and the folder is empty.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) {
        return "";
    }
    return program.parent_path().string() + "/";
}

std::string FileManager::findEngineFile(const std::string& path) {
    return findEngineFile(path, getProgramFolder());
}

std::string FileManager::findEngineFile(const std::string& path, const std::string& programFolder) {
    // The world's own copy comes first: an engine path that the world holds is returned unchanged.
    if (!isEnginePicturePath(path) || worldHolds(path) || programFolder.empty()) {
        return path;
    }
    const std::string besideTheProgram = programFolder + path;
    // Example: "images_engine/a.png" that the world lacks, with program folder "/opt/game/",
    // becomes "/opt/game/images_engine/a.png" when that file exists.
    return fileExists(besideTheProgram) ? besideTheProgram : path;
}

bool FileManager::writeFileDurably(const std::string& path, const std::function<bool(FILE*)>& write) {
    const std::string temporary = path + ".tmp";
    // "w+b" empties any temporary left by an earlier save.
    FileHandle file = openFile(temporary, "w+b");
    if (file == nullptr) {
        return false;
    }
    // && stops at the first failure, so nothing is flushed after a failed write.
    const bool written = write(file.get()) && std::ferror(file.get()) == 0 && Platform::flushFileToDisk(file.get());
    // Closed by hand: a failing close is a failed save.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed || !Platform::replaceFile(temporary, path)) {
        // The temporary is removed on every failure, including a failed rename.
        std::remove(temporary.c_str());
        return false;
    }
    // A failed folder flush only warns, because the rename has already replaced path.
    if (!Platform::flushFolderToDisk(path)) {
        Errors::printError("The folder of '" + path + "' could not be pushed to the disk; the new file may be lost in a crash");
    }
    return true;
}
