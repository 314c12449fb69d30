/*
 * Loads a settings file with libxml2 into four maps by type (strings, doubles, ints and bools) and
 * writes them back in the same layout. Under the root element, each child named string, double,
 * int or bool is a section, and each child of a section gives a key (its tag name) and a value
 * (all the text below it). loadFile checks each element's text against its section's type and
 * reports any that fail, then hands every entry to addEntry, which converts the text into the
 * matching map. saveFile writes the four sections in that order, one tag per key.
 */
#include "XMLSimple.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "BinaryFile.h"
#include "Errors.h"

namespace {

// Deleter for unique_ptr, so that the parsed tree is freed with xmlFreeDoc when loadFile returns.
struct DocFreer {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// A node without a name gives an empty key instead of building a std::string from a null pointer.
std::string nodeName(const xmlNode* node) {
    return node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

// All the text below a node, joined.
std::string nodeContent(const xmlNode* node) {
    // libxml allocates the joined text; it is copied into a std::string before xmlFree releases
    // it, and a null result reads as empty.
    xmlChar* const content = xmlNodeGetContent(node);
    if (content == nullptr) {
        return "";
    }
    const std::string text = reinterpret_cast<const char*>(content);
    xmlFree(content);
    return text;
}

bool isSectionName(const std::string& name) {
    return name == "string" || name == "double" || name == "int" || name == "bool";
}

bool onlyBlanksFrom(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) {
        text++;
    }
    return *text == '\0';
}

// A whole number of the int range, blanks allowed around it.
bool isIntText(const std::string& content, long& value) {
    // strtol leaves end at start when it reads no digits, so "" and "abc" fail; "  42 " passes
    // with 42, and "42abc" fails on its trailing text. errno is zeroed first so that an earlier
    // ERANGE is not taken for this one.
    const char* const start = content.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtol(start, &end, 10);
    return end != start && errno != ERANGE && value >= INT_MIN && value <= INT_MAX && onlyBlanksFrom(end);
}

// A whole finite number, blanks allowed around it.
bool isDoubleText(const std::string& content) {
    const char* const start = content.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    return end != start && errno != ERANGE && std::isfinite(value) && onlyBlanksFrom(end);
}

// "true", "false", "0" and "1" (blanks allowed around the digit) pass; "yes" and "2" do not.
bool isBoolText(const std::string& content) {
    long value = 0;
    return content == "true" || content == "false" || (isIntText(content, value) && (value == 0 || value == 1));
}

// The string section accepts any text.
bool isValueOfSection(const std::string& section, const std::string& content) {
    long unused = 0;
    if (section == "double") {
        return isDoubleText(content);
    }
    if (section == "int") {
        return isIntText(content, unused);
    }
    if (section == "bool") {
        return isBoolText(content);
    }
    return true;
}

void reportInvalidValue(const char* path, const std::string& section, const std::string& key,
                        const std::string& content) {
    Errors::printError(std::string("Settings file ") + path + ": the " + section + " setting " + key +
                       " has the text \"" + content + "\", which is not a valid " + section);
}

// Out of range values read as the nearest int.
int parseInt(const std::string& content) {
    // Nothing is checked here: "abc" reads as 0, and with a 64-bit long "3000000000" clamps to
    // INT_MAX.
    const long value = std::strtol(content.c_str(), nullptr, 10);
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool parseBool(const std::string& content) {
    if (content == "true") {
        return true;
    }
    if (content == "false") {
        return false;
    }
    // Text that is not a number reads as 0, so "yes" gives false; only a number other than 0 or 1,
    // such as "2", stops the program.
    const long value = std::strtol(content.c_str(), nullptr, 10);
    FATAL_CHECK(value == 0 || value == 1, "Erroneous bool value in xml");
    return value == 1;
}

// Escapes the characters that would end or break an element's text.
std::string escapeText(const std::string& text) {
    // Quotes are left as they are, since the text only goes between tags and never into an
    // attribute.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

template <class Map, class WriteEntry>
void writeSection(FILE* file, const char* name, const Map& entries, WriteEntry writeEntry) {
    std::fprintf(file, "\t<%s>\n", name);
    for (const auto& entry : entries) {
        writeEntry(entry.first.c_str(), entry.second);
    }
    std::fprintf(file, "\t</%s>\n", name);
}

template <class Map>
void printSection(const char* name, const Map& entries) {
    std::cout << name << std::endl;
    for (const auto& entry : entries) {
        std::cout << entry.first << ":" << entry.second << std::endl;
    }
}

} // namespace

XMLSimple::XMLSimple() = default;

void XMLSimple::clear() {
    strings.clear();
    doubles.clear();
    ints.clear();
    bools.clear();
}

void XMLSimple::loadFile(const char* path) {
    // The maps are emptied first, so a load replaces earlier settings instead of merging with
    // them.
    clear();
    if (openFile(path, "r") == nullptr) {
        FATAL_CHECK(false, "XMLSimple::XMLSimple : file missing");
    }

    // Never touches the network and leaves entities unexpanded: settings files
    // travel with worlds and are not trusted.
    xmlDoc* const doc = xmlReadFile(path, nullptr, XML_PARSE_NONET);
    FATAL_CHECK(doc != NULL, "XMLSimple::XMLSimple : could not parse xml file");
    const std::unique_ptr<xmlDoc, DocFreer> document(doc);

    const xmlNode* const root = xmlDocGetRootElement(doc);
    // Only element children of the root with one of the four section names are read; other nodes
    // and sections are skipped, and a document without a root element reads as empty.
    for (const xmlNode* section = root != nullptr ? root->children : nullptr; section != nullptr;
         section = section->next) {
        const std::string sectionName = nodeName(section);
        if (section->type != XML_ELEMENT_NODE || !isSectionName(sectionName)) {
            continue;
        }
        for (const xmlNode* entry = section->children; entry != nullptr; entry = entry->next) {
            const std::string key = nodeName(entry);
            const std::string content = nodeContent(entry);
            // An invalid value is reported, then still stored by addEntry, converted as far as its
            // text allows.
            if (entry->type == XML_ELEMENT_NODE && !isValueOfSection(sectionName, content)) {
                reportInvalidValue(path, sectionName, key, content);
            }
            addEntry(sectionName, key, content);
        }
    }
}

// Any section other than the first three is taken as bool; loadFile passes only the four section
// names. A key seen again overwrites the earlier value.
void XMLSimple::addEntry(const std::string& section, const std::string& key, const std::string& content) {
    if (section == "string") {
        strings[key] = content;
    } else if (section == "double") {
        doubles[key] = std::strtod(content.c_str(), nullptr);
    } else if (section == "int") {
        ints[key] = parseInt(content);
    } else {
        bools[key] = parseBool(content);
    }
}

void XMLSimple::saveFile(const char* path) const {
    const FileHandle handle = openFile(path, "w");
    FILE* const file = handle.get();
    FATAL_CHECK(file != nullptr, "XMLSimple::saveFile : cannot open the file for writing");
    std::fputs("<root>\n", file);
    // Keys become tag names as they stand; only the text is escaped.
    writeSection(file, "string", strings, [file](const char* key, const std::string& text) {
        std::fprintf(file, "\t\t<%s>%s</%s>\n", key, escapeText(text).c_str(), key);
    });
    // %lf prints six decimals, so 0.1234567 is saved as 0.123457 and reads back as that.
    writeSection(file, "double", doubles, [file](const char* key, double value) {
        std::fprintf(file, "\t\t<%s>%lf</%s>\n", key, value, key);
    });
    writeSection(file, "int", ints, [file](const char* key, int value) {
        std::fprintf(file, "\t\t<%s>%d</%s>\n", key, value, key);
    });
    writeSection(file, "bool", bools, [file](const char* key, bool value) {
        // Bools are written as 1 or 0, which parseBool reads back.
        std::fprintf(file, "\t\t<%s>%d</%s>\n", key, value ? 1 : 0, key);
    });
    std::fputs("</root>\n", file);
}

void XMLSimple::print() const {
    printSection("string:", strings);
    printSection("double:", doubles);
    printSection("int:", ints);
    printSection("bool:", bools);
}

// operator[] inserts an empty string for a missing key and returns it, so lookups can grow the
// map.
std::string XMLSimple::getStringValue(std::string key) {
    return strings[key];
}
