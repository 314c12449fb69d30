/*
 * Times one Player update while walking over a flat floor. playerResources writes minimal frame
 * models and a silent step sound, and sets the player's config keys once per process. The
 * benchmark holds the 'e' key for its whole loop and releases it afterwards.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "BenchWindow.h"
#include "DeviceManager.h"
#include "KeyboardManager.h"
#include "Object3D.h"
#include "Player.h"
#include "SoundManager.h"
#include "XMLSimple.h"

namespace {

// Solid below y = 0.
class Floor : public Object3D {
public:
    // Any segment ending below y = 0 is blocked, and the hit is its start point, so a step into
    // the floor stays where it began.
    bool isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const override {
        if (p2.y() >= 0.f) {
            return false;
        }
        hit = p1;
        return true;
    }
    void drawNoPos() const override {}
};

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A silent tenth of a second, 8-bit mono.
std::string silentWave() {
    // 800 samples at 8000 Hz last 0.1 s. 0x80 is the zero level of unsigned 8-bit PCM.
    const std::string samples(800, '\x80');
    std::string bytes = "RIFF";
    const auto u32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&bytes](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts the 36 header bytes after this field plus the data.
    u32(36 + uint32_t(samples.size()));
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    bytes += "data";
    u32(uint32_t(samples.size()));
    return bytes + samples;
}

// The player's files and settings in the bench window's folder, once.
SoundManager* playerResources() {
    // The files, settings and SoundManager are made on the first call only, and the SoundManager
    // is never deleted.
    static SoundManager* const sounds = [] {
        // Each frame 1..FRAME_COUNT gets a one-quad model.
        for (int i = 1; i <= Player::FRAME_COUNT; i++) {
            writeText("player_frame" + std::to_string(i) + ".obj",
                      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
        }
        writeText("step.wav", silentWave());
        XMLSimple& config = deviceManager->getConfig();
        config.strings["player_model_directory"] = ".";
        config.strings["player_sound_walk"] = "step.wav";
        config.strings["player_sound_jump"] = "step.wav";
        config.doubles["player_collision_size_height"] = 15.0;
        config.doubles["player_collision_size_width"] = 2.0;
        config.doubles["player_collision_size_depth"] = 2.0;
        config.doubles["player_speed_max"] = 0.005;
        config.doubles["player_speed_capacity"] = 0.0001;
        config.doubles["player_speed_deceleration"] = 0.00005;
        config.doubles["player_animation_speed"] = 100.0;
        // The SoundManager is created after step.wav and the config keys are in place.
        return new SoundManager("korvel_bench");
    }();
    return sounds;
}

// One frame of walking forward on a floor; the argument is the frame period
// in microseconds (100000 is the cap: 1000 sub-steps each way).
void BM_PlayerWalkFrame(benchmark::State& state) {
    if (!openBenchWindow()) {
        state.SkipWithError("no display");
        return;
    }
    const Floor floor;
    Player player(playerResources());
    // The key is set before the loop so every timed frame walks.
    GLManager::getKeyboardManager()->keyPressed['e'] = true;
    for (auto _ : state) {
        player.manageWithPeriod(floor, state.range(0));
        benchmark::DoNotOptimize(player.getPosition());
    }
    // Cleared so later code does not find the key still held.
    GLManager::getKeyboardManager()->keyPressed['e'] = false;
}
BENCHMARK(BM_PlayerWalkFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
