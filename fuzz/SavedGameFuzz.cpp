#include <cstdint>
#include <cstdio>

#include "FatalReportException.h"
#include "FuzzInput.h"
#include "SavedGame.h"

// The whole check of a saved game: the player's record and the variables.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzInputFile savedGame("savedgame");
    FILE* const file = savedGame.write(data, size) ? std::fopen(savedGame.path.c_str(), "rb") : nullptr;
    if (file == nullptr) {
        return 0;
    }
    SavedPlayerRecord player;
    SavedGame::Variables variables;
    try {
        SavedGame::read(file, player, variables);
    } catch (const FatalReportException&) {
    }
    std::fclose(file);
    return 0;
}
