#ifndef VELLUX_SOUNDMANAGER_H
#define VELLUX_SOUNDMANAGER_H

#include <map>
#include <string>

class Sound_Abstract;

// The sound cache: one sound per file name, exactly as asked, kept until the
// manager is deleted. Starts the audio library when built, stops it when deleted.
class SoundManager {
public:
    explicit SoundManager(const std::string& programName);
    ~SoundManager();

    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Never NULL: a sound that cannot be loaded is fatal.
    Sound_Abstract* getSound(const char* name);

private:
    std::map<std::string, Sound_Abstract*> sounds;
};

#endif
