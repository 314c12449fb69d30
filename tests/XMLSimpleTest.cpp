/*
 * Checks XMLSimple, a settings store whose four maps (strings, doubles, ints, bools) are filled by
 * loadFile from the typed sections under an XML root, written back by saveFile and listed by
 * print. Most tests write a file into a temporary folder, load it into a new store and compare the
 * maps. Texts that do not fit their section's kind are reported on stderr as ERROR lines, so
 * StderrCapture is set up before each load. Death tests run the call in a child process and expect
 * exit code 1 with a fatal report matching fatalPattern.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "OutputCapture.h"
#include "TestFiles.h"
#include "XMLSimple.h"

using testing::ExitedWithCode;

namespace {

// A store loaded from a settings file holding the given text.
XMLSimple loadText(const std::string& text) {
    // The file only has to exist while loadFile reads it; dir goes out of scope once the store has
    // been returned.
    const testfiles::TempDir dir;
    const std::string path = dir.file("world.xml");
    testfiles::writeFile(path, text);
    XMLSimple store;
    store.loadFile(path.c_str());
    return store;
}

// For example, settings("<int><a>1</a></int>") gives "<?xml
// version=\"1.0\"?>\n<settings><int><a>1</a></int></settings>\n". Other tests use a root named
// root, so the root's name does not matter.
std::string settings(const std::string& sections) {
    return "<?xml version=\"1.0\"?>\n<settings>" + sections + "</settings>\n";
}

// Gives a regex for ContainsRegex that names the XMLSimple source together with the failed
// condition and its message.
std::string fatalPattern(const char* condition, const char* message) {
    return testfiles::fatalReportPattern("vellux_src/XMLSimple", condition, message);
}

} // namespace

// A new store lists its four sections with nothing in them.
TEST(XMLSimpleTest, NewStorePrintsFourEmptySections) {
    // Every section header is printed, in the order string, double, int, bool, even when its map
    // is empty.
    const XMLSimple store;
    StdoutCapture printed;
    store.print();
    EXPECT_EQ(printed.take(), "string:\ndouble:\nint:\nbool:\n");
}

TEST(XMLSimpleTest, FourTypedSectionsFillTheirMaps) {
    // Only the typed sections directly under the root are read, so the int nested inside other is
    // ignored. Entity references such as &amp; and &lt; are decoded before the text is stored.
    const XMLSimple store = loadText(settings(
        "<bool><fast_shadows>true</fast_shadows><enable_water>0</enable_water></bool>"
        "<string><skybox_directory>images/sky</skybox_directory><title>a &amp; b &lt;c&gt;</title></string>"
        "<double><size_one_cube>0.5</size_one_cube><gravity>-9.81</gravity></double>"
        "<int><size_one_region>16</size_one_region></int>"
        "<other><int><ignored>1</ignored></int></other>"));
    EXPECT_EQ(store.strings,
              (std::map<std::string, std::string>{{"skybox_directory", "images/sky"}, {"title", "a & b <c>"}}));
    EXPECT_EQ(store.doubles, (std::map<std::string, double>{{"size_one_cube", 0.5}, {"gravity", -9.81}}));
    EXPECT_EQ(store.ints, (std::map<std::string, int>{{"size_one_region", 16}}));
    EXPECT_EQ(store.bools, (std::map<std::string, bool>{{"fast_shadows", true}, {"enable_water", false}}));
}

// Texts that are not a whole value of their section's kind are reported and
// read as the C library reads them; an int out of range reads as the nearest int.
TEST(XMLSimpleTest, NumbersAndBoolsConvertLikeTheCLibraryAndBadTextsAreReported) {
    // expected is a double so that one column can hold int, double and bool results; reported
    // tells whether exactly one error line is expected.
    struct Case {
        const char* section;
        const char* content;
        double expected;
        bool reported;
    };
    // Leading and trailing whitespace and a sign are accepted, but trailing junk keeps the parsed
    // prefix and is reported: "12abc" reads 12. An out-of-range int clamps, so "3000000000" reads
    // INT_MAX with a report. For bools, "01" reads 1 quietly, while " true" and "TRUE" read 0 and
    // are reported.
    const Case cases[] = {
        {"int", "16", 16, false},         {"int", "  -7", -7, false},      {"int", "+5", 5, false},
        {"int", "\n\t 8 \n", 8, false},   {"int", "12abc", 12, true},      {"int", "abc", 0, true},
        {"int", "", 0, true},             {"int", "3.9", 3, true},         {"int", "2147483647", INT_MAX, false},
        {"int", "3000000000", INT_MAX, true}, {"int", "-3000000000", INT_MIN, true},
        {"int", "99999999999999999999", INT_MAX, true},
        {"double", "8", 8.0, false},      {"double", " 2.5 ", 2.5, false}, {"double", "1e3", 1000.0, false},
        {"double", "-0.00002", -0.00002, false},
        {"double", "eight", 0.0, true},   {"double", " 2.5xyz", 2.5, true}, {"double", "", 0.0, true},
        {"double", "0,5", 0.0, true},     // the decimal mark is always a dot
        {"double", "1e999", HUGE_VAL, true},
        {"bool", "true", 1, false},       {"bool", "false", 0, false},     {"bool", "1", 1, false},
        {"bool", "0", 0, false},          {"bool", "01", 1, false},        {"bool", " true", 0, true},
        {"bool", "TRUE", 0, true},        {"bool", "", 0, true},           {"bool", "yes", 0, true},
        {"bool", "1x", 1, true},
    };
    for (const Case& c : cases) {
        const std::string section = c.section;
        const std::string what = section + " '" + c.content + "'";
        // Each case gets a new folder, file and store, so no value or report carries over from an
        // earlier case.
        const testfiles::TempDir dir;
        const std::string path = dir.file("world.xml");
        testfiles::writeFile(path, settings("<" + section + "><size_one_cube>" + c.content + "</size_one_cube></" +
                                            section + ">"));
        XMLSimple store;
        // Capturing starts before loadFile, so only this load's reports are compared.
        StderrCapture stderrCapture;
        store.loadFile(path.c_str());
        const std::string errors = stderrCapture.take();
        // operator[] is used here, so a key that was never stored would read as the default rather
        // than fail the lookup.
        if (section == "int") {
            EXPECT_EQ(store.ints["size_one_cube"], static_cast<int>(c.expected)) << what;
        } else if (section == "double") {
            EXPECT_EQ(store.doubles["size_one_cube"], c.expected) << what;
        } else {
            EXPECT_EQ(store.bools["size_one_cube"], c.expected != 0) << what;
        }
        // The expected report quotes the full path, the section, the key and the raw text exactly
        // as written in the file.
        const std::string line = "ERROR : Settings file " + path + ": the " + section +
                                 " setting size_one_cube has the text \"" + c.content +
                                 "\", which is not a valid " + section + "\n";
        EXPECT_EQ(errors, c.reported ? line : "") << what;
    }
}

// Texts in the string section are never checked, so even "1x" and an empty text pass. Comments and
// blank text nodes inside typed sections add no report either.
TEST(XMLSimpleTest, TextSettingsBlanksAndCommentsAreNeverReported) {
    StderrCapture stderrCapture;
    const XMLSimple store = loadText(
        "<root>\n"
        "\t<string>\n\t\t<name>eight</name>\n\t\t<empty></empty>\n\t\t<number>1x</number>\n\t</string>\n"
        "\t<double>\n\t\t<!-- the edge of one cube -->\n\t\t<size_one_cube>8</size_one_cube>\n\t</double>\n"
        "\t<int>\n\t\t<!-- -->\n\t</int>\n"
        "\t<bool>\n\t\t<!-- yes -->\n\t\t<fast_shadows>true</fast_shadows>\n\t</bool>\n"
        "</root>\n");
    EXPECT_EQ(stderrCapture.take(), "");
    EXPECT_EQ(store.strings.at("name"), "eight");
    EXPECT_EQ(store.doubles.at("size_one_cube"), 8.0);
}

TEST(XMLSimpleTest, EveryChildNodeOfASectionIsAnEntry) {
    XMLSimple store = loadText(
        "<root>\n"
        "\t<string>\n"
        "\t\t<name>korvel</name>\n"
        "\t\t<!-- a note -->\n"
        "\t</string>\n"
        "\t<int>\n"
        "\t\t<size>16</size>\n"
        "\t</int>\n"
        "\t<bool>\n"
        "\t\t<fast_shadows>1</fast_shadows>\n"
        "\t</bool>\n"
        "</root>\n");
    // Each child node becomes an entry keyed by its node name: a comment is stored under comment,
    // and whitespace is stored under text. The strings section has several whitespace nodes, and
    // the last one, "\n\t" before </string>, wins. In the int and bool sections the same
    // whitespace reads as 0 and false.
    EXPECT_EQ(store.strings, (std::map<std::string, std::string>{
                                 {"name", "korvel"}, {"comment", " a note "}, {"text", "\n\t"}}));
    EXPECT_EQ(store.ints, (std::map<std::string, int>{{"size", 16}, {"text", 0}}));
    EXPECT_EQ(store.bools, (std::map<std::string, bool>{{"fast_shadows", true}, {"text", false}}));
    EXPECT_TRUE(store.doubles.empty());
}

// Reading an absent key through operator[] or getStringValue inserts it with the default value,
// which the count checks below confirm.
TEST(XMLSimpleTest, AbsentKeysReadAsDefaultsAndAreInserted) {
    XMLSimple store;
    EXPECT_EQ(store.ints["missing"], 0);
    EXPECT_EQ(store.doubles["missing"], 0.0);
    EXPECT_FALSE(store.bools["missing"]);
    EXPECT_EQ(store.getStringValue("missing"), "");
    EXPECT_EQ(store.ints.count("missing"), 1u);
    EXPECT_EQ(store.doubles.count("missing"), 1u);
    EXPECT_EQ(store.bools.count("missing"), 1u);
    EXPECT_EQ(store.strings.count("missing"), 1u);

    store.strings["present"] = "value";
    // Appending to the local string must leave the stored value unchanged.
    std::string copy = store.getStringValue("present");
    copy += "!";
    EXPECT_EQ(store.strings["present"], "value");
}

TEST(XMLSimpleTest, LaterEntriesWinAndEachLoadStartsEmpty) {
    const testfiles::TempDir dir;
    const std::string first = dir.file("first.xml");
    const std::string second = dir.file("second.xml");
    // Repeated sections merge: the second int section overwrites a with 3 while b keeps 2. The a
    // in the double section lives in its own map.
    testfiles::writeFile(first, settings("<int><a>1</a><b>2</b></int><string><s>x</s></string>"
                                         "<int><a>3</a></int><double><a>1.5</a></double>"));
    testfiles::writeFile(second, settings("<bool><c>true</c></bool>"));

    XMLSimple store;
    store.loadFile(first.c_str());
    EXPECT_EQ(store.ints, (std::map<std::string, int>{{"a", 3}, {"b", 2}}));
    EXPECT_EQ(store.doubles["a"], 1.5);

    store.loadFile(second.c_str());
    // A second load clears all four maps before reading, so nothing from the first file survives.
    EXPECT_TRUE(store.strings.empty() && store.doubles.empty() && store.ints.empty());
    EXPECT_EQ(store.bools, (std::map<std::string, bool>{{"c", true}}));
}

TEST(XMLSimpleTest, ExternalEntitiesAreNeverRead) {
    const testfiles::TempDir dir;
    testfiles::writeFile(dir.file("secret.txt"), "SECRET");
    // The document declares an entity that points at a local file. The stored value "[]" shows
    // that the reference expands to nothing and the file's text never appears.
    const XMLSimple store = loadText(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE root [<!ENTITY secret SYSTEM \"file://" + dir.file("secret.txt") + "\">]>\n"
        "<root><string><leak>[&secret;]</leak></string></root>\n");
    EXPECT_EQ(store.strings.at("leak"), "[]");
}

TEST(XMLSimpleDeathTest, MissingOrMalformedFilesAndBadBoolsAreFatal) {
    const testfiles::TempDir dir;
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file at all
        const char* condition;
        const char* message;
    };
    // A bool that is not 0 or 1 is fatal, not just reported. This includes 4294967297, which would
    // wrap to 1 if cut to 32 bits.
    const Case cases[] = {
        {"missing file", nullptr, "false", "XMLSimple::XMLSimple : file missing"},
        {"empty file", "", "doc != NULL", "XMLSimple::XMLSimple : could not parse xml file"},
        {"unclosed element", "<root><int><a>1</a></int>", "doc != NULL",
         "XMLSimple::XMLSimple : could not parse xml file"},
        {"bare ampersand", "<root><string><a>x & y</a></string></root>", "doc != NULL",
         "XMLSimple::XMLSimple : could not parse xml file"},
        {"bool 2", "<root><bool><fast_shadows>2</fast_shadows></bool></root>", "value == 0 || value == 1",
         "Erroneous bool value in xml"},
        {"bool -1", "<root><bool><b>-1</b></bool></root>", "value == 0 || value == 1", "Erroneous bool value in xml"},
        {"bool 4294967297", "<root><bool><b>4294967297</b></bool></root>", "value == 0 || value == 1",
         "Erroneous bool value in xml"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("case.xml");
        // All cases share one path, so the file left by the previous case is removed first; that
        // is what makes the missing-file case truly missing.
        std::remove(path.c_str());
        if (c.text != nullptr) {
            testfiles::writeFile(path, c.text);
        }
        XMLSimple store;
        EXPECT_EXIT(store.loadFile(path.c_str()), ExitedWithCode(1),
                    testing::ContainsRegex(fatalPattern(c.condition, c.message)))
            << c.what;
    }
}

TEST(XMLSimpleDeathTest, BadBoolIsNamedBeforeTheFatalReport) {
    const testfiles::TempDir dir;
    const std::string path = dir.file("world.xml");
    // The text 2 is first reported like any bad bool, and then the bool check aborts the program.
    testfiles::writeFile(path, settings("<bool><fast_shadows>2</fast_shadows></bool>"));
    XMLSimple store;
    // The death test runs again in a child process, with a folder of its own.
    EXPECT_EXIT(store.loadFile(path.c_str()), ExitedWithCode(1),
                testing::AllOf(testing::ContainsRegex("^ERROR : Settings file [^\n]+/world\\.xml: the bool setting "
                                                      "fast_shadows has the text \"2\", which is not a valid bool\n"
                                                      "ERROR : The program aborted"),
                               testing::ContainsRegex(fatalPattern("value == 0 || value == 1",
                                                                   "Erroneous bool value in xml"))));
}

TEST(XMLSimpleTest, SaveFileWritesTheSettingsLayout) {
    const testfiles::TempDir dir;
    XMLSimple store;
    store.strings["title"] = "Tom & Jerry <3>";
    store.strings["a"] = "";
    store.doubles["size_one_cube"] = 0.5;
    store.doubles["tiny"] = 1e-7;
    store.ints["size_one_region"] = -16;
    store.bools["fast_shadows"] = true;
    store.bools["water"] = false;
    const std::string path = dir.file("saved.xml");
    store.saveFile(path.c_str());
    // Sections appear in a fixed order and keys in map order, so a comes before title. Markup
    // characters are escaped. Doubles are written with six decimals, so 1e-7 is saved as 0.000000,
    // and bools are written as 1 and 0.
    EXPECT_EQ(testfiles::readFile(path),
              "<root>\n"
              "\t<string>\n"
              "\t\t<a></a>\n"
              "\t\t<title>Tom &amp; Jerry &lt;3&gt;</title>\n"
              "\t</string>\n"
              "\t<double>\n"
              "\t\t<size_one_cube>0.500000</size_one_cube>\n"
              "\t\t<tiny>0.000000</tiny>\n"
              "\t</double>\n"
              "\t<int>\n"
              "\t\t<size_one_region>-16</size_one_region>\n"
              "\t</int>\n"
              "\t<bool>\n"
              "\t\t<fast_shadows>1</fast_shadows>\n"
              "\t\t<water>0</water>\n"
              "\t</bool>\n"
              "</root>\n");

    XMLSimple empty;
    // A store with empty maps still writes all four sections, each with nothing inside.
    empty.saveFile(path.c_str());
    EXPECT_EQ(testfiles::readFile(path),
              "<root>\n\t<string>\n\t</string>\n\t<double>\n\t</double>\n\t<int>\n\t</int>\n\t<bool>\n\t</bool>\n"
              "</root>\n");
}

TEST(XMLSimpleTest, SavedFileReadsBackIdentical) {
    const testfiles::TempDir dir;
    XMLSimple store;
    // The values are chosen to survive the save format: 0.5 and -1234.125 are exact with six
    // decimals, and the strings cover markup, quotes, UTF-8 bytes and surrounding spaces.
    store.strings["markup"] = "<b>bold</b> & &amp; >";
    store.strings["quotes"] = "\"double\" and 'single'";
    store.strings["accents"] = "d\xc3\xa9j\xc3\xa0 vu";
    store.strings["spaces"] = "  two words  ";
    store.doubles["half"] = 0.5;
    store.doubles["negative"] = -1234.125;
    store.ints["lowest"] = INT_MIN;
    store.ints["highest"] = INT_MAX;
    store.bools["yes"] = true;
    store.bools["no"] = false;
    const std::string path = dir.file("roundtrip.xml");
    store.saveFile(path.c_str());

    XMLSimple loaded;
    loaded.loadFile(path.c_str());
    // The layout's indentation adds a "text" entry to each section.
    EXPECT_EQ(loaded.strings.at("text"), "\n\t");
    // The text entries come from the indentation of the saved file, not from the store, so they
    // are removed before the maps are compared.
    loaded.strings.erase("text");
    loaded.doubles.erase("text");
    loaded.ints.erase("text");
    loaded.bools.erase("text");
    EXPECT_EQ(loaded.strings, store.strings);
    EXPECT_EQ(loaded.doubles, store.doubles);
    EXPECT_EQ(loaded.ints, store.ints);
    EXPECT_EQ(loaded.bools, store.bools);
}

TEST(XMLSimpleDeathTest, SavingWhereNoFileCanBeCreatedIsFatal) {
    const testfiles::TempDir dir;
    const XMLSimple store;
    // The folders in the path do not exist, so the file cannot be opened for writing and saveFile
    // stops with the file != nullptr report.
    const std::string path = dir.file("no/such/folder.xml");
    EXPECT_EXIT(store.saveFile(path.c_str()), ExitedWithCode(1),
                testing::ContainsRegex(fatalPattern("file != nullptr", "XMLSimple::saveFile : cannot open the file for writing")));
}

TEST(XMLSimpleTest, PrintListsEverySection) {
    XMLSimple store;
    store.strings["name"] = "korvel";
    store.doubles["half"] = 0.5;
    store.doubles["third"] = 1.0 / 3.0;
    store.ints["size"] = 16;
    store.bools["on"] = true;
    store.bools["off"] = false;
    StdoutCapture stdoutCapture;
    store.print();
    // Lines are written as key:value in map order, so off comes before on. print drops trailing
    // zeros (0.5), unlike saveFile, and shows a third with six significant digits.
    EXPECT_EQ(stdoutCapture.take(),
              "string:\nname:korvel\ndouble:\nhalf:0.5\nthird:0.333333\nint:\nsize:16\nbool:\noff:0\non:1\n");
}
