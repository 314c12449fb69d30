/*
 * Exercises FileManager's path helpers, directory listing, file size and existence queries,
 * engine-file lookup, program-folder query and durable writer, each test building its own files in
 * a temporary folder from TestFiles. The lookup test works in a WorkFolder, so relative paths
 * there name the world folder, while a second temporary folder stands for the folder of the
 * program. Tests that set the shared DataPack::defaultDataPack put it back to null before they
 * end, so later tests start without a pack.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DataPack.h"
#include "FileManager.h"
#include "TestFiles.h"

TEST(FileManagerTest, BaseNameAndFolderPartOfPaths) {
    struct Case {
        std::string path;
        std::string baseName;
        std::string folder;
    };
    // The cases fix the splitting rule: when the path holds a "/", the last "/" splits it; only a
    // path without any "/" is split at its last "\\". The folder keeps its separator, a path with
    // no separator has an empty folder, and a trailing separator leaves an empty base name.
    const Case cases[] = {
        {"images_engine/loading.png", "loading.png", "images_engine/"},
        {"a\\b/c.png", "c.png", "a\\b/"},          // last "/" after the last "\\"
        {"a/b\\c.png", "b\\c.png", "a/b\\"},       // a "/" decides the base name even before a "\\"
        {"a\\b\\c.png", "c.png", "a\\b\\"},
        {"loading.png", "loading.png", ""},
        {"folder/", "", "folder/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileManager::getBasenameFromFilePath(c.path), c.baseName) << c.path;
        EXPECT_EQ(FileManager::getDirectoryFromFilePath(c.path), c.folder) << c.path;
    }
}

TEST(FileManagerTest, ListingKeepsDotFilesAndSubfoldersButNotDotAndDotDot) {
    const testfiles::TempDir dir;
    // A name starting with a dot must still be listed; only the "." and ".." entries are dropped.
    testfiles::writeFile(dir.file(".hidden"), "h");
    testfiles::writeFile(dir.file("file.txt"), "f");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    const std::vector<std::string> expected = {".hidden", "file.txt", "sub"};

    // getDirectoryFiles hands back a vector the caller owns, or null; its order is not fixed, so
    // both sides are compared sorted.
    const std::unique_ptr<std::vector<std::string>> names(FileManager::getDirectoryFiles(dir.path()));
    ASSERT_NE(names, nullptr);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, expected);

    // The second argument limits how much of the path is used: with the length of dir.path(), the
    // "/ignored/tail" suffix is cut off and the same folder is listed.
    const std::string longer = dir.path() + "/ignored/tail";
    const std::unique_ptr<std::vector<std::string>> prefix(
        FileManager::getDirectoryFiles(longer, static_cast<int>(dir.path().size())));
    ASSERT_NE(prefix, nullptr);
    std::sort(prefix->begin(), prefix->end());
    EXPECT_EQ(*prefix, expected);

    // Both a missing path and a path naming a regular file give null rather than an empty list.
    EXPECT_EQ(FileManager::getDirectoryFiles(dir.file("missing")), nullptr);
    EXPECT_EQ(FileManager::getDirectoryFiles(dir.file("file.txt")), nullptr);
}

TEST(FileManagerTest, SizeAndExistenceOfFilesFoldersAndMissingPaths) {
    const testfiles::TempDir dir;
    testfiles::writeFile(dir.file("empty"), "");
    // The embedded NUL makes sure the size counts all five bytes instead of stopping at the first
    // zero byte.
    testfiles::writeFile(dir.file("five"), std::string("ab\0de", 5));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    struct Case {
        std::string name;
        int size;
        bool exists;
    };
    // A missing path and a folder both report size -1 and do not exist, so fileExists answers for
    // regular files only.
    const Case cases[] = {
        {"empty", 0, true},
        {"five", 5, true},
        {"missing", -1, false},
        {"folder", -1, false},  // a folder is not a file
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileManager::getFileSize(dir.file(c.name)), c.size) << c.name;
        EXPECT_EQ(FileManager::fileExists(dir.file(c.name)), c.exists) << c.name;
    }
}

TEST(FileManagerTest, EngineFilesComeFromTheWorldFolderElseBesideTheProgram) {
    const testfiles::WorkFolder world;
    const testfiles::TempDir program;
    const std::string programFolder = program.path() + "/";
    // Relative paths resolve inside the WorkFolder, so this images_engine folder is the world's,
    // while the ones below are built beside the program.
    ASSERT_EQ(mkdir("images_engine", 0700), 0);
    ASSERT_EQ(mkdir(program.file("images_engine").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(program.file("other").c_str(), 0700), 0);
    testfiles::writeFile("images_engine/in_both.png", "w");
    testfiles::writeFile(program.file("images_engine/in_both.png"), "p");
    testfiles::writeFile("images_engine/in_world.png", "w");
    testfiles::writeFile(program.file("images_engine/beside_program.png"), "p");
    testfiles::writeFile(program.file("other/beside_program.png"), "p");
    // A folder named like a picture beside the program: the lookup must not take it as the file,
    // so the path comes back unchanged.
    ASSERT_EQ(mkdir(program.file("images_engine/folder.png").c_str(), 0700), 0);
    // The pack holds only in_world.png; in_both.png stays on the world's disk, which the lookup
    // ignores once the pack is set.
    DataPack::saveFilesInDataPack({"images_engine/in_world.png"}, "pack.dat", false);
    DataPack pack("pack.dat", false);
    struct Case {
        std::string path;
        std::string programFolder;
        bool withPack;
        std::string found;
    };
    // Rule shown by the cases: a path the world holds comes back as given; a missing one starting
    // exactly with "images_engine/" is prefixed with the program folder when a regular file exists
    // there; anything else, including an empty program folder or a "./" or "other/" prefix, comes
    // back unchanged.
    const Case cases[] = {
        {"images_engine/in_both.png", programFolder, false, "images_engine/in_both.png"},
        {"images_engine/in_world.png", programFolder, false, "images_engine/in_world.png"},
        {"images_engine/beside_program.png", programFolder, false, programFolder + "images_engine/beside_program.png"},
        {"images_engine/nowhere.png", programFolder, false, "images_engine/nowhere.png"},
        {"images_engine/folder.png", programFolder, false, "images_engine/folder.png"},
        {"images_engine/beside_program.png", "", false, "images_engine/beside_program.png"},
        // Only engine pictures are looked for beside the program.
        {"other/beside_program.png", programFolder, false, "other/beside_program.png"},
        {"./images_engine/beside_program.png", programFolder, false, "./images_engine/beside_program.png"},
        // With a data pack, the pack stands for the world folder.
        {"images_engine/in_world.png", programFolder, true, "images_engine/in_world.png"},
        {"images_engine/in_both.png", programFolder, true, programFolder + "images_engine/in_both.png"},
        {"images_engine/beside_program.png", programFolder, true, programFolder + "images_engine/beside_program.png"},
        {"images_engine/nowhere.png", programFolder, true, "images_engine/nowhere.png"},
    };
    for (const Case& c : cases) {
        // defaultDataPack is a global, so it is set anew for each case.
        DataPack::defaultDataPack = c.withPack ? &pack : nullptr;
        EXPECT_EQ(FileManager::findEngineFile(c.path, c.programFolder), c.found) << c.path << " pack " << c.withPack;
    }
    // Resets the global so that later tests see no pack.
    DataPack::defaultDataPack = nullptr;
}

TEST(FileManagerTest, ProgramFolderIsTheFolderOfTheRunningProgram) {
    const std::string folder = FileManager::getProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
    // The program folder is absolute and ends in "/", so appending the test program's file name
    // gives an existing path.
    EXPECT_TRUE(FileManager::fileExists(folder + "korvel_tests")) << folder;
}

// The file appears whole under its name and no temporary stays next to it; a
// writer that fails, or a file that cannot be pushed to the disk (a pipe in
// the temporary's place refuses fsync), leaves the old file as it was.
TEST(FileManagerTest, FileWrittenDurablyReplacesTheOldOneOnlyWhenWholeAndOnDisk) {
    const testfiles::TempDir dir;
    const std::string path = dir.file("game.save");
    // Builds a writer that reports success only when fwrite takes every byte of the text.
    const auto writeText = [](const std::string& text) {
        return [text](FILE* file) { return fwrite(text.data(), 1, text.size(), file) == text.size(); };
    };
    EXPECT_TRUE(FileManager::writeFileDurably(path, writeText("first")));
    EXPECT_TRUE(FileManager::writeFileDurably(path, writeText("second")));
    EXPECT_EQ(testfiles::readFile(path), "second");
    // After a successful write the ".tmp" file has become the saved file, so nothing stays under
    // the temporary's name.
    EXPECT_FALSE(FileManager::fileExists(path + ".tmp"));

    // fputs gives a non-negative value on success, so this writer writes "part" and then reports
    // failure; the old contents must survive.
    EXPECT_FALSE(FileManager::writeFileDurably(path, [](FILE* file) { return fputs("part", file) < 0; }));
    EXPECT_EQ(testfiles::readFile(path), "second");
    EXPECT_FALSE(FileManager::fileExists(path + ".tmp"));

    // A FIFO put where the temporary goes; the comment above the test gives why the write must
    // then fail.
    ASSERT_EQ(mkfifo((path + ".tmp").c_str(), 0600), 0);
    EXPECT_FALSE(FileManager::writeFileDurably(path, writeText("third")));
    EXPECT_EQ(testfiles::readFile(path), "second");
    struct stat info;
    // stat failing shows that the failed write removed the FIFO it found in the temporary's place.
    EXPECT_NE(stat((path + ".tmp").c_str(), &info), 0);

    // A folder that does not exist makes the write fail instead of creating the path.
    EXPECT_FALSE(FileManager::writeFileDurably(dir.file("no/folder/game.save"), writeText("x")));
}
