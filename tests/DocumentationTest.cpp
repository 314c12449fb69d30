// Keeps the documents for world makers in step with the program: the script
// functions of docs/scripting.md against the script host's registration
// table and its declaration list, the settings of docs/worlds.md against the
// settings the sources read, the README's editor keys against the editor's
// help page.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "LuaFuncs.h"
#include "OutputCapture.h"
#include "SavedGame.h"
#include "TestFiles.h"

namespace {

std::string repositoryFile(const std::string& path) {
    return testfiles::readFile(std::string(KORVEL_SOURCE_DIR) + "/" + path);
}

std::vector<std::string> registeredFunctions() {
    size_t count = 0;
    const LuaFuncs::ScriptFunction* const functions = LuaFuncs::getScriptFunctions(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; i++) {
        names.push_back(functions[i].name);
    }
    return names;
}

// Every first capture group of pattern in text, in order.
std::vector<std::string> allMatches(const std::string& text, const std::string& pattern) {
    const std::regex expression(pattern);
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

std::set<std::string> asSet(const std::vector<std::string>& names) {
    return std::set<std::string>(names.begin(), names.end());
}

// The names of a that b lacks, one per line.
std::string missingFrom(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string missing;
    for (const std::string& name : a) {
        if (b.count(name) == 0) {
            missing += name + "\n";
        }
    }
    return missing;
}

// The text from the opening parenthesis at open to its matching one.
std::string parenthesised(const std::string& text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); i++) {
        depth += text[i] == '(' ? 1 : (text[i] == ')' ? -1 : 0);
        if (depth == 0) {
            return text.substr(open, i - open + 1);
        }
    }
    return text.substr(open);
}

// The settings keys one source reads: string literals used as the key of one
// of the settings store's four maps, or passed to a helper whose name ends in
// "Setting" (the whole call, so keys chosen by a condition count too).
std::set<std::string> settingsKeysIn(const std::string& source) {
    std::set<std::string> keys = asSet(allMatches(source, R"rx(\b(?:ints|bools|strings|doubles)\["([^"]+)"\])rx"));
    const std::regex helperCall(R"(\b\w*Setting\s*\()");
    for (std::sregex_iterator it(source.begin(), source.end(), helperCall), end; it != end; ++it) {
        const size_t open = size_t(it->position() + it->length() - 1);
        for (const std::string& key : allMatches(parenthesised(source, open), R"rx("([^"]+)")rx")) {
            keys.insert(key);
        }
    }
    return keys;
}

std::set<std::string> settingsKeysReadByTheProgram() {
    std::set<std::string> keys;
    for (const char* folder : {"src", "vellux_src"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KORVEL_SOURCE_DIR) + "/" + folder)) {
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") {
                const std::set<std::string> found = settingsKeysIn(testfiles::readFile(entry.path().string()));
                keys.insert(found.begin(), found.end());
            }
        }
    }
    return keys;
}

// The settings of the table of docs/worlds.md: rows "| `key` | section |".
std::set<std::string> documentedSettings() {
    return asSet(allMatches(repositoryFile("docs/worlds.md"), R"(\n\| `(\w+)` \| (?:string|double|int|bool) \|)"));
}

// The entries of the editor's help page, as tools/make_engine_images.sh
// draws them: each line of its list, with the indented lines that follow it.
std::vector<std::string> editorHelpEntries() {
    const std::string tool = repositoryFile("tools/make_engine_images.sh");
    const size_t start = tool.find("local lines=(", tool.find("make_editor_help()"));
    const std::string list = tool.substr(start, tool.find("\n    )\n", start) - start);
    std::vector<std::string> entries;
    for (const std::string& line : allMatches(list, R"rx(\n\s*"([^"]*)")rx")) {
        if (line.rfind("    ", 0) == 0 && !entries.empty()) {
            entries.back() += " " + line.substr(line.find_first_not_of(' '));
        } else {
            entries.push_back(line);
        }
    }
    return entries;
}

// The rows of the README's table of editor controls, by their first cell.
std::map<std::string, std::string> readmeEditorRows() {
    const std::string readme = repositoryFile("README.md");
    const size_t start = readme.find("\nEditor (while the script has switched it on):\n");
    const std::string table = readme.substr(start, readme.find("\n\n", readme.find("\n|", start)) - start);
    std::map<std::string, std::string> rows;
    for (const std::string& row : allMatches(table, R"(\n(\| [^\n]*))")) {
        const std::string key = row.substr(2, row.find(" | ") - 2);
        if (key != "control") {
            rows[key] = row;
        }
    }
    return rows;
}

} // namespace

TEST(DocumentationTest, ScriptingDescribesExactlyTheRegisteredFunctions) {
    const std::string document = repositoryFile("docs/scripting.md");
    const std::set<std::string> registered = asSet(registeredFunctions());
    const std::set<std::string> described = asSet(allMatches(document, R"(\n### `(\w+)`\n)"));
    EXPECT_EQ(missingFrom(registered, described), "") << "registered, not described in docs/scripting.md";
    EXPECT_EQ(missingFrom(described, registered), "") << "described in docs/scripting.md, not registered";
}

TEST(DocumentationTest, ScriptingListsTheFunctionsInRegistrationOrder) {
    const std::string document = repositoryFile("docs/scripting.md");
    const std::vector<std::string> listed = allMatches(document, R"(\n\| \d+ \| `(\w+)` \|)");
    EXPECT_EQ(listed, registeredFunctions());
}

TEST(DocumentationTest, ScriptingDescribesEachFunctionOnceWithAnExample) {
    const std::string document = repositoryFile("docs/scripting.md");
    const std::string heading = "\n### `";
    int sections = 0;
    std::set<std::string> seen;
    for (size_t at = document.find(heading); at != std::string::npos; at = document.find(heading, at + 1)) {
        const size_t nameStart = at + heading.size();
        const std::string name = document.substr(nameStart, document.find('`', nameStart) - nameStart);
        const std::string body = document.substr(nameStart, document.find("\n#", nameStart) - nameStart);
        EXPECT_TRUE(seen.insert(name).second) << name << " is described twice";
        EXPECT_NE(body.find("Example"), std::string::npos) << name << " has no example";
        EXPECT_NE(body.find(name), std::string::npos) << name << " shows no call form";
        sections++;
    }
    EXPECT_EQ(sections, int(registeredFunctions().size()));
}

// The declaration list of the script host shows each function's call form
// as the document's section on it gives it.
TEST(DocumentationTest, ScriptHostDeclaresTheCallFormsOfTheDocument) {
    const std::vector<std::string> declared =
        allMatches(repositoryFile("src/LuaFuncs.cpp"), R"(\nint lua\w+\(lua_State\* lua\); // ([^\n]+))");
    const std::vector<std::string> documented =
        allMatches(repositoryFile("docs/scripting.md"), R"(\n### `\w+`\n\n`([^`]+)`)");
    EXPECT_EQ(declared.size(), registeredFunctions().size());
    EXPECT_EQ(missingFrom(asSet(declared), asSet(documented)), "") << "declared, not in docs/scripting.md";
    EXPECT_EQ(missingFrom(asSet(documented), asSet(declared)), "") << "in docs/scripting.md, not declared";
}

TEST(DocumentationTest, TheSourceScanFindsSettingsReadThroughHelpers) {
    const std::set<std::string> keys = settingsKeysIn(
        "a = config.doubles[\"size_one_cube\"];\n"
        "b = getBoolSetting(near ? \"first_key\"\n : \"second_key\");\n"
        "c = config.ints[name];\n"
        "followTextureSetting(sprite, \"water_texture\");\n");
    EXPECT_EQ(keys, (std::set<std::string>{"size_one_cube", "first_key", "second_key", "water_texture"}));
}

TEST(DocumentationTest, WorldsDocumentsExactlyTheSettingsTheProgramReads) {
    const std::set<std::string> read = settingsKeysReadByTheProgram();
    ASSERT_EQ(read.count("size_one_region"), 1u) << "the source scan found no settings";
    ASSERT_EQ(read.count("enable_parallelization_regions_far"), 1u) << "the source scan misses helper calls";
    const std::set<std::string> documented = documentedSettings();
    EXPECT_EQ(missingFrom(read, documented), "") << "read by the program, not in docs/worlds.md";
    EXPECT_EQ(missingFrom(documented, read), "") << "in docs/worlds.md, not read by the program";
}

// tools/make_world.sh gives new worlds the demo's settings file.
TEST(DocumentationTest, TheDemoSetsEverySettingTheProgramReads) {
    const std::set<std::string> set = asSet(allMatches(repositoryFile("demo/world.xml"), R"(\n\t\t<(\w+)>)"));
    EXPECT_EQ(missingFrom(settingsKeysReadByTheProgram(), set), "");
}

// The README's editor controls and the editor's help page name the same keys
// and say the same of each: every row of the README and every entry of the
// help belongs to one key below, and both hold its words (and P's fills a box
// of an edge, not of a radius).
TEST(DocumentationTest, TheReadmeAndTheEditorHelpSayWhatEachEditorKeyDoes) {
    struct Key {
        const char* readmeCell;
        std::vector<std::string> helpStarts;
        std::vector<std::string> words;
    };
    const Key keys[] = {
        {"arrows, Page Up, Page Down", {"Arrows, Page Up, Page Down:"}, {"F2", "half a region", "F4"}},
        {"drag with the left button, mouse wheel", {"Left button held:"}, {"turn the camera", "wheel", "nearer",
                                                                           "farther"}},
        {"F10, or click \"Menu\" in the top right corner", {"F10 or the top-right corner:"}, {"menu"}},
        {"Space", {"Space:"}, {"start a box", "between the two", "far row", "left out", "F5"}},
        {"D", {"D:"}, {"empty"}},
        {"a digit N from 1 to 9 held, then P", {"Digit N held + P:"}, {"box of edge N", "F5: empty it"}},
        {"a digit N from 1 to 9 held, then S", {"Digit N held + S:"}, {"ball of radius N + 1/2", "F2", "F5"}},
        {"Delete", {"Delete:"}, {"F5", "nearest", "F2", "region", "F4"}},
        {"G", {"G:"}, {"1 to 4", "F4"}},
        {"I", {"I:"}, {"cursor back to"}},
        {"V, X", {"V:"}, {"X", "at the cursor"}},
        {"F3 + Page Up / Page Down, T + Page Up / Page Down",
         {"F3 + Page Up:", "T + Page Up:"},
         {"F3 + Page Up: next cube type", "F3 + Page Down: previous cube type", "T + Page Up: next object type",
          "T + Page Down: previous object type"}},
        {"F3+Q, F3+M, F3+R", {"F3 + Q:"}, {"F3 + M", "F3 + R", "starts", "before", "Backspace"}},
        {"Ctrl+S, Ctrl+L", {"Ctrl + S:"}, {"save", "load"}},
    };
    std::map<std::string, std::string> rows = readmeEditorRows();
    std::vector<std::string> entries = editorHelpEntries();
    ASSERT_GE(entries.size(), 10u) << "no help entries found in tools/make_engine_images.sh";
    for (const Key& key : keys) {
        SCOPED_TRACE(key.readmeCell);
        const auto row = rows.find(key.readmeCell);
        ASSERT_NE(row, rows.end()) << "no such row in the README's editor controls";
        std::string help;
        for (const std::string& start : key.helpStarts) {
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const std::string& text) { return text.rfind(start, 0) == 0; });
            ASSERT_NE(entry, entries.end()) << "no help entry starts with " << start;
            help += *entry + "\n";
            entries.erase(entry);
        }
        // The README writes the help's "F3 + M" as "F3+M".
        const std::regex spacedPlus(" ?\\+ ?");
        const std::string readme = std::regex_replace(row->second, spacedPlus, "+");
        for (const std::string& word : key.words) {
            EXPECT_NE(readme.find(std::regex_replace(word, spacedPlus, "+")), std::string::npos)
                << "the README's row lacks " << word;
            EXPECT_NE(help.find(word), std::string::npos) << "the help lacks " << word << ": " << help;
        }
        if (key.helpStarts[0] == "Digit N held + P:") {
            EXPECT_EQ((row->second + help).find("radius"), std::string::npos) << "P fills a box of an edge";
        }
        rows.erase(row);
    }
    for (const auto& row : rows) {
        ADD_FAILURE() << "a README row of no key above: " << row.second;
    }
    for (const std::string& entry : entries) {
        ADD_FAILURE() << "a help entry of no key above: " << entry;
    }
}

// Both documents quote the line that a damaged saved game prints, with
// <what> standing for the damage.
TEST(DocumentationTest, TheDocumentsQuoteTheLineOfADamagedSavedGame) {
    FILE* const cutShort = testfiles::tempFileWith(std::string(10, '\0'));
    SavedPlayerRecord player;
    SavedGame::Variables variables;
    StderrCapture stderrCapture;
    EXPECT_FALSE(SavedGame::read(cutShort, player, variables));
    const std::string printed = stderrCapture.take();
    fclose(cutShort);
    const std::string damage = "the file ends inside the player's record";
    ASSERT_NE(printed.find(damage), std::string::npos) << printed;
    for (const char* document : {"docs/worlds.md", "docs/scripting.md"}) {
        const std::vector<std::string> quotes =
            allMatches(repositoryFile(document), R"(`(?:ERROR : )?(Damaged saved game: [^`]*)`)");
        ASSERT_FALSE(quotes.empty()) << document << " quotes no damaged saved game";
        for (const std::string& quote : quotes) {
            const std::string line = std::regex_replace(quote, std::regex("<what>"), damage);
            EXPECT_NE(printed.find("ERROR : " + line + "\n"), std::string::npos)
                << document << " quotes " << quote << "; the program prints " << printed;
        }
    }
}
