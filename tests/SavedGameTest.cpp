#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "OutputCapture.h"
#include "SavedGame.h"
#include "TestFiles.h"

namespace {

// Little-endian bytes of a 32-bit value.
std::string le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; i++) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string record(const std::string& name, int32_t value) {
    return le32(uint32_t(name.size())) + name + le32(uint32_t(value));
}

std::string writtenBlock(const testfiles::TempDir& dir, const SavedGame::Variables& variables) {
    const std::string path = dir.file("block");
    FILE* const file = fopen(path.c_str(), "wb");
    EXPECT_TRUE(SavedGame::writeVariables(file, variables));
    fclose(file);
    return testfiles::readFile(path);
}

struct ReadResult {
    bool complete;
    SavedGame::Variables variables;
    std::string errors;
};

// Reads the block from a file holding exactly those bytes; the map starts
// with a variable that any read must drop.
ReadResult readBlock(const testfiles::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("block");
    testfiles::writeFile(path, bytes);
    ReadResult result;
    result.variables["stale"] = 99;
    FILE* const file = fopen(path.c_str(), "rb");
    StderrCapture stderrCapture;
    result.complete = SavedGame::readVariables(file, result.variables);
    result.errors = stderrCapture.take();
    fclose(file);
    return result;
}

} // namespace

TEST(SavedGameTest, DefaultNameIsTheWorldFileWithoutItsFolder) {
    const char* const cases[][2] = {
        {"world.dat", "world.dat.savegame"},
        {"maps/world.dat", "world.dat.savegame"},
        {"/abs/maps/island.dat", "island.dat.savegame"},
        {"maps\\cave.dat", "cave.dat.savegame"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SavedGame::defaultFileName(c[0]), c[1]) << c[0];
    }
}

// The count, then per variable its name length, its name and its value, in
// byte order of the names.
TEST(SavedGameTest, VariablesBlockIsWrittenByteForByteInNameOrder) {
    const testfiles::TempDir dir;
    EXPECT_EQ(writtenBlock(dir, {}), le32(0));
    EXPECT_EQ(writtenBlock(dir, {{"score", 12}}),
              std::string("\x01\x00\x00\x00\x05\x00\x00\x00score\x0C\x00\x00\x00", 17));
    EXPECT_EQ(writtenBlock(dir, {{"a", 1}, {"B", -2}, {"", 7}}),
              le32(3) + record("", 7) + record("B", -2) + record("a", 1));
}

TEST(SavedGameTest, VariablesBlockReadsBackWhatWasWritten) {
    const testfiles::TempDir dir;
    const SavedGame::Variables variables = {{"score", 12}, {"lives", -3}, {"x", 2147483647}, {"y", -2147483647 - 1}};
    const ReadResult result = readBlock(dir, writtenBlock(dir, variables));
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.variables, variables);
    EXPECT_EQ(result.errors, "");
}

// A file of only the player's record has no block: the variables are emptied
// without complaint. A name keeps its bytes up to the first zero byte, and a
// name met twice keeps the later value.
TEST(SavedGameTest, ReadingEmptiesTheVariablesAndFollowsTheFileAsItStands) {
    const testfiles::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        SavedGame::Variables expected;
    };
    const Case cases[] = {
        {"no block", "", {}},
        {"empty block", le32(0), {}},
        {"zero byte in a name", le32(1) + record(std::string("ab\0cd", 5), 4), {{"ab", 4}}},
        {"name twice", le32(2) + record("n", 1) + record("n", 2), {{"n", 2}}},
        {"empty name", le32(1) + record("", 5), {{"", 5}}},
        {"bytes after the block", le32(1) + record("n", 1) + "junk", {{"n", 1}}},
    };
    for (const Case& c : cases) {
        const ReadResult result = readBlock(dir, c.bytes);
        EXPECT_TRUE(result.complete) << c.what;
        EXPECT_EQ(result.variables, c.expected) << c.what;
        EXPECT_EQ(result.errors, "") << c.what;
    }
}

// A truncated block or a length that the file cannot hold is damage: an
// error line, and the variables are left exactly as they were.
TEST(SavedGameTest, DamagedBlockChangesNothingAndGivesAnErrorLine) {
    const testfiles::TempDir dir;
    const std::string good = record("a", 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"count cut short", le32(1).substr(0, 3)},
        {"more records counted than present", le32(3) + good},
        {"absurd count", le32(0xFFFFFFFFu) + good},
        {"length cut short", le32(2) + good + "\x02\x00"},
        {"absurd length", le32(2) + good + le32(0xFFFFFFF0u) + "bb" + le32(5)},
        {"length past the end", le32(2) + good + le32(6) + "bbbbbb"},
        {"name cut short", le32(2) + good + le32(4) + "bb"},
        {"value cut short", le32(2) + good + le32(2) + "bb" + "\x05"},
    };
    for (const Case& c : cases) {
        const ReadResult result = readBlock(dir, c.bytes);
        EXPECT_FALSE(result.complete) << c.what;
        EXPECT_EQ(result.variables, (SavedGame::Variables{{"stale", 99}})) << c.what;
        EXPECT_EQ(result.errors.rfind("ERROR : Damaged saved game: ", 0), 0u) << c.what << ": " << result.errors;
    }
}

TEST(SavedGameTest, FieldsAreLittleEndianAndReadsAtTheEndLeaveTheValue) {
    const testfiles::TempDir dir;
    const std::string path = dir.file("fields");
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_TRUE(SavedGame::writeInt32(file, -2));
    EXPECT_TRUE(SavedGame::writeFloat32(file, 1.5f));
    fclose(file);
    EXPECT_EQ(testfiles::readFile(path), std::string("\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F", 8));

    file = fopen(path.c_str(), "rb");
    int32_t integer = 0;
    float real = 0.f;
    EXPECT_TRUE(SavedGame::readInt32(file, integer));
    EXPECT_TRUE(SavedGame::readFloat32(file, real));
    EXPECT_EQ(integer, -2);
    EXPECT_EQ(real, 1.5f);
    integer = 42;
    real = 4.25f;
    EXPECT_FALSE(SavedGame::readInt32(file, integer));
    EXPECT_FALSE(SavedGame::readFloat32(file, real));
    EXPECT_EQ(integer, 42);
    EXPECT_EQ(real, 4.25f);
    fclose(file);
}
