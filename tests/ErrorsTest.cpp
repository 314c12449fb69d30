/*
 * Pins down the fatal-error reporting in Errors: the fixed trilingual abort text, the exact layout
 * of buildReport, and the paths that write that report to stderr and exit with code 1. Those paths
 * are printErrorAndQuit, FATAL_CHECK, FATAL_ERROR, failures on other threads, out-of-memory and
 * std::terminate. Death tests run each failing statement in a child process. They compare its
 * stderr either exactly, against a report rebuilt with buildReport, or through the regex from
 * testfiles::fatalReportPattern. printError alone is shown to print one line and return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>
#include <vector>

#include "Errors.h"
#include "OutputCapture.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

std::string reportOf(const char* condition, const char* message, unsigned long line = 42) {
    return "ERROR : " + Errors::buildReport("Dec 14 2026", "vellux_src/Camera", line, "15:26:00", condition,
                                            message) + "\n";
}

// A literal copy of the expected abort text, so any change to Errors::ABORT_TEXT shows up as a
// mismatch.
const std::string ABORT =
    "The program aborted unexpectedly. Please send these informations to the developing team for debug:\n\n"
    "Le programme a quitte inopinement. Merci d'envoyer les informations suivantes a l'equipe de developpement "
    "pour corriger le bug :\n\n"
    "El programa se interrumpe inesperadamente. Por favor enviase estas informaciones a el equipo de "
    "programacion para el depuracion del programa :\n\n";

} // namespace

TEST(ErrorsTest, AbortTextIsTheFixedTrilingualText) {
    EXPECT_EQ(std::string(Errors::ABORT_TEXT), ABORT);
    EXPECT_EQ(std::string(Errors::ABORT_TEXT).size(), 374u);
}

TEST(ErrorsTest, ReportCarriesEachPartInOrder) {
    struct Case {
        const char* condition;
        const char* message;
        std::string tail;
    };
    const Case cases[] = {
        {"a > b", "too small", "\nCondition: a > b\nMessage: too small\n"},
        {"a > b", nullptr, "\nCondition: a > b\n"},
        {nullptr, "should not be here", "\nMessage: should not be here\n"},
        {nullptr, nullptr, "\n"},
    };
    for (const Case& c : cases) {
        // The report is the abort text, then a newline, then labelled date, file, line and time
        // lines, then the program version. A Condition line and a Message line follow, each only
        // when given; with neither, only the closing newline remains.
        EXPECT_EQ(Errors::buildReport("Dec 14 2026", "src/WorldRegion", 0, "10:11:12", c.condition, c.message),
                  ABORT + "\n__DATE__ Dec 14 2026\n__FILE__ src/WorldRegion\n__LINE__ 0\n__TIME__ 10:11:12"
                          "\nProgram version: (unknown)" + c.tail);
    }
}

TEST(ErrorsDeathTest, PrintErrorAndQuitWritesTheWholeReportAndExitsWithOne) {
    // The matcher compares the child's whole stderr, so nothing may be printed before or after the
    // report.
    EXPECT_EXIT(Errors::printErrorAndQuit("Dec 14 2026", "vellux_src/Camera", 42, "15:26:00", "x < 3", "bad x"),
                ExitedWithCode(1), testing::Eq(reportOf("x < 3", "bad x")));
    EXPECT_EXIT(Errors::printErrorAndQuit("Dec 14 2026", "vellux_src/Camera", 42, "15:26:00", "x < 3", nullptr),
                ExitedWithCode(1), testing::Eq(reportOf("x < 3", nullptr)));
    EXPECT_EXIT(Errors::printErrorAndQuit("Dec 14 2026", "vellux_src/Camera", 42, "15:26:00", nullptr, "gone"),
                ExitedWithCode(1), testing::Eq(reportOf(nullptr, "gone")));
}

TEST(ErrorsDeathTest, FatalCheckReportsThisFileWithoutExtensionAndItsLine) {
    const int value = 3;
    // FATAL_CHECK records the line it is written on, which is the lambda on the next line. A line
    // inserted between them breaks the expectation.
    const unsigned long line = __LINE__ + 1;
    const auto failCheck = [&] { FATAL_CHECK(value == 4, "value must be four"); };
    // The file is reported as its path without the .cpp extension.
    const std::string expected =
        "ERROR : " + Errors::buildReport(__DATE__, "tests/ErrorsTest", line, __TIME__, "value == 4",
                                         "value must be four") + "\n";
    EXPECT_EXIT(failCheck(), ExitedWithCode(1), testing::Eq(expected));

    const unsigned long conditionOnlyLine = __LINE__ + 1;
    const auto failConditionOnly = [&] { FATAL_CHECK(value < 0); };
    EXPECT_EXIT(failConditionOnly(), ExitedWithCode(1),
                testing::Eq("ERROR : " + Errors::buildReport(__DATE__, "tests/ErrorsTest", conditionOnlyLine,
                                                             __TIME__, "value < 0", nullptr) + "\n"));

    const unsigned long messageOnlyLine = __LINE__ + 1;
    const auto failMessageOnly = [] { FATAL_ERROR("should not be here"); };
    EXPECT_EXIT(failMessageOnly(), ExitedWithCode(1),
                testing::Eq("ERROR : " + Errors::buildReport(__DATE__, "tests/ErrorsTest", messageOnlyLine,
                                                             __TIME__, nullptr, "should not be here") + "\n"));
}

TEST(ErrorsDeathTest, ConditionTextIsTheSourceTextBeforeMacroExpansion) {
    const char* const missing = NULL;
    // The condition is the argument's source text, so NULL stays NULL, and the message keeps its
    // escaped quotes.
    const auto failNull = [&] { FATAL_CHECK(missing != NULL, "no, \"text\""); };
    EXPECT_EXIT(failNull(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("tests/ErrorsTest", "missing != NULL",
                                                                     "no, \"text\"")));
    const auto failCall = [&] { FATAL_CHECK(std::max(1, 2) == 3 && missing != NULL); };
    EXPECT_EXIT(failCall(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "tests/ErrorsTest", "std::max(1, 2) == 3 && missing != NULL", nullptr)));
}

TEST(ErrorsDeathTest, PassingCheckDoesNothing) {
    FATAL_CHECK(1 + 1 == 2, "arithmetic");
    FATAL_CHECK(true);
    SUCCEED();
}

TEST(ErrorsDeathTest, FailureInAnotherThreadStillEndsWithTheReport) {
    const auto failInThread = [] {
        // A failure on a worker thread still ends the whole process with code 1 and the report.
        std::thread worker([] { FATAL_CHECK(false, "worker failed"); });
        worker.join();
    };
    EXPECT_EXIT(failInThread(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("tests/ErrorsTest", "false", "worker failed")));
}

TEST(ErrorsDeathTest, OutOfMemoryAndTerminateEndInTheReport) {
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's allocator reports huge requests itself
    const auto exhaust = [] {
        // volatile stops the compiler from folding or dropping the 2^62-byte request, so the
        // allocation really fails. The report then names Errors itself as its file and has no
        // condition.
        volatile size_t huge = static_cast<size_t>(1) << 62;
        char* volatile block = new char[huge];
        block[0] = 1;
    };
    EXPECT_EXIT(exhaust(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/Errors", nullptr, "out of memory")));
#endif
    // std::terminate also ends in an Errors report with exit code 1, instead of the default abort.
    EXPECT_EXIT(std::terminate(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/Errors", nullptr,
                                                                     "unexpected termination (std::terminate)")));
}

TEST(ErrorsTest, PrintErrorWritesOneLineAndReturns) {
    StderrCapture stderrCapture;
    // Unlike the fatal paths, printError returns; it writes only "ERROR : ", its text and a
    // newline.
    Errors::printError("x");
    EXPECT_EQ(stderrCapture.take(), "ERROR : x\n");
}

// A program that never named its version says so in its fatal report.
TEST(ErrorsDeathTest, ReportOfAProgramWithoutVersionSaysItIsUnknown) {
    // This test binary never sets a version, so the report's version line reads (unknown).
    EXPECT_EQ(Errors::getProgramVersion(), "(unknown)");
    EXPECT_EXIT(FATAL_CHECK(false, "no version"), ExitedWithCode(1),
                testing::ContainsRegex("\nProgram version: \\(unknown\\)\n"));
}
