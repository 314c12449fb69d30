/*
 * Tests the pack format by comparing DataPack's output and reading with packs built byte by byte
 * here. Each entry is a path, a NUL, a little-endian size field of the chosen width and the file's
 * bytes, laid end to end. Packs are written with the static saveFilesInDataPack and read back by
 * constructing a DataPack on the file and calling getFileDescriptor, which returns a stream to
 * read the entry's bytes from and writes their size. Widths 8 and 4 are both covered. Death tests
 * check that damaged or missing files end the process with code 1 and a fatal report.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "DataPack.h"
#include "OutputCapture.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// The little-endian size field of the given width.
std::string sizeField(unsigned long long size, unsigned width) {
    // Takes the low byte of size shifted right by eight bits per step, so size 3 with width 4
    // gives the bytes 03 00 00 00; bits beyond the width are dropped.
    std::string field;
    for (unsigned i = 0; i < width; i++) {
        field += static_cast<char>(size >> (8 * i));
    }
    return field;
}

// Builds one entry as the pack stores it; for example entry("a", "xyz", 4) is the 10 bytes "a",
// NUL, 03 00 00 00, "xyz".
std::string entry(const std::string& path, const std::string& bytes, unsigned width = 8) {
    return path + std::string(1, '\0') + sizeField(bytes.size(), width) + bytes;
}

// Adding i / 256 shifts each 256-byte block by one: byte 0 is 0 but byte 256 is 1. Data read from
// a wrong offset, even one off by a whole block, does not match.
std::string binaryBytes(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; i++) {
        bytes += static_cast<char>((i * 131 + i / 256) % 256);
    }
    return bytes;
}

// Reads the file at path from the pack, or returns "<missing>".
std::string readFromPack(DataPack& pack, const std::string& path) {
    // Starts non-zero, so an empty file that reads back as empty shows that the lookup wrote a
    // size of 0.
    unsigned long size = 12345;
    FILE* const stream = pack.getFileDescriptor(path.c_str(), size, false);
    if (stream == nullptr) {
        return "<missing>";
    }
    std::string bytes(size, '\0');
    EXPECT_EQ(std::fread(&bytes[0], 1, size, stream), size);
    return bytes;
}

} // namespace

TEST(DataPackTest, DefaultSizeFieldIsThePlatformsUnsignedLong) {
    EXPECT_EQ(DataPack::DEFAULT_SIZE_FIELD_WIDTH, sizeof(unsigned long));
    // In a fresh process no pack has been made the default yet.
    EXPECT_EQ(DataPack::defaultDataPack, nullptr);
}

TEST(DataPackTest, WriterLaysEntriesEndToEndInTheGivenOrder) {
    const testfiles::TempDir dir;
    // b is listed before a, and a is empty. The expected bytes prove that the writer keeps the
    // given order rather than sorting, and that an empty file gets an all-zero size field and no
    // data.
    testfiles::writeFile(dir.file("b"), "xyz");
    testfiles::writeFile(dir.file("a"), "");
    const std::vector<std::string> paths = {dir.file("b"), dir.file("a")};
    for (const unsigned width : {8u, 4u}) {
        const std::string packPath = dir.file("pack" + std::to_string(width));
        // The paths are stored exactly as passed, full temporary paths included.
        DataPack::saveFilesInDataPack(paths, packPath.c_str(), false, width);
        EXPECT_EQ(testfiles::readFile(packPath), entry(dir.file("b"), "xyz", width) + entry(dir.file("a"), "", width))
            << width;
    }
}

TEST(DataPackTest, RoundTripOfFilesInFoldersEmptyFilesAndLargeFiles) {
    const testfiles::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("images").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("images/sky").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("sounds").c_str(), 0700), 0);
    const std::vector<std::pair<std::string, std::string>> files = {
        {dir.file("images/sky/top.png"), binaryBytes(1000)},
        {dir.file("empty.txt"), ""},
        {dir.file("sounds/long.ogg"), binaryBytes(200000)},  // longer than the copy buffer
        {dir.file("zero"), std::string(3, '\0')},
    };
    std::vector<std::string> paths;
    for (const auto& file : files) {
        testfiles::writeFile(file.first, file.second);
        paths.push_back(file.first);
    }
    for (const unsigned width : {8u, 4u}) {
        const std::string packPath = dir.file("resources" + std::to_string(width) + ".pack");
        DataPack::saveFilesInDataPack(paths, packPath.c_str(), false, width);
        // The reader is given the same width the writer used, since the entry bytes themselves
        // carry no width.
        DataPack pack(packPath.c_str(), false, width);
        // Lookups in reverse order: each one repositions the shared stream.
        for (auto file = files.rbegin(); file != files.rend(); ++file) {
            EXPECT_EQ(readFromPack(pack, file->first), file->second) << file->first << " width " << width;
        }
        // Reading the first file again after the others shows that a lookup can move the stream
        // back to an earlier entry.
        EXPECT_EQ(readFromPack(pack, files[0].first), files[0].second);
    }
}

TEST(DataPackTest, LookupsAreExactAndTheLaterCopyOfAPathWins) {
    const testfiles::TempDir dir;
    const std::string packPath = dir.file("handmade.pack");
    testfiles::writeFile(packPath, entry("img/a.png", "first") + entry("img/B.png", "bee") +
                                       entry("img/a.png", "second!") + entry("", "nameless"));
    // Hand-built with the default 8-byte size fields, which the two-argument constructor reads.
    DataPack pack(packPath.c_str(), false);
    // img/a.png appears twice; the later entry's bytes are the ones found.
    EXPECT_EQ(readFromPack(pack, "img/a.png"), "second!");
    EXPECT_EQ(readFromPack(pack, "img/B.png"), "bee");
    EXPECT_EQ(readFromPack(pack, ""), "nameless");
    // A lookup matches the whole path exactly. A different case, a prefix, a trailing space or a
    // bare file name finds nothing.
    for (const char* absent : {"img/b.png", "img/A.png", "img/a.pn", "img/a.png ", "a.png"}) {
        EXPECT_EQ(readFromPack(pack, absent), "<missing>") << absent;
    }
}

TEST(DataPackTest, EmptyPackOpensWithNothingInIt) {
    const testfiles::TempDir dir;
    testfiles::writeFile(dir.file("empty.pack"), "");
    // A zero-byte pack holds no entries, so even the empty path, a valid key in the hand-made
    // pack, is missing.
    DataPack pack(dir.file("empty.pack").c_str(), false);
    EXPECT_EQ(readFromPack(pack, ""), "<missing>");
}

TEST(DataPackTest, VerboseOutputNamesEachStep) {
    const testfiles::TempDir dir;
    const std::string input = dir.file("in.txt");
    testfiles::writeFile(input, "hello");
    const std::string packPath = dir.file("v.pack");

    StdoutCapture adding;
    DataPack::saveFilesInDataPack({input}, packPath.c_str(), true);
    EXPECT_EQ(adding.take(), "Adding file " + input + " ... done.\n");

    // The reported offset is the position just past the path's NUL, which is the path length plus
    // one; a 20-character path gives offset 21.
    const std::string offset = std::to_string(input.size() + 1);
    StdoutCapture parsing;
    // The capture starts before the constructor, because the parsing messages are printed while
    // the pack is opened.
    DataPack pack(packPath.c_str(), true);
    unsigned long size = 0;
    pack.getFileDescriptor(input.c_str(), size, true);
    pack.getFileDescriptor("nothing", size, true);
    EXPECT_EQ(parsing.take(),
              "Parsing dataPack " + packPath + " ... \n"
              "  Found file " + input + " (5 bytes; offset " + offset + ").\n"
              "... end parsing dataPack.\n"
              "DataPack::getFileDescriptor: Found file " + input + " with size 5 at offset " + offset + "\n"
              "DataPack::getFileDescriptor: Didn't found file nothing, returning null.\n");
}

TEST(DataPackDeathTest, DamagedPacksAreFatalWithoutHanging) {
    const testfiles::TempDir dir;
    // With 8-byte fields, whole is 37 bytes: 17 for first (6 path bytes with NUL, 8, 3) and 20 for
    // second. whole4 is 13 plus 16, which is 29 bytes.
    const std::string whole = entry("first", "abc") + entry("second", "defgh");
    const std::string whole4 = entry("first", "abc", 4) + entry("second", "defgh", 4);
    struct Case {
        const char* what;
        std::string bytes;
        unsigned width;
    };
    // Traced cut points: 37 - 8 = 29 leaves second's path and 5 of its 8 size bytes. 17 + 3 = 20
    // leaves "sec" with no NUL. 29 - 7 = 22 leaves second's path and 2 of its 4 size bytes.
    const Case cases[] = {
        {"last file cut short", whole.substr(0, whole.size() - 1), 8},
        {"cut inside the size field", whole.substr(0, whole.size() - 8), 8},
        {"cut inside a path", whole.substr(0, entry("first", "abc").size() + 3), 8},
        {"cut inside a path of the first entry", "fir", 8},
        {"size beyond the end", std::string("a\0", 2) + sizeField(4, 8) + "abc", 8},
        {"size field with every bit set", std::string("a\0", 2) + sizeField(~0ull, 8) + "abc", 8},
        {"size field above the largest offset", std::string("a\0", 2) + sizeField(1ull << 63, 8), 8},
        {"4-byte pack cut short", whole4.substr(0, whole4.size() - 1), 4},
        {"4-byte size field cut", whole4.substr(0, whole4.size() - 7), 4},
    };
    // Every case is expected to fail the same check, which compares ftell on the pack with the
    // pack's size.
    const std::string pattern =
        testfiles::fatalReportPattern("vellux_src/DataPack", "ftell(fd) == sizeDataPack", nullptr);
    for (const Case& c : cases) {
        const std::string packPath = dir.file("damaged.pack");
        testfiles::writeFile(packPath, c.bytes);
        const auto start = std::chrono::steady_clock::now();
        // The constructor runs in a child process; the parent checks its exit code and output.
        EXPECT_EXIT(DataPack(packPath.c_str(), false, c.width), ExitedWithCode(1), testing::ContainsRegex(pattern))
            << c.what;
        // A hang guard, far above any machine's time for these few bytes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.what;
    }
}

TEST(DataPackDeathTest, MissingFilesAreFatal) {
    // Fixed relative paths: a death test's child runs the body again with its own temporary folder.
    const char* const missingPack = "korvel-no-such.pack";
    // Opening a pack that does not exist is fatal, and the message names the missing file.
    EXPECT_EXIT(DataPack(missingPack, false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/DataPack", nullptr, "Datapack file missing: korvel-no-such.pack")));

    const testfiles::TempDir dir;
    const std::string out = dir.file("out.pack");
    // An input file that does not exist is fatal while the pack is written.
    EXPECT_EXIT(DataPack::saveFilesInDataPack({dir.file("absent.png")}, out.c_str(), false), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/DataPack", "tmpFd != NULL",
                                                                     "saveFilesInDataPack problem")));

    testfiles::writeFile(dir.file("in"), "x");
    // An output path inside a folder that does not exist is fatal, and the message names the path.
    EXPECT_EXIT(DataPack::saveFilesInDataPack({dir.file("in")}, "korvel-no-such-folder/out.pack", false),
                ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/DataPack", "pack != nullptr",
                    "saveFilesInDataPack: cannot create korvel-no-such-folder/out.pack")));
}
