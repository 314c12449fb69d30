/*
 * Tests the record form of CubeZone and its corner-distance and shadow-clearing helpers. A record
 * is a 32-byte header (center, size, type, reserved) followed by six int32 counts, one per face,
 * each followed by that many stored points. A count of -1 marks a flagged face that stores no
 * points. Zones are written with writeRecord, read back through the FILE constructor and compared
 * byte for byte. Death tests cover corrupt and cut records. ByteReader runs cover
 * countPlainRecords and appendRecords over many records in one buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "CubeZone.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// Raw bytes of the value as laid out in memory, so a Float3 gives its three floats.
template <class T>
std::string bytesOf(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string headerBytes(const Float3& center, const Float3& size, int32_t type, int32_t reserved) {
    return bytesOf(center) + bytesOf(size) + bytesOf(type) + bytesOf(reserved);
}

// Writes through a fresh temp file and returns all of it, so the result is exactly one record.
std::string recordOf(const CubeZone& zone, bool fastShadows) {
    FILE* file = tmpfile();
    zone.writeRecord(file, fastShadows);
    const std::string bytes = testfiles::contentOf(file);
    fclose(file);
    return bytes;
}

CubeZone zoneFrom(const std::string& bytes) {
    FILE* file = testfiles::tempFileWith(bytes);
    CubeZone zone(file);
    fclose(file);
    return zone;
}

// A zone with shadow data on every face: lists of 3, 6, 0, 3 points, face 2
// flagged with a list, face 5 flagged without one.
CubeZone shadedZone() {
    // Face 1 gets six points and faces 0, 2 and 3 three each; faces 4 and 5 keep empty lists.
    CubeZone zone(Float3(15.f, -25.f, 35.f), Float3(10.f, 30.f, 50.f), 3);
    for (int i = 0; i < 3; i++) {
        zone.shadowTriangles[0].push_back(Float3(-5.f, float(i), 0.5f));
        zone.shadowTriangles[2].push_back(Float3(1.f, -15.f, float(i)));
        zone.shadowTriangles[3].push_back(Float3(0.25f, 15.f, float(-i)));
    }
    for (int i = 0; i < 6; i++) {
        zone.shadowTriangles[1].push_back(Float3(5.f, float(i), -float(i)));
    }
    zone.faceShadowed[2] = true;
    zone.faceShadowed[5] = true;
    return zone;
}

// Builds a 56-byte record with every count zero except shadowedFace's, which is -1. Passing -1 as
// shadowedFace matches no face and gives a record with no shadow data at all.
std::string plainRecord(int32_t shadowedFace) {
    std::string bytes = headerBytes(Float3(1.f, 2.f, 3.f), Float3(10.f, 20.f, 30.f), 4, 9);
    for (int k = 0; k < 6; k++) {
        bytes += bytesOf(k == shadowedFace ? int32_t(-1) : int32_t(0));
    }
    return bytes;
}

} // namespace

// A new zone is saved with its place and type and no shadow data, with fast
// shadows or without, and reads back the same.
TEST(CubeZoneTest, NewZoneIsSavedWithoutShadowData) {
    const CubeZone zone(Float3(1.f, 2.f, 3.f), Float3(10.f, 20.f, 30.f), 4);
    // A new zone writes reserved as 0, and the 24 zero bytes are six zero counts.
    const std::string expected =
        headerBytes(Float3(1.f, 2.f, 3.f), Float3(10.f, 20.f, 30.f), 4, 0) + std::string(24, '\0');
    for (const bool fastShadows : {false, true}) {
        EXPECT_EQ(recordOf(zone, fastShadows), expected) << "fast shadows " << fastShadows;
    }
    const CubeZone back = zoneFrom(expected);
    EXPECT_EQ(back.getType(), 4);
    EXPECT_EQ(back.getCenter(), Float3(1.f, 2.f, 3.f));
    EXPECT_EQ(back.getSize(), Float3(10.f, 20.f, 30.f));
    EXPECT_EQ(back.getReserved(), 0);
    for (int k = 0; k < 6; k++) {
        EXPECT_TRUE(back.shadowTriangles[k].empty());
        EXPECT_FALSE(back.faceShadowed[k]);
    }
}

TEST(CubeZoneTest, RecordWithFastShadowsHoldsSixZeroCounts) {
    const std::string bytes = recordOf(shadedZone(), true);
    // 32 header bytes plus six 4-byte counts: with fast shadows, the shaded zone's points and
    // flags are all dropped.
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes, headerBytes(Float3(15.f, -25.f, 35.f), Float3(10.f, 30.f, 50.f), 3, 0) + std::string(24, '\0'));

    const CubeZone back = zoneFrom(bytes);
    for (int k = 0; k < 6; k++) {
        EXPECT_TRUE(back.shadowTriangles[k].empty());
        EXPECT_FALSE(back.faceShadowed[k]);
    }
}

TEST(CubeZoneTest, RecordWithoutFastShadowsKeepsListsAndFlags) {
    const CubeZone zone = shadedZone();
    const std::string bytes = recordOf(zone, false);

    std::string expected = headerBytes(zone.getCenter(), zone.getSize(), 3, 0);
    for (int k = 0; k < 6; k++) {
        // A flagged face is written as -1 and its list is skipped even when non-empty, as face 2
        // with its three points shows.
        const int32_t count = zone.faceShadowed[k] ? -1 : int32_t(zone.shadowTriangles[k].size());
        expected += bytesOf(count);
        if (!zone.faceShadowed[k]) {
            for (const Float3& point : zone.shadowTriangles[k]) {
                expected += bytesOf(point);
            }
        }
    }
    EXPECT_EQ(bytes, expected);
    // 32 + 6 * 4 + 12 points of 12 bytes each = 200 bytes.
    EXPECT_EQ(bytes.size(), 32u + 6 * 4 + (3 + 6 + 3) * 12u) << "the flagged face's list is not stored";

    const CubeZone back = zoneFrom(bytes);
    EXPECT_EQ(back.getCenter(), zone.getCenter());
    EXPECT_EQ(back.getSize(), zone.getSize());
    EXPECT_EQ(back.getType(), 3);
    const bool flags[6] = {false, false, true, false, false, true};
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(back.faceShadowed[k], flags[k]);
        // Face 2's points do not come back, because only its -1 was stored.
        const std::vector<Float3> expectedList = flags[k] ? std::vector<Float3>() : zone.shadowTriangles[k];
        EXPECT_EQ(back.shadowTriangles[k], expectedList);
    }
    EXPECT_EQ(recordOf(back, false), bytes) << "reading and writing again changes nothing";
}

TEST(CubeZoneTest, ReservedValueAndAnyTypeIdAreKeptAsRead) {
    for (const int32_t type : {0, 7, -3, 100000}) {
        SCOPED_TRACE(type);
        const std::string bytes =
            headerBytes(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), type, 0x12345678) + std::string(24, '\0');
        const CubeZone zone = zoneFrom(bytes);
        EXPECT_EQ(zone.getType(), type);
        EXPECT_EQ(zone.getReserved(), 0x12345678);
        // Writing with fast shadows gives back the same bytes, so the reserved value read is
        // written again unchanged.
        EXPECT_EQ(recordOf(zone, true), bytes);
    }
}

TEST(CubeZoneTest, ShadowCountsOnReading) {
    struct Case {
        int32_t count;
        bool flag;
    };
    // -1 flags the face; 0 and other negative counts give an empty list.
    for (const Case& c : {Case{0, false}, Case{-1, true}, Case{-2, false}, Case{INT32_MIN, false}}) {
        // Only face 4 carries the count under test; the other five read 0.
        SCOPED_TRACE(c.count);
        std::string bytes = headerBytes(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), 0, 0);
        for (int k = 0; k < 6; k++) {
            bytes += bytesOf(k == 4 ? c.count : int32_t(0));
        }
        const CubeZone zone = zoneFrom(bytes);
        for (int k = 0; k < 6; k++) {
            EXPECT_TRUE(zone.shadowTriangles[k].empty());
            EXPECT_EQ(zone.faceShadowed[k], k == 4 && c.flag);
        }
    }
}

// A count of 4 is not a multiple of three, yet all four points are read and written back. The 20
// zero bytes are the remaining five counts.
TEST(CubeZoneTest, IncompleteTriangleIsReadAsStored) {
    std::string bytes = headerBytes(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), 0, 0);
    bytes += bytesOf(int32_t(4));
    for (int i = 0; i < 4; i++) {
        bytes += bytesOf(Float3(float(i), 0.f, 0.f));
    }
    bytes += std::string(20, '\0');
    const CubeZone zone = zoneFrom(bytes);
    EXPECT_EQ(zone.shadowTriangles[0].size(), 4u);
    EXPECT_EQ(recordOf(zone, false), bytes);
}

TEST(CubeZoneTest, CorruptOrTruncatedRecordIsFatal) {
    const std::string header = headerBytes(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), 0, 0);
    const std::string onePoint = bytesOf(Float3(1.f, 2.f, 3.f));
    const std::string truncated =
        testfiles::fatalReportPattern("src/CubeZone", "wholeRecord", "Truncated zone record");
    const std::string badCount = testfiles::fatalReportPattern(
        "src/CubeZone", "count <= bytesLeftInFile(file) / long(sizeof(Float3))", "Corrupt zone record: bad shadow count");
    struct Case {
        const char* label;
        std::string bytes;
        const std::string& pattern;
    };
    // A count is checked against the bytes left divided by 12 before any point is read. Huge
    // counts and one-too-many counts fail there. So does a cut point, since 8 bytes left / 12 = 0
    // is below a count of 1. A header cut to 30 of its 32 bytes, or only five of the six counts,
    // is a truncation.
    const std::vector<Case> cases = {
        {"huge count", header + bytesOf(int32_t(0x7fffffff)) + onePoint, badCount},
        {"count one point past the end", header + bytesOf(int32_t(2)) + onePoint, badCount},
        {"ends inside the header", header.substr(0, 30), truncated},
        {"ends before the last count", header + std::string(20, '\0'), truncated},
        {"ends inside a point", header + bytesOf(int32_t(1)) + onePoint.substr(0, 8), badCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(zoneFrom(c.bytes), ExitedWithCode(1), testing::ContainsRegex(c.pattern));
    }
}

TEST(CubeZoneTest, DistancesToTheCorners) {
    // Half extents are (1, 2, 3), so the corners lie at x 9 or 11, y -2 or 2, z -3 or 3.
    const CubeZone zone(Float3(10.f, 0.f, 0.f), Float3(2.f, 4.f, 6.f), 0);
    struct Case {
        Float3 point;
        float smallest;
        float biggest;
    };
    // From the center every corner is sqrt(1 + 4 + 9) away. At corner (11, 2, 3) the nearest
    // distance is 0 and the farthest corner is offset (2, 4, 6). From (21, 2, 3) the nearest
    // corner is 10 away and the farthest is offset (12, 4, 6).
    const std::vector<Case> cases = {
        {Float3(10.f, 0.f, 0.f), std::sqrt(14.f), std::sqrt(14.f)},
        {Float3(11.f, 2.f, 3.f), 0.f, std::sqrt(4.f + 16.f + 36.f)},
        {Float3(21.f, 2.f, 3.f), 10.f, std::sqrt(144.f + 0.f + 0.f + 16.f + 36.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point);
        EXPECT_FLOAT_EQ(zone.getSmallestDistanceTo(c.point), c.smallest);
        EXPECT_FLOAT_EQ(zone.getBiggestDistanceTo(c.point), c.biggest);
    }
}

TEST(CubeZoneTest, RemoveShadowsEmptiesListsAndFlags) {
    CubeZone zone = shadedZone();
    // The copy is taken before clearing, to show that its lists and flags are separate from the
    // original's.
    const CubeZone copy = zone;
    zone.removeShadows();
    for (int k = 0; k < 6; k++) {
        EXPECT_TRUE(zone.shadowTriangles[k].empty());
        EXPECT_FALSE(zone.faceShadowed[k]);
    }
    EXPECT_EQ(copy.shadowTriangles[1].size(), 6u) << "a copy has its own lists";
    EXPECT_TRUE(copy.faceShadowed[5]);
}

// Records without shadow points are counted and read a run at a time; every
// record reads as it does alone, and the reader ends after the last one.
TEST(CubeZoneTest, RecordsReadInRunsMatchRecordsReadAlone) {
    const std::string plain = plainRecord(-1);
    const std::string flagged = plainRecord(3);
    const std::string withPoints = recordOf(shadedZone(), false);
    std::string otherNegative = headerBytes(Float3(0.f, 0.f, 0.f), Float3(10.f, 10.f, 10.f), 2, 0);
    otherNegative += bytesOf(int32_t(0)) + bytesOf(int32_t(-2)) + std::string(16, '\0');
    struct Case {
        const char* label;
        std::vector<std::string> records;
        int32_t plainFirst;
        bool shadowData;
    };
    // plainFirst counts the records before the first one with a stored point or a count below -1;
    // a -1 count still counts as plain. appendRecords returns true only in the cases with a
    // flagged face or stored points. A -2 count therefore stops the plain run but reads as no
    // shadow data.
    const std::vector<Case> cases = {
        {"none", {}, 0, false},
        {"plain only", {plain, plain, plain}, 3, false},
        {"a flagged face", {plain, flagged, plain}, 3, true},
        {"points between plain records", {plain, withPoints, plain, plain}, 1, true},
        {"points first", {withPoints, plain}, 0, true},
        {"a count below -1", {plain, otherNegative, plain}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes;
        for (const std::string& record : c.records) {
            bytes += record;
        }
        FILE* const file = testfiles::tempFileWith(bytes);
        const FileBytes fileBytes(file);
        fclose(file);
        ByteReader reader(fileBytes);
        const int32_t count = int32_t(c.records.size());
        // countPlainRecords runs first on the same reader, and appendRecords still reads every
        // record afterwards, so counting leaves the reader's position where it was.
        EXPECT_EQ(CubeZone::countPlainRecords(reader, count), c.plainFirst);
        std::vector<CubeZone> zones;
        EXPECT_EQ(CubeZone::appendRecords(reader, count, zones), c.shadowData);
        // left() at 0 means the last record ended exactly at the end of the bytes.
        EXPECT_EQ(reader.left(), 0);
        ASSERT_EQ(zones.size(), c.records.size());
        for (size_t i = 0; i < zones.size(); i++) {
            // Each zone from the run must write the same bytes as its record read alone through
            // the FILE constructor.
            EXPECT_EQ(recordOf(zones[i], false), recordOf(zoneFrom(c.records[i]), false)) << "record " << i;
        }
    }
}

// A run stops at the count asked for and at a record cut short by the end.
TEST(CubeZoneTest, PlainRunsEndWithTheCountAndTheBytes) {
    const std::string plain = plainRecord(-1);
    // Two whole 56-byte records, then the first 40 bytes of a third.
    FILE* const file = testfiles::tempFileWith(plain + plain + plain.substr(0, 40));
    const FileBytes fileBytes(file);
    fclose(file);
    const ByteReader reader(fileBytes);
    EXPECT_EQ(CubeZone::countPlainRecords(reader, 1), 1);
    // Asking for 3 gives 2 because the third record is cut short; asking for 1 stops at 1, and
    // asking for 0 gives 0.
    EXPECT_EQ(CubeZone::countPlainRecords(reader, 3), 2);
    EXPECT_EQ(CubeZone::countPlainRecords(reader, 0), 0);
}
