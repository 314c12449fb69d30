#ifndef VELLUX_XMLSIMPLE_H
#define VELLUX_XMLSIMPLE_H

#include <map>
#include <string>

// The settings store: four maps from key to text, double, int and bool, read
// from an XML file whose root holds "string", "double", "int" and "bool"
// sections. Every child node of a section is one entry: its node name is the
// key, its text content the value. Reading an absent key through a map's
// subscript inserts it with "", 0.0, 0 or false.
class XMLSimple {
public:
    XMLSimple();

    // Empties the store and fills it from a settings file; a missing or
    // malformed file, or a bool that is not true, false, 0 or 1, is fatal.
    // A number or bool entry whose text is not a whole value of its kind is
    // reported as an error line naming the file, the key and the text, and
    // read as the C library reads it (an int out of range as the nearest int).
    void loadFile(const char* path);
    // Writes the store in the settings format; fatal when the file cannot be written.
    void saveFile(const char* path) const;
    // Writes every section and its entries to standard output.
    void print() const;

    // The text of a key; an absent key is inserted with the empty text.
    std::string getStringValue(std::string key);

    std::map<std::string, std::string> strings;
    std::map<std::string, double> doubles;
    std::map<std::string, int> ints;
    std::map<std::string, bool> bools;

private:
    void clear();
    void addEntry(const std::string& section, const std::string& key, const std::string& content);
};

#endif
