/*
 * Tests the file form of CubeTypeRecord: six names, each an int32 length followed by its bytes,
 * then one byte for each of the three flags and one for collidable. Records are written to temp
 * files and read back. Hand-built byte strings check how reading cuts names and turns bytes into
 * flags. Death tests check that a bad length or a file cut short ends the process with code 1 and
 * a fatal report naming the failed condition.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CubeType.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// Copies the value's bytes in the machine's own order, the order in which the record's lengths are
// compared.
std::string int32Bytes(int32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string nameBytes(const std::string& name) {
    return int32Bytes(int32_t(name.size())) + name;
}

CubeTypeRecord readFrom(const std::string& bytes) {
    FILE* file = testfiles::tempFileWith(bytes);
    // Reads exactly one record and closes the file; this is the body each death test runs.
    const CubeTypeRecord record = CubeTypeRecord::read(file);
    fclose(file);
    return record;
}

const char* const TRUNCATED = "Truncated cube type record";
const char* const BAD_LENGTH = "Corrupt cube type record: bad name length";

// Picks the failed condition by comparing the message pointer with TRUNCATED, so callers must pass
// one of the two constants, not an equal copy of the text.
std::string recordFatalPattern(const char* message) {
    const char* condition =
        message == TRUNCATED ? "wholeRecord" : "length >= 0 && length <= bytesLeftInFile(file)";
    return testfiles::fatalReportPattern("src/CubeType", condition, message);
}

} // namespace

TEST(CubeTypeRecordTest, WritesNamesThenFourFlagBytes) {
    CubeTypeRecord record;
    const std::string names[6] = {"grass.png", "dirt.png", "", "side.png", "side.png", "x"};
    for (int i = 0; i < 6; i++) {
        record.names[i] = names[i];
    }
    record.flags[0] = true;
    record.flags[1] = false;
    record.flags[2] = true;
    record.collidable = true;

    FILE* file = tmpfile();
    record.write(file);
    std::string expected;
    for (const std::string& name : names) {
        expected += nameBytes(name);
    }
    // Three flags, then collidable, one byte each, written as 1 or 0.
    expected += std::string("\x01\x00\x01\x01", 4);
    EXPECT_EQ(testfiles::contentOf(file), expected);
    // The lengths take 6 * 4 bytes and the names add 9 + 8 + 0 + 8 + 8 + 1 (the empty name adds
    // nothing, so it is left out of the sum); the four flag bytes bring the total to 62.
    EXPECT_EQ(expected.size(), 6 * 4 + 9 + 8 + 8 + 8 + 1 + 4u);
    fclose(file);
}

TEST(CubeTypeRecordTest, RoundTrips) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        bool flags[3];
        bool collidable;
    };
    const std::vector<Case> cases = {
        {"all names empty", {"", "", "", "", "", ""}, {true, true, true}, false},
        {"mixed", {"top.png", "", "sub/front.png", "back.png", "l", "right.jpg"}, {false, true, false}, true},
        {"all flags clear", {"a", "b", "c", "d", "e", "f"}, {false, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CubeTypeRecord record;
        for (int i = 0; i < 6; i++) {
            record.names[i] = c.names[size_t(i)];
        }
        for (int i = 0; i < 3; i++) {
            record.flags[i] = c.flags[i];
        }
        record.collidable = c.collidable;

        FILE* file = tmpfile();
        // Two records back to back show that a read stops at the end of its own record and the
        // next read starts the next one.
        record.write(file);
        record.write(file);
        rewind(file);
        for (int copy = 0; copy < 2; copy++) {
            const CubeTypeRecord back = CubeTypeRecord::read(file);
            for (int i = 0; i < 6; i++) {
                EXPECT_EQ(back.names[i], c.names[size_t(i)]);
            }
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(back.flags[i], c.flags[i]);
            }
            EXPECT_EQ(back.collidable, c.collidable);
        }
        EXPECT_EQ(fgetc(file), EOF) << "each read takes exactly one record";
        fclose(file);
    }
}

TEST(CubeTypeRecordTest, NameEndsAtItsFirstZeroByteAndAnyNonZeroFlagIsTrue) {
    // The first name stores 14 bytes with a zero after the file name, and the second begins with a
    // zero. The flag bytes are 2, 0, 0xff and 0x80, followed by four trailing bytes.
    const std::string bytes = nameBytes(std::string("stone.png\0junk", 14)) + nameBytes(std::string("\0abc", 4)) +
                              nameBytes("b") + nameBytes("c") + nameBytes("d") + nameBytes("e") +
                              std::string("\x02\x00\xff\x80", 4) + "next";
    FILE* file = testfiles::tempFileWith(bytes);
    const CubeTypeRecord record = CubeTypeRecord::read(file);
    EXPECT_EQ(record.names[0], "stone.png");
    EXPECT_EQ(record.names[1], "");
    EXPECT_EQ(record.names[2], "b");
    EXPECT_TRUE(record.flags[0]);
    EXPECT_FALSE(record.flags[1]);
    EXPECT_TRUE(record.flags[2]);
    EXPECT_TRUE(record.collidable);
    char rest[5] = {};
    EXPECT_EQ(fread(rest, 1, 4, file), 4u) << "the dropped bytes of the cut name were read";
    EXPECT_STREQ(rest, "next");
    fclose(file);
}

TEST(CubeTypeRecordTest, CorruptOrTruncatedRecordIsFatal) {
    const std::string fiveNames = nameBytes("a") + nameBytes("b") + nameBytes("c") + nameBytes("d") + nameBytes("e");
    struct Case {
        const char* label;
        std::string bytes;
        const char* message;
    };
    // A length above the bytes left, even by one, is a bad length. Running out of bytes while
    // reading a length or the flags is a truncation, and so is an empty file.
    const std::vector<Case> cases = {
        {"negative name length", int32Bytes(-1) + "abcd", BAD_LENGTH},
        {"name length beyond the file", int32Bytes(0x7fffffff) + "abcd", BAD_LENGTH},
        {"name length one past the end", int32Bytes(5) + "abcd", BAD_LENGTH},
        {"file ends inside a length", std::string("\x03\x00", 2), TRUNCATED},
        {"file ends before the flags", fiveNames + nameBytes("f") + std::string("\x01\x01", 2),
         TRUNCATED},
        {"empty file", "", TRUNCATED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each read runs in a child process that must exit with code 1 and write a report matching
        // the pattern.
        EXPECT_EXIT(readFrom(c.bytes), ExitedWithCode(1), testing::ContainsRegex(recordFatalPattern(c.message)));
    }
}
