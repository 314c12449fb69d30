#include "SavedGame.h"

#include <cstring>
#include <vector>

#include "CubeType.h"
#include "Errors.h"
#include "FileManager.h"
#include "Platform.h"
#include "World.h"

namespace {

void encodeLittleEndian(uint32_t bits, unsigned char bytes[4]) {
    for (int i = 0; i < 4; i++) {
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

uint32_t decodeLittleEndian(const unsigned char bytes[4]) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits |= uint32_t(bytes[i]) << (8 * i);
    }
    return bits;
}

bool writeBits(FILE* file, uint32_t bits) {
    unsigned char bytes[4];
    encodeLittleEndian(bits, bytes);
    return fwrite(bytes, 1, 4, file) == 4;
}

bool readBits(FILE* file, uint32_t& bits) {
    unsigned char bytes[4];
    if (!readExactly(file, bytes, 4)) {
        return false;
    }
    bits = decodeLittleEndian(bytes);
    return true;
}

// Reads one record into variables; false, with the error line, when the
// file ends inside it.
bool readVariableRecord(FILE* file, SavedGame::Variables& variables) {
    uint32_t length = 0;
    if (!readBits(file, length) || long(length) > bytesLeftInFile(file) - 4) {
        SavedGame::reportDamage("a variable record does not fit in what is left of the file");
        return false;
    }
    std::vector<char> name(size_t(length) + 1, '\0');
    int32_t value = -1;
    if (!readExactly(file, name.data(), length) || !SavedGame::readInt32(file, value)) {
        SavedGame::reportDamage("the file ends inside a variable record");
        return false;
    }
    variables[std::string(name.data())] = value;
    return true;
}

} // namespace

std::string SavedGame::defaultFileName(const std::string& worldFile) {
    return FileManager::getBasenameFromFilePath(worldFile) + ".savegame";
}

bool SavedGame::save(const std::string& path, const World& world, const Variables& variables) {
    const std::string temporary = path + ".tmp";
    bool saved = false;
    FILE* const file = fopen(temporary.c_str(), "w+b");
    if (file != NULL) {
        const bool written = world.saveGameSave(file) && writeVariables(file, variables);
        const bool closed = fclose(file) == 0;
        saved = written && closed && Platform::replaceFile(temporary, path);
        if (!saved) {
            std::remove(temporary.c_str());
        }
    }
    if (!saved) {
        Errors::printError("The game could not be saved to '" + path + "'; the file there is unchanged");
    }
    return saved;
}

bool SavedGame::load(const std::string& path, World& world, Variables& variables) {
    variables.clear();
    FILE* const file = fopen(path.c_str(), "rb");
    if (file == NULL) {
        Errors::printError("The saved game '" + path + "' could not be opened");
        return false;
    }
    const bool read = world.loadGameSave(file) && readVariables(file, variables);
    fclose(file);
    return read;
}

bool SavedGame::writeVariables(FILE* file, const Variables& variables) {
    bool written = writeBits(file, uint32_t(variables.size()));
    for (const auto& variable : variables) {
        const std::string& name = variable.first;
        written = written && writeBits(file, uint32_t(name.size())) &&
                  fwrite(name.data(), 1, name.size(), file) == name.size() && writeInt32(file, variable.second);
    }
    return written;
}

bool SavedGame::readVariables(FILE* file, Variables& variables) {
    variables.clear();
    unsigned char countBytes[4];
    const size_t countRead = fread(countBytes, 1, 4, file);
    if (countRead == 0) {
        return true; // a file of only the player's record holds no variables
    }
    if (countRead < 4) {
        reportDamage("the file ends inside the number of variables");
        return false;
    }
    // The count is not trusted: reading stops at the first record that does
    // not fit in the file.
    const uint32_t count = decodeLittleEndian(countBytes);
    for (uint32_t i = 0; i < count; i++) {
        if (!readVariableRecord(file, variables)) {
            return false;
        }
    }
    return true;
}

bool SavedGame::writeInt32(FILE* file, int32_t value) { return writeBits(file, uint32_t(value)); }

bool SavedGame::writeFloat32(FILE* file, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return writeBits(file, bits);
}

bool SavedGame::readInt32(FILE* file, int32_t& value) {
    uint32_t bits;
    if (!readBits(file, bits)) {
        return false;
    }
    value = int32_t(bits);
    return true;
}

bool SavedGame::readFloat32(FILE* file, float& value) {
    uint32_t bits;
    if (!readBits(file, bits)) {
        return false;
    }
    memcpy(&value, &bits, sizeof(value));
    return true;
}

void SavedGame::reportDamage(const std::string& what) {
    Errors::printError("Damaged saved game: " + what + "; nothing past it is read");
}
