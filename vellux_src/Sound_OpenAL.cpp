/*
 * Plays each sound through its own OpenAL source and buffer. Loading picks a decoder: names ending
 * in .ogg (any case) are decoded with vorbisfile and mixed down to stereo when they have more than
 * two channels; others are read from the default data pack when one exists, otherwise by ALUT from
 * the file. Startup first tries the device in a forked child; if that fails, it forces the null
 * driver so the program runs silently. An exit handler closes the library if it is still running.
 */
#include "Sound_OpenAL.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <AL/alut.h>
#include <vorbis/vorbisfile.h>

#include "BinaryFile.h"
#include "DataPack.h"
#include "Errors.h"
#include "Utils.h"

namespace {

const int OGG_BLOCK_BYTES = 32768;

struct DecodedSound {
    std::vector<char> samples;
    int channels;
    long rate;
};

bool hasOggExtension(const char* name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".ogg") == 0;
}

void placeAtOrigin(ALuint source) {
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
}

// Decodes a whole Ogg Vorbis file to 16-bit signed little-endian samples.
DecodedSound decodeOgg(const char* name) {
    FILE* const file = std::fopen(name, "rb");
    if (file == nullptr) {
        std::cerr << "Cannot open " << name << " for reading..." << std::endl;
        FATAL_CHECK(false, "cannot open ogg file for reading");
    }
    OggVorbis_File stream;
    if (ov_open(file, &stream, nullptr, 0) != 0) {
        std::fclose(file);
        std::cerr << "Error opening " << name << " for decoding" << std::endl;
        FATAL_CHECK(false, "error opening ogg file for decoding");
    }
    const vorbis_info* const info = ov_info(&stream, -1);
    DecodedSound sound{{}, info->channels, info->rate};
    char block[OGG_BLOCK_BYTES];
    int bitStream;
    for (;;) {
        // Arguments ask for little-endian, 16-bit, signed samples; the result is a byte count, and
        // 0 means end of stream.
        const long read = ov_read(&stream, block, sizeof(block), 0, 2, 1, &bitStream);
        if (read == 0) {
            break;
        }
        if (read == OV_HOLE) {
            continue;   // a recoverable gap in the data: decoding goes on after it
        }
        if (read < 0) {
            ov_clear(&stream);
            std::cerr << "Error decoding " << name << std::endl;
            FATAL_CHECK(false, "error decoding ogg file");
        }
        sound.samples.insert(sound.samples.end(), block, block + read);
    }
    ov_clear(&stream);
    return sound;
}

ALuint bufferFromOgg(const char* name) {
    DecodedSound sound = decodeOgg(name);
    // Only mono and stereo 16-bit buffers are made, so for example a 6-channel file is mixed to 2
    // channels first.
    if (sound.channels > 2) {
        sound.samples = mixDownToStereo(sound.samples, sound.channels);
    }
    ALuint buffer;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, sound.samples.data(),
                 static_cast<ALsizei>(sound.samples.size()), static_cast<ALsizei>(sound.rate));
    return buffer;
}

ALuint bufferFromDataPack(const char* name) {
    unsigned long size = 0;
    FILE* const fileDesc = DataPack::defaultDataPack->getFileDescriptor(name, size, false);
    FATAL_CHECK(fileDesc != NULL, "Sound missing in datapack");
    std::vector<char> bytes(size);
    // Only the bytes actually read form the image given to ALUT.
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), fileDesc);
    return alutCreateBufferFromFileImage(bytes.data(), static_cast<ALsizei>(read));
}

// Which side a channel of a Vorbis layout feeds: 'L', 'R' or 'C' (both).
char channelSide(int channels, int index) {
    static const char* const LAYOUTS[] = {"", "C", "LR", "LCR", "LRLR", "LCRLR", "LCRLRC", "LCRLRCC", "LCRLRLRC"};
    if (channels <= 8) {
        return LAYOUTS[channels][index];
    }
    return index % 2 == 0 ? 'L' : 'R';
}

int16_t sampleAt(const std::vector<char>& samples, size_t index) {
    // index counts 16-bit samples, not bytes.
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(samples.data()) + 2 * index;
    return static_cast<int16_t>(decodeLittleEndian<uint16_t>(bytes));
}

void putSample(std::vector<char>& samples, size_t index, double value) {
    // Clamped to the 16-bit range before rounding: 40000.0 gives 32767.
    const long rounded = std::lround(std::max(-32768.0, std::min(32767.0, value)));
    const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(rounded));
    encodeLittleEndian(bits, reinterpret_cast<unsigned char*>(samples.data()) + 2 * index);
}

// In the child: opens and closes the default device; writes the reason when it cannot.
// The audio libraries' own messages of the try go nowhere: the reason is told once, by the parent.
void tellWhyTheDeviceFails(int output) {
    // Only the child's stderr goes to /dev/null; the parent's is untouched.
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0) {
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
    // On success nothing is written, so the parent reads an empty reason.
    if (alutInit(nullptr, nullptr) == AL_TRUE) {
        alutExit();
        return;
    }
    const std::string reason = alutGetErrorString(alutGetError());
    const ssize_t written = write(output, reason.data(), reason.size());
    (void)written;
}

std::string readAll(int input) {
    std::string text;
    char block[256];
    ssize_t count;
    // Reads until end of file, which comes once the child exits and its write end closes.
    while ((count = read(input, block, sizeof(block))) > 0) {
        text.append(block, size_t(count));
    }
    return text;
}

// The audio library chooses its output once per process, so the device is
// tried in a child process first: when it cannot be opened there, this
// process can still choose the silent output. Empty when the device opens;
// else the reason it does not.
std::string soundDeviceFailure() {
    int ends[2];
    if (pipe(ends) != 0) {
        // If no pipe can be made, the empty result counts as a working device.
        return "";   // no check: the start below is tried as it is
    }
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return "";
    }
    if (child == 0) {
        close(ends[0]);
        tellWhyTheDeviceFails(ends[1]);
        _exit(0);
    }
    // The parent closes its write end, otherwise readAll would never see end of file.
    close(ends[1]);
    const std::string reason = readAll(ends[0]);
    close(ends[0]);
    int status = 0;
    const bool ended = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A child that crashed without writing a reason gives the fixed message; a clean exit with no
    // text gives the empty result, meaning success.
    return ended || !reason.empty() ? reason : "the sound device check ended abnormally";
}

// Whether the audio library runs, so that an end of the program that skips
// the sound manager's teardown (a fatal report) can still close the device.
bool soundRunning = false;

// At exit: the audio library complains of a device left open after whatever
// the program printed last.
void closeSoundLeftRunning() {
    if (soundRunning) {
        deinitSound_OpenAL();
    }
}

// Only for the message: the variable's value, or "default" when it is unset or empty.
std::string soundDrivers() {
    const char* const drivers = std::getenv("ALSOFT_DRIVERS");
    return drivers != nullptr && drivers[0] != '\0' ? drivers : "default";
}

} // namespace

Sound_OpenAL::Sound_OpenAL(ALuint buffer, ALuint source) : buffer(buffer), source(source) {
}

Sound_OpenAL::~Sound_OpenAL() {
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}

void Sound_OpenAL::play(bool wait) {
    alSourcePlay(source);
    if (!wait) {
        return;
    }
    // Starting from AL_PLAYING, there is at least one sleep before the first query; after that the
    // state is polled every 10 ms until it is AL_STOPPED.
    ALint state = AL_PLAYING;
    while (state != AL_STOPPED) {
        Utils::sleepMs(10);
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
}

void Sound_OpenAL::stop() {
    alSourceStop(source);
}

void Sound_OpenAL::setVolume(unsigned char volume) {
    // 255 gives 255/256, about 0.996, so full gain is never reached.
    alSourcef(source, AL_GAIN, volume / 256.0f);
}

bool Sound_OpenAL::isPlaying() {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // Playing and paused both count as playing.
    return state != AL_STOPPED && state != AL_INITIAL;
}

void initSound_OpenAL(int argc, char** argv) {
    const std::string failure = soundDeviceFailure();
    if (!failure.empty()) {
        Errors::printError("Cannot open the sound device (" + failure + ", sound drivers: " + soundDrivers() +
                           "); playing without sound");
        // Set before alutInit, since the library chooses its output only once.
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    const ALboolean ret = alutInit(&argc, argv);
    FATAL_CHECK(ret == AL_TRUE, (std::string("cannot start the sound: ") + alutGetErrorString(alutGetError())).c_str());
    soundRunning = true;
    // The static makes the exit handler register only on the first start.
    static const bool closedAtExit = std::atexit(closeSoundLeftRunning) == 0;
    (void)closedAtExit;
}

void deinitSound_OpenAL() {
    // Cleared first, so the exit handler will not shut the library down a second time.
    soundRunning = false;
    alutExit();
}

Sound_OpenAL* loadSoundFromFile_OpenAL(const char* name) {
    ALuint source;
    alGenSources(1, &source);
    ALuint buffer;
    if (hasOggExtension(name)) {
        buffer = bufferFromOgg(name);
    } else if (DataPack::defaultDataPack != nullptr) {
        buffer = bufferFromDataPack(name);
    } else {
        buffer = alutCreateBufferFromFile(name);
    }
    // Read right after loading, before other calls, so the error belongs to the load.
    const ALenum libraryError = alutGetError();
    placeAtOrigin(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // A zero buffer is fatal, with ALUT's reason for it.
    if (buffer == 0) {
        FATAL_CHECK(false, (std::string(name) + ": " + alutGetErrorString(libraryError)).c_str());
    }
    return new Sound_OpenAL(buffer, source);
}

// Each output side is the weighted mean of the channels that feed it. For 6 channels, "LCRLRC"
// gives left weights 1, 0.5, 0, 1, 0, 0.5 (total 3), so left = (s0 + 0.5·s1 + s3 + 0.5·s5) / 3.
std::vector<char> mixDownToStereo(const std::vector<char>& samples, int channels) {
    std::vector<double> leftWeights(channels);
    std::vector<double> rightWeights(channels);
    double leftTotal = 0.0;
    double rightTotal = 0.0;
    for (int i = 0; i < channels; i++) {
        const char side = channelSide(channels, i);
        leftWeights[i] = side == 'L' ? 1.0 : side == 'C' ? 0.5 : 0.0;
        rightWeights[i] = side == 'R' ? 1.0 : side == 'C' ? 0.5 : 0.0;
        leftTotal += leftWeights[i];
        rightTotal += rightWeights[i];
    }
    // A trailing partial frame is dropped; each output frame takes 4 bytes.
    const size_t frames = samples.size() / (2 * static_cast<size_t>(channels));
    std::vector<char> stereo(frames * 4);
    for (size_t frame = 0; frame < frames; frame++) {
        double left = 0.0;
        double right = 0.0;
        for (int i = 0; i < channels; i++) {
            const int16_t sample = sampleAt(samples, frame * channels + i);
            left += leftWeights[i] * sample;
            right += rightWeights[i] * sample;
        }
        putSample(stereo, 2 * frame, left / leftTotal);
        putSample(stereo, 2 * frame + 1, right / rightTotal);
    }
    return stereo;
}
