/*
 * Writes each input to a file named for this process, loads it into an XMLSimple store and saves
 * the store again to a second file. A FatalReportException from either step ends the input
 * quietly, and libxml's error messages are dropped from the start.
 */
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FatalReportException.h"
#include "XMLSimple.h"

namespace {

// The settings files of this fuzzing process, removed at exit.
struct SettingsFiles {
    // The process id in both names keeps parallel fuzzing processes off each other's files.
    const std::string input = "/tmp/korvel-xml-fuzz-" + std::to_string(getpid()) + ".xml";
    const std::string saved = "/tmp/korvel-xml-fuzz-" + std::to_string(getpid()) + "-saved.xml";
    ~SettingsFiles() {
        std::remove(input.c_str());
        std::remove(saved.c_str());
    }
};

void ignoreParserMessage(void*, const char*, ...) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, ignoreParserMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SettingsFiles files;
    FILE* const out = std::fopen(files.input.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    try {
        XMLSimple store;
        store.loadFile(files.input.c_str());
        store.saveFile(files.saved.c_str());
    } catch (const FatalReportException&) {
    }
    return 0;
}
