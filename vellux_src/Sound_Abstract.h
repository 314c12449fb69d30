#ifndef VELLUX_SOUND_ABSTRACT_H
#define VELLUX_SOUND_ABSTRACT_H

// One playable sound.
class Sound_Abstract {
public:
    // Starts from the beginning (restarting a playing sound); with wait, returns
    // only when the sound has ended.
    virtual void play(bool wait) = 0;
    virtual void stop() = 0;
    // 0 is silence, 255 nearly full gain.
    virtual void setVolume(unsigned char volume) = 0;
    virtual bool isPlaying() = 0;
    virtual ~Sound_Abstract() {}
};

#endif
