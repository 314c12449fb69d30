/*
 * Writes and reads a saved game as little-endian binary. The file holds a 24-byte player record
 * (three position floats, yaw, pitch and movement type), then a variable count and that many
 * records, each a name length, the name bytes and a value. Saving refuses any state that a load
 * would refuse, using the same recordProblem and positionProblem checks. Loading reads everything
 * into locals and changes the world and the caller's variables only after every check has passed,
 * so a damaged file changes nothing. Each failure prints one error, and reportDamage words those
 * for a file that reads but is wrong.
 */
#include "SavedGame.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "BinaryFile.h"
#include "Errors.h"
#include "FileManager.h"
#include "Player.h"
#include "World.h"

namespace {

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
    bits = decodeLittleEndian<uint32_t>(bytes);
    return true;
}

// Reads one record into variables; false, with the error line, when the
// file ends inside it.
bool readVariableRecord(FILE* file, SavedGame::Variables& variables) {
    uint32_t length = 0;
    // The 4 subtracted leave room for the value after the name. A length past that is refused
    // before a buffer of that size is made.
    if (!readBits(file, length) || long(length) > bytesLeftInFile(file) - 4) {
        SavedGame::reportDamage("a variable record does not fit in what is left of the file");
        return false;
    }
    // The buffer is one byte longer than the name and zero-filled, so name.data() is terminated. A
    // name holding a zero byte is cut at the first one.
    std::vector<char> name(size_t(length) + 1, '\0');
    int32_t value = -1;
    if (!readExactly(file, name.data(), length) || !SavedGame::readInt32(file, value)) {
        SavedGame::reportDamage("the file ends inside a variable record");
        return false;
    }
    variables[std::string(name.data())] = value;
    return true;
}

bool isFinite(const Float3& position) {
    return std::isfinite(position.x()) && std::isfinite(position.y()) && std::isfinite(position.z());
}

// What makes a player's record unfit to load; empty when it is fit. The
// position is checked against the world's bound apart.
std::string recordProblem(const SavedPlayerRecord& record) {
    if (!isFinite(record.position)) {
        return "the player's position is not a finite number";
    }
    if (!std::isfinite(record.yaw) || !std::isfinite(record.pitch)) {
        return "the camera's angles are not finite numbers";
    }
    // Accepts 0 to 3, the four MvtType values.
    if (record.movementType < Player::MVT_TYPE_WALK || record.movementType > Player::MVT_TYPE_NONE) {
        return "unknown movement type " + std::to_string(record.movementType);
    }
    return "";
}

std::string positionProblem(const Float3& position, float limit) {
    for (unsigned axis = 0; axis < 3; axis++) {
        // Written as a negated within-test so that a NaN coordinate also fails; a coordinate
        // exactly at the limit passes.
        if (!(std::fabs(position[axis]) <= limit)) {
            return "the player's position lies outside the world";
        }
    }
    return "";
}

// The 24 bytes of the player's record, checked.
bool readPlayerRecord(FILE* file, SavedPlayerRecord& record) {
    // Six four-byte fields. The size is checked first, so the reads below are not tested one by
    // one.
    if (bytesLeftInFile(file) < 24) {
        SavedGame::reportDamage("the file ends inside the player's record");
        return false;
    }
    SavedPlayerRecord read;
    SavedGame::readFloat32(file, read.position.x());
    SavedGame::readFloat32(file, read.position.y());
    SavedGame::readFloat32(file, read.position.z());
    SavedGame::readFloat32(file, read.yaw);
    SavedGame::readFloat32(file, read.pitch);
    SavedGame::readInt32(file, read.movementType);
    const std::string problem = recordProblem(read);
    if (!problem.empty()) {
        SavedGame::reportDamage(problem);
        return false;
    }
    // record changes only when the whole record is fit.
    record = read;
    return true;
}

bool writePlayerRecord(FILE* file, const SavedPlayerRecord& record) {
    return SavedGame::writeFloat32(file, record.position.x()) && SavedGame::writeFloat32(file, record.position.y()) &&
           SavedGame::writeFloat32(file, record.position.z()) && SavedGame::writeFloat32(file, record.yaw) &&
           SavedGame::writeFloat32(file, record.pitch) && SavedGame::writeInt32(file, record.movementType);
}

} // namespace

std::string SavedGame::defaultFileName(const std::string& worldFile) {
    return FileManager::getBasenameFromFilePath(worldFile) + ".savegame";
}

bool SavedGame::save(const std::string& path, const World& world, const Variables& variables) {
    // Checked with the same rules load applies, so no file is written that load would refuse.
    const SavedPlayerRecord player = world.getSavedPlayerRecord();
    std::string problem = recordProblem(player);
    if (problem.empty()) {
        problem = positionProblem(player.position, world.getIndexedWorld().getWorldLimit());
    }
    if (!problem.empty()) {
        Errors::printError("The game is not saved to '" + path + "', since a load would refuse it: " + problem +
                           "; the file there is unchanged");
        return false;
    }
    const bool saved = FileManager::writeFileDurably(
        path, [&](FILE* file) { return writePlayerRecord(file, player) && writeVariables(file, variables); });
    if (!saved) {
        Errors::printError("The game could not be saved to '" + path + "'; the file there is unchanged");
    }
    return saved;
}

bool SavedGame::load(const std::string& path, World& world, Variables& variables) {
    const FileHandle file = openFile(path, "rb");
    if (file == NULL) {
        Errors::printError("The saved game '" + path + "' could not be opened");
        return false;
    }
    SavedPlayerRecord player;
    Variables read;
    if (!SavedGame::read(file.get(), player, read)) {
        return false;
    }
    // The bound is checked here rather than in read because it depends on the world being loaded
    // into.
    const std::string problem = positionProblem(player.position, world.getIndexedWorld().getWorldLimit());
    if (!problem.empty()) {
        reportDamage(problem);
        return false;
    }
    // The world and the variables change only after every check has passed, and swap hands the
    // caller the set that was read.
    world.loadGameSave(player);
    variables.swap(read);
    return true;
}

bool SavedGame::read(FILE* file, SavedPlayerRecord& player, Variables& variables) {
    SavedPlayerRecord readPlayer;
    if (!readPlayerRecord(file, readPlayer) || !readVariables(file, variables)) {
        return false;
    }
    // player is assigned only after the variables have also been read.
    player = readPlayer;
    return true;
}

bool SavedGame::writeVariables(FILE* file, const Variables& variables) {
    // The count comes first. After the first failed write, the && skips every later write and
    // false is returned.
    bool written = writeBits(file, uint32_t(variables.size()));
    for (const auto& variable : variables) {
        const std::string& name = variable.first;
        written = written && writeBits(file, uint32_t(name.size())) &&
                  fwrite(name.data(), 1, name.size(), file) == name.size() && writeInt32(file, variable.second);
    }
    return written;
}

bool SavedGame::readVariables(FILE* file, Variables& variables) {
    unsigned char countBytes[4];
    const size_t countRead = fread(countBytes, 1, 4, file);
    // Zero bytes at the count means the file stops right after the 24-byte player record.
    if (countRead == 0) {
        variables.clear(); // a file of only the player's record holds no variables
        return true;
    }
    if (countRead < 4) {
        reportDamage("the file ends inside the number of variables");
        return false;
    }
    // The count is not trusted: reading stops at the first record that does
    // not fit in the file.
    const uint32_t count = decodeLittleEndian<uint32_t>(countBytes);
    Variables read;
    for (uint32_t i = 0; i < count; i++) {
        if (!readVariableRecord(file, read)) {
            return false;
        }
    }
    // Only a complete read replaces the caller's variables; on any failure they are left as they
    // were.
    variables.swap(read);
    return true;
}

bool SavedGame::writeInt32(FILE* file, int32_t value) { return writeBits(file, uint32_t(value)); }

bool SavedGame::writeFloat32(FILE* file, float value) {
    uint32_t bits;
    // memcpy moves the float's bits into an integer unchanged, so readFloat32 gives back the same
    // value.
    memcpy(&bits, &value, sizeof(bits));
    return writeBits(file, bits);
}

bool SavedGame::readInt32(FILE* file, int32_t& value) {
    uint32_t bits;
    if (!readBits(file, bits)) {
        return false;
    }
    // Converted back to signed, so bits 0xFFFFFFFF read as -1.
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
    Errors::printError("Damaged saved game: " + what + "; nothing of it is loaded");
}
