#ifndef KORVEL_TESTS_GAMEASSETS_H
#define KORVEL_TESTS_GAMEASSETS_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "GlHarness.h"
#include "Player.h"
#include "TestFiles.h"

// Small files that the cube world, the player and the script read, written
// into the working folder by the fixtures.
namespace gameassets {

// The engine's pictures (images_engine/) of the repository, copied into the working folder.
inline void copyEngineImages() {
    std::filesystem::copy(KORVEL_SOURCE_DIR "/images_engine", "images_engine");
}

// A mono WAV file of 16-bit samples at 8000 Hz: a square tone of the given
// amplitude, silence for 0.
inline std::string monoWav(int samples, int amplitude) {
    std::string bytes;
    auto u32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&bytes](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t dataSize = 2 * uint32_t(samples);
    bytes += "RIFF";
    u32(36 + dataSize);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    bytes += "data";
    u32(dataSize);
    for (int i = 0; i < samples; i++) {
        u16(uint16_t(i % 16 < 8 ? amplitude : -amplitude));
    }
    return bytes;
}

// A sky box folder whose six faces are squares of one colour.
inline bool writeSkyBox(const std::string& folder, const glharness::Rgb& colour, int edge) {
    std::filesystem::create_directory(folder);
    bool written = true;
    for (const char* face : {"top", "bottom", "left", "right", "front", "back"}) {
        written = glharness::writeFlatPng(folder + "/" + face + ".png", edge, edge, colour) && written;
    }
    return written;
}

// One triangle, for models.
inline const char* triangleObj() {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
}

// An OBJ box of that size standing on the origin.
inline std::string boxObj(float width, float height, float depth) {
    const std::string w = std::to_string(width / 2.f);
    const std::string h = std::to_string(height);
    const std::string d = std::to_string(depth / 2.f);
    return "v -" + w + " 0 -" + d + "\nv " + w + " 0 -" + d + "\nv " + w + " 0 " + d + "\nv -" + w + " 0 " + d +
           "\nv -" + w + " " + h + " -" + d + "\nv " + w + " " + h + " -" + d + "\nv " + w + " " + h + " " + d +
           "\nv -" + w + " " + h + " " + d + "\nf 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n";
}

// Every frame of the player's model in folder, each the same OBJ text.
inline void writePlayerFrames(const std::string& folder, const std::string& obj) {
    std::filesystem::create_directory(folder);
    for (int frame = 1; frame <= Player::FRAME_COUNT; frame++) {
        testfiles::writeFile(folder + "/player_frame" + std::to_string(frame) + ".obj", obj);
    }
}

} // namespace gameassets

#endif
