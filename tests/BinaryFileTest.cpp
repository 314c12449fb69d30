/*
 * Tests the little-endian codec and the file helpers that read exact byte counts, and checks that
 * failed opens, reads and writes leave no descriptors open. The helpers involved are FileHandle,
 * FileManager and ImageLoader. The codec tests write into a buffer pre-filled with 0xAA, so any
 * byte written past the requested width shows up. The descriptor test counts the entries of
 * /proc/self/fd before and after each case, so it depends on a /proc filesystem.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "BinaryFile.h"
#include "FileManager.h"
#include "ImageLoader.h"
#include "TestFiles.h"

namespace {

// Views raw bytes as a std::string of the given length, so zero bytes are kept and EXPECT_EQ can
// compare and print them.
std::string bytesOf(const unsigned char* bytes, size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// The pointer points into the string's own storage and is valid only while that string lives and
// is unchanged.
const unsigned char* unsignedBytes(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// The streams this process holds open.
size_t openDescriptorCount() {
    // Both counts in a case are taken the same way, so whatever the listing itself holds open
    // cancels out.
    const std::filesystem::directory_iterator descriptors("/proc/self/fd");
    return size_t(std::distance(begin(descriptors), end(descriptors)));
}

} // namespace

// Every width the files use, values that fill each byte differently, and a
// value wider than its field (a size written in four bytes keeps its low ones).
TEST(BinaryFileTest, CodecPutsTheLowestByteFirstAndWritesOnlyItsWidth) {
    struct Case {
        uint64_t value;
        size_t width;
        std::string bytes;
    };
    // In the last row a value wider than four bytes keeps only its low four bytes, 55 44 33 22,
    // and the 0x11 is dropped.
    const Case cases[] = {
        {0x12345678u, 4, std::string("\x78\x56\x34\x12", 4)},
        {0, 4, std::string(4, '\0')},
        {0xFFFFFFFFu, 4, std::string(4, '\xFF')},
        {0x80000001u, 4, std::string("\x01\x00\x00\x80", 4)},
        {0x0102030405060708ull, 8, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {0xFF00000000000000ull, 8, std::string("\x00\x00\x00\x00\x00\x00\x00\xFF", 8)},
        {0x1122334455ull, 4, std::string("\x55\x44\x33\x22", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        unsigned char field[10];
        // The 0xAA filler lets the next check find any byte written past the width.
        std::fill(field, field + sizeof(field), 0xAA);
        encodeLittleEndian(c.value, field, c.width);
        EXPECT_EQ(bytesOf(field, c.width), c.bytes);
        EXPECT_EQ(bytesOf(field + c.width, sizeof(field) - c.width), std::string(sizeof(field) - c.width, '\xAA'));
        // A shift by 64 would be undefined, so width 8 takes the full mask. Width 4 gives (1 <<
        // 32) - 1 = 0xFFFFFFFF, so 0x1122334455 decodes back as 0x22334455.
        const uint64_t mask = c.width == 8 ? ~0ull : (1ull << (8 * c.width)) - 1;
        EXPECT_EQ(decodeLittleEndian<uint64_t>(unsignedBytes(c.bytes), c.width), c.value & mask);
    }
}

TEST(BinaryFileTest, CodecWidthIsTheValuesOwnSizeByDefault) {
    unsigned char field[8] = {};
    // With no width given, a uint32_t writes exactly four bytes and the zeroed upper four stay
    // untouched. Decoding as uint16_t then reads only the first two bytes, 0xBEEF, and decoding a
    // uint32_t at offset 4 reads the high half, 0x88776655.
    encodeLittleEndian(uint32_t(0xDEADBEEFu), field);
    EXPECT_EQ(bytesOf(field, 8), std::string("\xEF\xBE\xAD\xDE\x00\x00\x00\x00", 8));
    EXPECT_EQ(decodeLittleEndian<uint32_t>(field), 0xDEADBEEFu);
    EXPECT_EQ(decodeLittleEndian<uint16_t>(field), 0xBEEFu);
    encodeLittleEndian(uint64_t(0x8877665544332211ull), field);
    EXPECT_EQ(decodeLittleEndian<uint64_t>(field), 0x8877665544332211ull);
    EXPECT_EQ(decodeLittleEndian<uint32_t>(field + 4), 0x88776655u);
}

// What is left is counted from the stream's position, and a read that would
// cross the end answers false; reading nothing always succeeds.
TEST(BinaryFileTest, ReadsStopAtTheEndOfTheFile) {
    FILE* const file = testfiles::tempFileWith("abcdef");
    // FileHandle owns the stream and closes it when the test ends.
    const FileHandle owned(file);
    EXPECT_EQ(bytesLeftInFile(file), 6);
    char bytes[8] = {};
    EXPECT_TRUE(readExactly(file, bytes, 0));
    EXPECT_TRUE(readExactly(file, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "abcd");
    EXPECT_EQ(bytesLeftInFile(file), 2);
    // With two bytes left, a three-byte read fails but still uses up those two, as the following
    // count of zero shows.
    EXPECT_FALSE(readExactly(file, bytes, 3));
    EXPECT_EQ(bytesLeftInFile(file), 0);
    EXPECT_TRUE(readExactly(file, bytes, 0));
}

// Opens that fail, reads that fail part-way and writes that are abandoned
// leave no stream open behind them.
TEST(BinaryFileTest, NoStreamStaysOpenAfterAFailedOpenReadOrWrite) {
    const testfiles::TempDir dir;
    // A directory given an image name, so each helper meets something that exists but is not a
    // regular file.
    const std::string folder = dir.file("folder.png");
    std::filesystem::create_directory(folder);
    const std::string damaged = dir.file("damaged.png");
    // Forty bytes of 'x' make a file the loader reports as having a damaged header.
    testfiles::writeFile(damaged, std::string(40, 'x'));
    std::string problem;
    int width = 0;
    int height = 0;
    // The lambdas capture by reference and share width, height and problem; each runs only inside
    // its own before-and-after descriptor count.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a missing file", [&] { return openFile(dir.file("missing"), "rb") == nullptr; }},
        {"a folder is no file", [&] { return !FileManager::fileExists(folder); }},
        {"a folder has no size", [&] { return FileManager::getFileSize(folder) == -1; }},
        {"a folder cannot be read", [&] {
             return !ImageLoader::readImageSize(folder.c_str(), width, height, problem) &&
                    problem == "the file cannot be read";
         }},
        {"a damaged header", [&] {
             return !ImageLoader::readImageSize(damaged.c_str(), width, height, problem) &&
                    problem == "its header is damaged";
         }},
        {"an abandoned write", [&] {
             // When the writer callback returns false, the write reports failure and no "out.tmp"
             // file is left in the folder.
             return !FileManager::writeFileDurably(dir.file("out"), [](FILE*) { return false; }) &&
                    !FileManager::fileExists(dir.file("out.tmp"));
         }},
        {"a handle left by an exception", [&] {
             try {
                 // The handle is destroyed while the exception unwinds, which must close its
                 // stream before the count is taken again.
                 const FileHandle file = openFile(damaged, "rb");
                 throw std::runtime_error("left");
             } catch (const std::runtime_error&) {
             }
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const size_t before = openDescriptorCount();
        EXPECT_TRUE(c.second());
        EXPECT_EQ(openDescriptorCount(), before);
    }
}
