#ifndef VELLUX_SOUND_OPENAL_H
#define VELLUX_SOUND_OPENAL_H

#include <vector>

#include <AL/al.h>

#include "Sound_Abstract.h"

// A sound held whole in one OpenAL buffer, played by one source at the
// listener's position. Owns both.
class Sound_OpenAL : public Sound_Abstract {
public:
    Sound_OpenAL(ALuint buffer, ALuint source);
    ~Sound_OpenAL() override;

    Sound_OpenAL(const Sound_OpenAL&) = delete;
    Sound_OpenAL& operator=(const Sound_OpenAL&) = delete;

    void play(bool wait) override;
    void stop() override;
    void setVolume(unsigned char volume) override;
    bool isPlaying() override;

    const ALuint buffer;
    const ALuint source;
};

// Starts and stops the audio library. When the sound device cannot be opened,
// an error line says why and every sound plays silently through the null
// output; a start that fails even so is fatal.
void initSound_OpenAL(int argc, char** argv);
void deinitSound_OpenAL();

// Loads a whole sound: Ogg Vorbis files (".ogg", any letter case) are decoded
// here, every other format by the audio library, from the default data pack
// when one is set. Every failure is fatal.
Sound_OpenAL* loadSoundFromFile_OpenAL(const char* name);

// Mixes interleaved 16-bit little-endian frames of more than two channels,
// in Vorbis channel order, down to stereo.
std::vector<char> mixDownToStereo(const std::vector<char>& samples, int channels);

#endif
