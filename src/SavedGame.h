#ifndef VELLUX_SAVEDGAME_H
#define VELLUX_SAVEDGAME_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "BasicVector.h"

class World;

// The player's part of a saved game, as read from a file and checked.
struct SavedPlayerRecord {
    Float3 position;
    float yaw = 0.f;
    float pitch = 0.f;
    int32_t movementType = 0;
};

// The saved-game file: the player's record (position, camera yaw and pitch,
// movement type), then the script's global variables, name by name in byte
// order of the names. Binary, little-endian, no header.
class SavedGame {
public:
    typedef std::map<std::string, int> Variables;

    // The world file's name without its folder, followed by ".savegame".
    static std::string defaultFileName(const std::string& worldFile);

    // Writes the whole game into a temporary file, pushes it to the disk and
    // puts it in the place of path; false, with an error line and the old
    // file untouched, on failure.
    static bool save(const std::string& path, const World& world, const Variables& variables);
    // Reads and checks the whole file before anything is applied: a damaged
    // file changes neither the world nor variables and gives an error line.
    // False when the file cannot be opened or is damaged.
    static bool load(const std::string& path, World& world, Variables& variables);

    // The whole file on an open stream, checked; on damage an error line,
    // false, and player and variables untouched.
    static bool read(FILE* file, SavedPlayerRecord& player, Variables& variables);

    // The variables block on an open file; reading replaces variables only
    // when the whole block is sound.
    static bool writeVariables(FILE* file, const Variables& variables);
    static bool readVariables(FILE* file, Variables& variables);

    // Little-endian fields; a read that meets the end of the file leaves
    // value untouched and answers false.
    static bool writeInt32(FILE* file, int32_t value);
    static bool writeFloat32(FILE* file, float value);
    static bool readInt32(FILE* file, int32_t& value);
    static bool readFloat32(FILE* file, float& value);

    // The error line of a damaged file.
    static void reportDamage(const std::string& what);
};

#endif
