/*
 * Tests of the Utils time functions, number-to-text and string helpers, random ranges and
 * wide-string conversions, plus one test of Date. The time tests check program time both under a
 * StoppedClock, which freezes time while in scope and moves only when advanced, and under the
 * running clock. itoa, copyFragmentOfStringIntoNewString, stringToWCharPtr and getCurrentDate
 * return heap objects that the caller frees; the death tests check the fatal reports for arguments
 * out of range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Date.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "Utils.h"

using testing::ExitedWithCode;

TEST(UtilsTest, TimeStartsWithinTheFirstSecondAndCountsMilliseconds) {
    const testclock::StoppedClock clock;
    const int first = Utils::getTime();
    const int64_t firstMicro = Utils::getMicrosecondTime();
    // Program time begins near zero, within the first second.
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 999);
    EXPECT_GE(firstMicro, 0);
    EXPECT_LE(firstMicro, 999999);
    // The milliseconds equal the microseconds divided by 1000.
    EXPECT_EQ(first, firstMicro / 1000);

    clock.advanceMicroseconds(200000);
    EXPECT_EQ(Utils::getTime() - first, 200);
    EXPECT_EQ(Utils::getMicrosecondTime() - firstMicro, 200000);
}

TEST(UtilsTest, RunningClockFollowsRealTime) {
    const int first = Utils::getTime();
    const int64_t firstMicro = Utils::getMicrosecondTime();
    Utils::sleepMs(200);
    // 199 instead of 200 allows for the two readings falling on different millisecond boundaries.
    EXPECT_GE(Utils::getTime() - first, 199);
    EXPECT_GE(Utils::getMicrosecondTime() - firstMicro, 199000);
}

TEST(UtilsTest, RestartedClockGoesOnFromWhereItStood) {
    int64_t stoppedAt = 0;
    {
        const testclock::StoppedClock clock;
        // Advances a stopped clock by 60 s; the readings stay fixed until the clock is destroyed.
        clock.advanceMs(60000);
        stoppedAt = Utils::getMicrosecondTime();
        EXPECT_EQ(Utils::getMicrosecondTime(), stoppedAt) << "stopped";
    }
    // Once the clock runs again, time continues from where it stood and does not jump back.
    EXPECT_GE(Utils::getMicrosecondTime(), stoppedAt);
    Utils::sleepMs(2);
    EXPECT_GT(Utils::getMicrosecondTime(), stoppedAt) << "running again";
}

TEST(UtilsTest, TimeNeverRunsBackwards) {
    int previous = Utils::getTime();
    int64_t previousMicro = Utils::getMicrosecondTime();
    // 100000 reads in a row, each no earlier than the one before.
    for (int i = 0; i < 100000; i++) {
        const int now = Utils::getTime();
        const int64_t nowMicro = Utils::getMicrosecondTime();
        ASSERT_GE(now, previous);
        ASSERT_GE(nowMicro, previousMicro);
        previous = now;
        previousMicro = nowMicro;
    }
}

TEST(UtilsTest, ItoaSizesItsBufferExactly) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {{0, "0"}, {-5, "-5"}, {100, "100"}, {9, "9"}, {10, "10"}, {-10, "-10"},
                          {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        char* const text = Utils::itoa(c.value);
        EXPECT_STREQ(text, c.text);
        delete[] text;
    }
}

TEST(UtilsDeathTest, ItoaConstAcceptsItsRangeOnly) {
    // The bounds are exclusive: six digits, or a minus sign and five digits, are the most
    // accepted.
    EXPECT_STREQ(Utils::itoaConst(999999), "999999");
    EXPECT_STREQ(Utils::itoaConst(-99999), "-99999");
    const std::string pattern =
        testfiles::fatalReportPattern("vellux_src/Utils", "n > -100000 && n < 1000000", "itoaConst problem");
    EXPECT_EXIT(Utils::itoaConst(1000000), ExitedWithCode(1), testing::ContainsRegex(pattern));
    EXPECT_EXIT(Utils::itoaConst(-100000), ExitedWithCode(1), testing::ContainsRegex(pattern));
}

TEST(UtilsDeathTest, CopyFragmentCopiesAndStopsAtTheEndOfTheText) {
    // The range is half-open, so [1, 3) of "abcdef" is "bc".
    char* const middle = Utils::copyFragmentOfStringIntoNewString("abcdef", 1, 3);
    EXPECT_STREQ(middle, "bc");
    delete[] middle;
    // An end beyond the text is clipped at its end.
    char* const pastEnd = Utils::copyFragmentOfStringIntoNewString("abc", 1, 50);
    EXPECT_STREQ(pastEnd, "bc");
    delete[] pastEnd;
    // An empty range, where the beginning equals the end, is fatal.
    EXPECT_EXIT(Utils::copyFragmentOfStringIntoNewString("abcdef", 3, 3), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/Utils", "beginning < end", "copyFragmentOfStringIntoNewString: end <= beginning")));
}

// Numbers in messages read back as exactly the value, in as few digits as
// that takes; a float is written as a float, not as the double it widens to.
TEST(UtilsTest, ExactTextReadsBackAsTheValue) {
    EXPECT_EQ(Utils::exactText(2147483648.0), "2147483648");
    EXPECT_EQ(Utils::exactText(-2147483649.5), "-2147483649.5");
    EXPECT_EQ(Utils::exactText(0.1), "0.1");
    EXPECT_EQ(Utils::exactText(1e300), "1e+300");
    // 2^53 + 1 has no double representation and rounds to 2^53, so the text shows the stored
    // value.
    EXPECT_EQ(Utils::exactText(9007199254740993.0), "9007199254740992");
    EXPECT_EQ(Utils::exactText(7.0), "7");
    EXPECT_EQ(Utils::exactText(0.1f), "0.1");
    // Shortest text that reads back as this float; as a double the same value would need more
    // digits.
    EXPECT_EQ(Utils::exactText(1.f / 3.f), "0.33333334");
    EXPECT_EQ(Utils::exactText(16777216.f), "16777216");
}

TEST(UtilsTest, RandomStaysInItsRange) {
    // A fixed seed makes every run draw the same values.
    std::srand(7);
    for (int i = 0; i < 10000; i++) {
        // The float form may return its upper bound; the int form stays below it.
        const float f = Utils::random(1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        const int n = Utils::random(6);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 6);
    }
}

TEST(UtilsTest, WideStringConversions) {
    wchar_t* const wide = Utils::stringToWCharPtr("hello");
    EXPECT_EQ(std::wstring(wide), L"hello");
    delete[] wide;

    // Invalid in the "C" locale: the array is still terminated.
    wchar_t* const invalid = Utils::stringToWCharPtr("a\xff" "b");
    // The conversion may stop at the invalid byte, so only an upper bound on the length is
    // checked.
    EXPECT_LE(std::wcslen(invalid), 3u);
    delete[] invalid;

    const std::wstring signExtended = Utils::stringToWstring("A\xe9");
    ASSERT_EQ(signExtended.size(), 2u);
    EXPECT_EQ(signExtended[0], L'A');
    // Each char is widened by value, so a byte with its high bit set is sign-extended.
    EXPECT_EQ(signExtended[1], static_cast<wchar_t>(static_cast<signed char>('\xe9')));
    // Going back, each wide character keeps only its low byte: 0x1e9 gives 0xe9.
    EXPECT_EQ(Utils::wstringToString(std::wstring(L"A") + static_cast<wchar_t>(0x1e9)), "A\xe9");
}

TEST(DateTest, YearsOfDifferenceLooksAtYearsOnly) {
    // Only the year fields are compared, and the result is positive in either order: these dates
    // are barely more than a year apart but give 2.
    EXPECT_EQ(Date(2011, 1, 1).getYearsOfDifference(Date(2009, 12, 31)), 2);
    EXPECT_EQ(Date(2009, 12, 31).getYearsOfDifference(Date(2011, 1, 1)), 2);
    // A new Date that the caller must delete.
    Date* const today = Date::getCurrentDate();
    EXPECT_GE(today->year, 2024);
    EXPECT_GE(today->month, 1);
    EXPECT_LE(today->month, 12);
    EXPECT_GE(today->day, 1);
    EXPECT_LE(today->day, 31);
    delete today;
}
