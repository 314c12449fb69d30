#include "SavedGame.h"

#include "FileManager.h"

std::string SavedGame::defaultFileName(const std::string& worldFile) {
    return FileManager::getBasenameFromFilePath(worldFile) + ".savegame";
}

bool SavedGame::save(const std::string&, const World&, const Variables&) { return false; }
bool SavedGame::load(const std::string&, World&, Variables&) { return false; }
bool SavedGame::writeVariables(FILE*, const Variables&) { return false; }
bool SavedGame::readVariables(FILE*, Variables&) { return false; }
bool SavedGame::writeInt32(FILE*, int32_t) { return false; }
bool SavedGame::writeFloat32(FILE*, float) { return false; }
bool SavedGame::readInt32(FILE*, int32_t&) { return false; }
bool SavedGame::readFloat32(FILE*, float&) { return false; }
long SavedGame::bytesLeft(FILE*) { return 0; }
