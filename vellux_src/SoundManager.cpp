/*
 * Starts the audio library with a one-element argument vector built from the program name, and
 * caches sounds by exact file name, loading each one on its first request. Deleting the manager
 * frees every cached sound before stopping the library.
 */
#include "SoundManager.h"

#include <cstring>
#include <memory>

#include "Sound_OpenAL.h"

namespace {

// The audio library's argument vector, kept while the library runs.
std::unique_ptr<char[]> programArgument;

} // namespace

SoundManager::SoundManager(const std::string& programName) {
    // Copied with its terminating zero into storage that outlives this constructor.
    programArgument.reset(new char[programName.size() + 1]);
    std::memcpy(programArgument.get(), programName.c_str(), programName.size() + 1);
    char* argv[] = {programArgument.get(), nullptr};
    initSound_OpenAL(1, argv);
}

SoundManager::~SoundManager() {
    for (auto& entry : sounds) {
        delete entry.second;
    }
    sounds.clear();
    deinitSound_OpenAL();
}

Sound_Abstract* SoundManager::getSound(const char* name) {
    const auto found = sounds.find(name);
    if (found != sounds.end()) {
        return found->second;
    }
    Sound_Abstract* const sound = loadSoundFromFile_OpenAL(name);
    sounds[name] = sound;
    return sound;
}
