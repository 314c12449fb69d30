#include "XMLSimple.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "Errors.h"

namespace {

struct DocFreer {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string nodeName(const xmlNode* node) {
    return node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

// All the text below a node, joined.
std::string nodeContent(const xmlNode* node) {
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

bool parseBool(const std::string& content) {
    if (content == "true") {
        return true;
    }
    if (content == "false") {
        return false;
    }
    const long value = std::strtol(content.c_str(), nullptr, 10);
    FATAL_CHECK(value == 0 || value == 1, "Erroneous bool value in xml");
    return value == 1;
}

// Escapes the characters that would end or break an element's text.
std::string escapeText(const std::string& text) {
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
    clear();
    FILE* const file = std::fopen(path, "r");
    if (file == nullptr) {
        FATAL_CHECK(false, "XMLSimple::XMLSimple : file missing");
    }
    std::fclose(file);

    // Never touches the network and leaves entities unexpanded: settings files
    // travel with worlds and are not trusted.
    xmlDoc* const doc = xmlReadFile(path, nullptr, XML_PARSE_NONET);
    FATAL_CHECK(doc != NULL, "XMLSimple::XMLSimple : could not parse xml file");
    const std::unique_ptr<xmlDoc, DocFreer> document(doc);

    const xmlNode* const root = xmlDocGetRootElement(doc);
    for (const xmlNode* section = root != nullptr ? root->children : nullptr; section != nullptr;
         section = section->next) {
        const std::string sectionName = nodeName(section);
        if (section->type != XML_ELEMENT_NODE || !isSectionName(sectionName)) {
            continue;
        }
        for (const xmlNode* entry = section->children; entry != nullptr; entry = entry->next) {
            addEntry(sectionName, nodeName(entry), nodeContent(entry));
        }
    }
}

void XMLSimple::addEntry(const std::string& section, const std::string& key, const std::string& content) {
    if (section == "string") {
        strings[key] = content;
    } else if (section == "double") {
        doubles[key] = std::strtod(content.c_str(), nullptr);
    } else if (section == "int") {
        ints[key] = static_cast<int>(std::strtol(content.c_str(), nullptr, 10));
    } else {
        bools[key] = parseBool(content);
    }
}

void XMLSimple::saveFile(const char* path) const {
    FILE* const file = std::fopen(path, "w");
    FATAL_CHECK(file != nullptr, "XMLSimple::saveFile : cannot open the file for writing");
    std::fputs("<root>\n", file);
    writeSection(file, "string", strings, [file](const char* key, const std::string& text) {
        std::fprintf(file, "\t\t<%s>%s</%s>\n", key, escapeText(text).c_str(), key);
    });
    writeSection(file, "double", doubles, [file](const char* key, double value) {
        std::fprintf(file, "\t\t<%s>%lf</%s>\n", key, value, key);
    });
    writeSection(file, "int", ints, [file](const char* key, int value) {
        std::fprintf(file, "\t\t<%s>%d</%s>\n", key, value, key);
    });
    writeSection(file, "bool", bools, [file](const char* key, bool value) {
        std::fprintf(file, "\t\t<%s>%d</%s>\n", key, value ? 1 : 0, key);
    });
    std::fputs("</root>\n", file);
    std::fclose(file);
}

void XMLSimple::print() const {
    printSection("string:", strings);
    printSection("double:", doubles);
    printSection("int:", ints);
    printSection("bool:", bools);
}

std::string XMLSimple::getStringValue(std::string key) {
    return strings[key];
}
