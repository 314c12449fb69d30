#include <cstdint>
#include <cstdio>

#include "BinaryFile.h"
#include "FatalReportException.h"
#include "FuzzInput.h"
#include "SavedGame.h"

// The whole check of a saved game: the player's record and the variables.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzInputFile savedGame("savedgame");
    if (!savedGame.write(data, size)) {
        return 0;
    }
    const FileHandle file = openFile(savedGame.path, "rb");
    if (file == nullptr) {
        return 0;
    }
    SavedPlayerRecord player;
    SavedGame::Variables variables;
    try {
        SavedGame::read(file.get(), player, variables);
    } catch (const FatalReportException&) {
    }
    return 0;
}
